// What the device status panels of the main window show for each value of
// the field-device record, and when a bullet station's fault is alerted.
// A null text means "leave the label as it is". Texts translate in the main
// window's context.
#pragma once

#include <QString>

#include <cstdint>

namespace devicepanel {

// Big rune status 0-3: "Inactive", "Available", "Activating", "Achieved".
QString runeStatusText(int status);
// Caption beside the rune's data: "Time:" while active, else "Target:".
QString runeDataCaption(int status);
// Shortcut 0 "Shortcut Close", 1 "Shortcut Open", 4 "Warning".
QString shortcutText(int status);
// Airport status 0-5: ... "Attack Inactive", "Warning".
QString airportText(int status);
// Style of the airport weight: red for 1-19, black otherwise.
QString airportWeightStyle(int weight);
// Pillar status 0-6: "Pillar Inactive" ... "Warning".
QString pillarStatusText(int status);
// Card on a pillar: 0 "No RFID", 1 "Red RFID", 2 "Blue RFID".
QString pillarCardText(int card);
// Fault code of a bullet station 0-4: "Nomal", "Blocking", "Empty",
// "Moto Error", "Speed Error".
QString bulletStatusText(int code);
// "Bullets <station> <fault>" for station 0/1 and fault code 1-4.
QString bulletAlertText(int station, int code);

} // namespace devicepanel

// The alerts of the bullet stations' faults. Each of the eight (station,
// fault) pairs keeps a time stamp on a monotonic millisecond clock: it is set
// the first time the fault is seen and renewed whenever its alert is given.
// An alert is given while the fault lasts, each time more than its hold time
// has passed since the stamp.
class BulletAlerts {
public:
    // Hold time of a fault: 700 ms for station 0 and for the speed error of
    // station 1, 500 ms for the other faults of station 1.
    static qint64 holdMs(int station, int code);

    // The alert text to show now for station 0/1 reporting `code`, or a null
    // text (no fault, or its hold time has not passed).
    QString check(int station, int code, qint64 nowMs);

private:
    static constexpr int FAULTS = 4;
    bool stamped[2][FAULTS] = {};
    qint64 stamp[2][FAULTS] = {};
};
