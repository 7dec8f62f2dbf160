// The field-device manager: drives the two big runes, the two airports, the
// two bullet stations and the central controller of the resource island
// (pillars, shortcuts, lifts). It keeps the main window's peripheral_status_t
// current, runs the timed phases of the field during a fight, pushes the state
// to every device five times a second and reports every field event through
// its signals. It lives in the GUI thread and owns no widgets.
//
// Every outgoing frame leaves through SendDataToPeri; onTick() and
// sendNotifyInfo() are the 100 ms and 200 ms timer slots and every phase timer
// has a public slot, so each can be called directly. Tests reach the rest
// (random source, real timers, counters) through PeripheralManagerTestAccess.
#pragma once

#include "LinkMetaTypes.h" // robot_property_t as a meta type
#include "PeripheralStatus.h"
#include "RuleDeadline.h"
#include "frame.h"

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

// Field-device link: every device listens on this UDP port.
constexpr int PERI_PORT = 6000;

// Device types (robot-type byte of a field-device frame).
enum peri_type_t : uint8_t {
    PERI_TYPE_CENTRAL = 0x30, // '0'
    PERI_TYPE_RUNE = 0x31,    // '1'
    PERI_TYPE_AIRPORT = 0x32, // '2'
    PERI_TYPE_BULLET = 0x33,  // '3'
};

// Field-device commands (cmd_id of a field-device frame).
enum peri_cmd_t : uint16_t {
    PERI_CMD_HEARTBEAT = 0x0001,       // device -> server
    PERI_CMD_MODULE_LOG = 0x0005,      // device -> server: byte 0 not read, text from byte 1
    PERI_CMD_STATUS = 0x0009,          // both directions
    PERI_CMD_CLOCK = 0x000C,           // server -> non-rune devices, 6 bytes
    PERI_CMD_BULLETS_STATS_0 = 0x00E1, // bullet station -> server: u16
    PERI_CMD_BULLETS_STATS_1 = 0x00E2, // bullet station -> server: u8
};

// Keys of the device liveness table.
enum peri_device_key_t : int {
    PERI_KEY_RUNE_RED = 0,
    PERI_KEY_RUNE_BLUE = 1,
    PERI_KEY_AIRPORT_RED = 2,
    PERI_KEY_AIRPORT_BLUE = 3,
    PERI_KEY_BULLET_RED = 4,
    PERI_KEY_BULLET_BLUE = 5,
    PERI_KEY_CENTRAL = 6,
};
constexpr int PERI_DEVICE_KEY_COUNT = 7;

// Last octet of each device's address (the network part is
// skirmixDeviceNet(), SKIRMIX_DEVICE_NET).
constexpr int PERI_OCTET_CENTRAL = 10;
constexpr int PERI_OCTET_RUNE[2] = {21, 22};
constexpr int PERI_OCTET_AIRPORT[2] = {31, 32};
constexpr int PERI_OCTET_AIRPORT_SECOND[2] = {33, 34}; // receive the clock only
constexpr int PERI_OCTET_BULLET[2] = {41, 42};

// A device is online while its age (100 ms ticks since its last sign of life)
// is below this.
constexpr int PERI_ONLINE_AGE_LIMIT = 30;
// Age of every device at construction: all count as offline.
constexpr int PERI_INITIAL_AGE = 100;

// Timing and amounts of the field (settings group config/, same names).
struct PeripheralConfig {
    int32_t big_interval = 15;              // 100 ms: rune refresh interval
    int32_t auto_append_count = 200;        // bullets per automatic grant
    int32_t auto_append_interval = 150;     // s between automatic grants
    int32_t resource_value = 100;           // bullets for a won pillar
    int32_t airport_start_time = 120;       // s into the fight: airports open
    int32_t airport_occupation_time = 10;   // s of occupation to achieve
    int32_t airport_cooling_time = 60;      // s of empty platform to reopen
    int32_t pillar_start_time = 60;         // s into the fight: first pillar pair
    int32_t pillar_occupation_time = 20;    // s; stored only, the capture is a fixed 20 s
    int32_t pillar_cooling_time = 80;       // s from a completed pair to the next
    int32_t airport_start_recover = 5;      // % heal at achievement
    int32_t airport_recover_per_second = 1; // % heal every 2 s while achieved
    int32_t pillar_mazagine_start = 150;    // s into the fight: first automatic grant
};

// Big-rune timing (settings group config/, same names).
struct BigBuffConfig {
    int32_t bigbuff1_starttime = 180;     // s into the fight until rune 0 is available
    int32_t bigbuff2_starttime = 180;     // the same for rune 1
    int32_t bigbuff1_effective_time = 60; // s an activated rune 0 stays active
    int32_t bigbuff2_effective_time = 60;
    int32_t bigbuff1_restart_time = 60;   // s from an activation until rune 0 is available again
    int32_t bigbuff2_restart_time = 60;
    bool bigbuff1_always_able = false;    // available at once, untouched by match resets
    bool bigbuff2_always_able = false;
    bool bigbuff1_need_swipe_card = true; // read by the main window only
    bool bigbuff2_need_swipe_card = true;
};

