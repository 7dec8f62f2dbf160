// Module states of one robot or base slot, decoded from the module fault bits
// of its status reports, and the fault texts the self-check lists. Each module
// also keeps a report counter so that a listed fault can be silenced by the
// operator until the next preparation. Texts translate in this class's context.
#pragma once

#include "RobotProtocol.h" // module_status_t

#include <QObject>
#include <QString>

class RobotSelfCheck : public QObject
{
    Q_OBJECT

public:
    // Module indexes.
    enum Module {
        ARMOUR_0 = 0, ARMOUR_1, ARMOUR_2, ARMOUR_3, ARMOUR_4, ARMOUR_5,
        RFID = 6,
        CAMERA = 7,
        BLOOD_0 = 8, BLOOD_1, BLOOD_2,
        UWB = 11,
        SHOOTER_0 = 12,
        SHOOTER_1 = 13,
        MODULE_COUNT = 14,
    };

    // Report-counter values: armed at each preparation, set when listed,
    // silenced by the operator's ignore. Listing needs a value below the limit.
    static constexpr int COUNTER_ARMED = 5;
    static constexpr int COUNTER_LISTED = 6;
    static constexpr int COUNTER_LIST_LIMIT = 8;
    static constexpr int COUNTER_IGNORED = 10;

    // A module is faulty when its state is exactly this value.
    static constexpr int STATE_FAULTY = 1;

    // Which items the self-check covers; the module text of a slot follows it.
    struct Items {
        bool striker = true; // armour modules
        bool speed = true;   // shooter detectors
        bool video = true;   // camera
        bool uwb = true;     // UWB tag
        bool rfid = true;    // RFID reader
        bool blood = true;   // HP modules
    };

    explicit RobotSelfCheck(QObject *parent = nullptr);

    // Robot type of the slot (1, 2, 3, 0x80); 0 selects no module set.
    void setRobotType(int type);
    int robotType() const { return m_robotType; }

    // Takes the module states of one status report; modules not decoded for
    // the slot's type keep their state, unknown types decode nothing.
    void decodeStatusWord(module_status_t status);

    // All report counters := 5 (armed) / 10 (ignored).
    void resetCounters();
    void ignoreFaults();

    // Each lists, in increasing module order, the faulty modules of its group
    // whose counter is below 8, and marks each listed one (counter := 6).
    QString strikerFaults();
    QString rfidFault();
    QString cameraFault();
    QString bloodFaults();
    QString uwbFault();
    QString shooterFaults();

    // The module text of the self-check run: the lists above for the chosen
    // items in the order armour, shooter, camera, UWB, RFID, HP.
    QString moduleCheckText(const Items &items);

    // Every faulty module regardless of its counter, in the order armour,
    // RFID, camera, HP, UWB, shooter; counters are not touched.
    QString faultSummary() const;

    int moduleState(int module) const;
    int reportCount(int module) const;
    bool isFaulty(int module) const;

private:
    // Lists module `module` with `text` when it is faulty and still listable.
    void listIfDue(int module, const QString &text, QString *out);

    int m_robotType = 0;
    int m_moduleState[MODULE_COUNT] = {};
    int m_reportCount[MODULE_COUNT] = {};
};