class PeripheralManager : public QObject {
    Q_OBJECT
public:
    // Fixed capture time of a pillar.
    static constexpr int PILLAR_CAPTURE_MS = 20000;
    // Period of the airport heals once achieved.
    static constexpr int AIRPORT_HEAL_MS = 2000;
    static constexpr int TICK_MS = 100;
    // Time after the last hit report at which a rune being hit is available
    // again (what was the 22nd tick after it).
    static constexpr int RUNE_IDLE_MS = 2200;
    // Time after the cards of a shortcut were last reported both present at
    // which it closes.
    static constexpr int SHORTCUT_CLOSE_MS = 20000;
    static constexpr int PUSH_MS = 200;

    // status: the caller's record, zeroed beforehand; not owned, must outlive
    // the manager. Without one the manager keeps a record of its own.
    PeripheralManager(QObject *parent, peripheral_status_t *status);
    ~PeripheralManager() override;

    // Match phases.
    void resetAll();
    void startGame();
    void stopAll();
    void pulseDevices();
    void setCountdownStates();
    void setAirportsLocked(bool locked);

    // Configuration.
    void setConfig(const PeripheralConfig &cfg);
    void setBigBuffConfig(const BigBuffConfig &cfg);
    const PeripheralConfig &getConfig() const { return config; }
    const BigBuffConfig &getBigBuffConfig() const { return bigBuffConfig; }

    // Events from the main window.
    void hitBigRune(robot_property_t robot, uint8_t rune);
    // flags: ten bytes, one per robot slot (0-4 red, 5-9 blue); null is ignored.
    void updateArrowLight(const uint8_t *flags);
    void setArrowLight(int value);
    void clearArrowLightOverride();
    void appendBullets(int bullets, int side);

    // True while the device behind key (peri_device_key_t) gave a sign of life
    // within the last 29 ticks. A key that is not in the table gets a fresh
    // entry of age 0, so it counts as online until it has aged.
    bool isOnline(int key);

    // One frame to one device; an index other than 0 or 1 sends nothing.
    void sendToBigRune(uint8_t index, const uint8_t *data, int length, uint16_t cmd);
    void sendToAirport(uint8_t index, const uint8_t *data, int length, uint16_t cmd);
    void sendToMagazine(uint8_t index, const uint8_t *data, int length, uint16_t cmd);
    void sendToCentral(uint8_t index, const uint8_t *data, int length, uint16_t cmd);
    // The same frame to both bullet stations, both airports, the central
    // controller and both airports of the second set, in that order.
    bool sendToNonRuneDevices(uint16_t cmd, const uint8_t *data, int length);

    void resetRune(int rune);
    void startAirportOccupying(int airport);
    // The operator's start-occupying test marks the occupation as forced
    // before starting it; a forced occupation ignores an empty platform.
    void setAirportForced(int airport, bool forced);
    void startAirportCooling(int airport);
    void onPillarWon(int side, int pillar);
    void addTeamDefence(int side, int flag, int value);

    // A complete field-device frame: header from the server (0x80, 0) to the
    // device's main controller (1, 0), the data and both checksums.
    static QByteArray buildFrame(uint16_t seq, uint8_t deviceType, uint8_t deviceIndex,
                                 uint16_t cmd, const uint8_t *data, int length);
    // The weight byte of an airport heartbeat: integer part (toward zero) of
    // the float, low 8 bits; not finite gives 0, huge values are clamped first.
    static uint8_t weightByte(float weight);

    // Read-outs for the device panels and the self-check.
    // Module i (0-5 card readers, 6-11 LED modules, 12-15 lifts) was present
    // in the last report of the central controller.
    bool islandModuleIsPresent(int i) const;
    bool arrowLightOverridden() const { return arrowOverride; }
    // Address text of a device ("<net>.<octet>").
    QString deviceAddress(int octet) const;
    // The record the manager keeps current.
    const peripheral_status_t &record() const { return *status; }

signals:
    void appendServerLog(QString text, int logType);
    void showMessage(QString text);
    void showMessagetoAll(QString text);
    void buffBigStatusChanged(int rune, int status);
    void bulletsDevicesStatsReport(int kind, int index, int value);
    void bigBuffAtcivated(uint8_t owner, uint8_t rune);
    void updateSourceArrowLightStatus(uint8_t value);
    void SendDataToPeri(QByteArray package, QString szTargetIP, int port_num);
    void airportChange(int airport, int status);
    void HealRobot(robot_property_t robot, int percent, int reason);
    void notifyAppendBullets(int bullets, int side);
    void notifyPillarDefenceBuff(int side, int kind, int value);
    void winByPillar(int side);
    void notifyPlayMediaAddBullets();
    void pillarChange(int pillar, int status);
    void shortChange(int shortcut, int status);

public slots:
    void onTick();
    void sendNotifyInfo();
    void onAutoAppendBullets();
    void startMainBuff1();
    void startMainBuff2();
    void startAllAirPort();
    void startAirPort(int index);
    void AirPortAchieved_0();
    void AirPortAchieved_1();
    void airportHealRobot(int index);
    void airportHealRobotPerSecond_0();
    void airportHealRobotPerSecond_1();
    void pillarActived_0();
    void pillarActived_1();
    void pillarActived_2();
    void pillarActived_3();
    void pillarActived_4();
    void pillarActived_5();
    void shortcutInactive_0();
    void shortcutInactive_1();
    void startPillar();
    void startMagazine();
    // One good frame from the field-device link and its sender's IPv4 text.
    // Dropped unless the sender is the address of the device the frame names.
    void PackageDecodeSuccessPeri(QByteArray frame, QString senderIp);

private:
    friend class PeripheralManagerTestAccess;
    using RandomSource = std::function<quint32()>;

    void sendToDevice(int octet, robot_property_t device, uint16_t cmd, const uint8_t *data,
                      int length);
    // A device of a side: index 0 or 1 picks its address; other indexes send nothing.
    void sendToSideDevice(uint8_t index, const int octets[2], uint8_t type, const uint8_t *data, int length,
                          uint16_t cmd);
    void pushRune(int rune);
    void pushAirport(int airport, const uint8_t *bytes4);
    void pushMagazine(int station, int length);
    void pushCentral();
    void becomeAvailable(int rune);
    void checkRuneActivation(int rune);
    void airportAchieved(int airport);
    void airportHealPeriodic(int airport);
    // HealRobot for the five robots of the airport's side.
    void healAirportSide(int airport, int percent);
    void handleAirportReport(int airport, const uint8_t *data);
    void handleIslandReport();
    void checkPillarPairs();
    void pillarCaptureDone(int pillar);
    void shortcutInactive(int shortcut);
    void grantBoth(int bullets);
    void logGrant(int side, int bullets);
    void runeTick();
    void runeIdleEnded(int rune);
    void airportTick();
    void startCoolingTime(int airport);
    void coolingEnded(int airport);
    void shortcutTick();
    // Starts the close time of each shortcut whose cards are not both present
    // (unless it runs or has run for this absence), stops it when they are.
    void updateShortcutAbsence();
    // Every rule deadline of the manager, for the tests' clock.
    std::vector<RuleDeadline *> ruleDeadlines() const;
    int expectedOctet(uint8_t type, uint8_t index) const;
    bool senderMatches(const QString &senderIp, int octet) const;
    uint8_t runeStatus(int rune) const;
    void setRuneStatus(int rune, uint8_t s);
    uint8_t airportStatus(int airport) const;
    void setAirportStatus(int airport, uint8_t s);
    bool airportFlag(int airport, uint8_t flag) const;
    void setAirportFlag(int airport, uint8_t flag, bool on);
    bool runeAlwaysAble(int rune) const;
    uint8_t refreshIntervalByte() const;

    QMap<int, int> deviceAge;
    std::array<bool, 16> islandModulePresent{};
    PeripheralConfig config;
    BigBuffConfig bigBuffConfig;
    peripheral_status_t *status = nullptr;
    QTimer *tickTimer = nullptr;
    QTimer *pushTimer = nullptr;
    std::array<QTimer *, 2> healTimer{};
    QTimer *autoAppendTimer = nullptr;
    std::array<QTimer *, 2> runeStartTimer{};
    QTimer *airportsStartTimer = nullptr;
    std::array<QTimer *, 2> occupationTimer{};
    std::array<QTimer *, PILLAR_COUNT> captureTimer{};
    QTimer *pillarStartTimer = nullptr;
    QTimer *magazineStartTimer = nullptr;
    uint16_t frameSeq = 0;
    bool arrowOverride = false;
    std::array<int, 2> awaitingLoad{};
    std::array<int, 3> pairScheduled{};
    std::array<bool, PILLAR_COUNT> pillarReleased{};
    std::array<int, 2> pillarsWon{};

    // The rule times, on the monotonic clock: the time since a rune's last
    // hit report, the empty time of a cooling airport (paused while its
    // platform is occupied) and the time since a shortcut's cards were both
    // present. A rune's active time is counted in ticks, in its data.
    std::array<std::unique_ptr<RuleDeadline>, 2> runeIdleEnd;
    std::array<std::unique_ptr<RuleDeadline>, 2> coolingEnd;
    std::array<std::unique_ptr<RuleDeadline>, SHORTCUT_COUNT> shortcutCloseEnd;

    std::unique_ptr<peripheral_status_t> ownRecord; // only when none was given
    QString deviceNet;
    int devicePort = PERI_PORT;
    RandomSource random;
};
