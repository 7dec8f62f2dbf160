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

// What the once-a-second self-check and the offline-module list are given.
struct SelfCheckInputs {
    static constexpr int CLIENTS = 10;
    static constexpr int DEVICES = 7;        // 0/1 runes, 2/3 airports, 4/5 bullet stations, 6 central
    static constexpr int ISLAND_MODULES = 16; // pillar RFID 0-5, pillar LED 0-5, lift 0-3

    bool clientOnline[CLIENTS] = {};          // client panel of robot slot i logged in
    int robotOfflineSeconds[CLIENTS] = {};    // seconds since robot slot i last reported
    int baseOfflineSeconds[2] = {};           // red, blue base
    bool deviceOnline[DEVICES] = {};          // answer of checkOnline(d)
    bool islandModulePresent[ISLAND_MODULES] = {};
};

// Which parts of the self-check are switched on (the self-check settings).
struct SelfCheckOptions {
    bool enabled = false;   // the self-check group is checked
    bool client = true;
    bool wifi = true;
    bool peripheral = true; // field devices and island modules
    RobotSelfCheck::Items items;
};

// Texts for the self-check and offline-module windows.
struct SelfCheckTexts {
    bool ran = false;          // false: the self-check is off and nothing was built
    bool problemFound = false; // some slot text is not blank, or a device is offline
    QString slotCheckText[SLOT_COUNT];
    QString deviceCheckText[SelfCheckInputs::DEVICES];
};

// Where the self-check keeps its module checks and report counters: twelve
// RobotSelfCheck (one per slot), twelve radio-link, ten team-client and
// seven field-device counters. The storage belongs to the caller.
struct SelfCheckState {
    RobotSelfCheck *robots = nullptr;    // SLOT_COUNT
    int *wifiReportCount = nullptr;      // SLOT_COUNT
    int *clientReportCount = nullptr;    // SelfCheckInputs::CLIENTS
    int *deviceReportCount = nullptr;    // SelfCheckInputs::DEVICES
};

// The self-check of all twelve slots and the seven field devices with their
// report counters, free of widgets, over storage kept elsewhere (the main
// window's members): the caller feeds it what it knows, fills its windows
// from the texts and pauses the countdown on a problem. Its own texts are the
// main window's (translated in its context).
class SelfCheckRun
{
public:
    static constexpr int UNIT_OFFLINE_SECONDS = 5;

    explicit SelfCheckRun(const SelfCheckState &state) : s(state) {}

    // At the start of a preparation: every counter armed, every slot's type 0.
    void resetSelfCheck();
    // One run of the self-check (once a second while self-checking).
    SelfCheckTexts runSelfCheck(const SelfCheckOptions &options, const SelfCheckInputs &in);
    // The operator's ignore: nothing listed so far or later is listed again
    // until the next reset.
    void ignoreCurrentItems();
    // The offline-module list of the twelve slots `robots`: every problem,
    // no options, no counters.
    static SelfCheckTexts offlineModuleTexts(const RobotSelfCheck *robots, const SelfCheckInputs &in);

    // Display names of the field devices and of the island modules.
    static QString deviceName(int device);
    static QString islandModuleName(int module);

private:
    static QString missingIslandModules(const SelfCheckInputs &in);
    static int offlineSeconds(const SelfCheckInputs &in, int slot);

    SelfCheckState s;
};

// The self-check with storage of its own.
class SelfCheckBoard
{
public:
    static constexpr int UNIT_OFFLINE_SECONDS = SelfCheckRun::UNIT_OFFLINE_SECONDS;

    SelfCheckBoard() = default;
    SelfCheckBoard(const SelfCheckBoard &) = delete;
    SelfCheckBoard &operator=(const SelfCheckBoard &) = delete;

    // The module states of slot 0-11 (see slotOfRobot). Any other slot, such
    // as SLOT_NONE for an identity without a slot, gets one spare record that
    // no self-check reads: what is written to it changes nothing.
    RobotSelfCheck &robot(int slot) { return validSlot(slot) ? robotSelfChecks[slot] : m_spare; }
    const RobotSelfCheck &robot(int slot) const { return validSlot(slot) ? robotSelfChecks[slot] : m_spare; }

    void resetSelfCheck() { run().resetSelfCheck(); }
    SelfCheckTexts runSelfCheck(const SelfCheckOptions &options, const SelfCheckInputs &in)
    {
        return run().runSelfCheck(options, in);
    }
    void ignoreCurrentItems() { run().ignoreCurrentItems(); }
    SelfCheckTexts offlineModuleTexts(const SelfCheckInputs &in) const
    {
        return SelfCheckRun::offlineModuleTexts(robotSelfChecks, in);
    }

    static QString deviceName(int device) { return SelfCheckRun::deviceName(device); }
    static QString islandModuleName(int module) { return SelfCheckRun::islandModuleName(module); }

    RobotSelfCheck robotSelfChecks[SLOT_COUNT];
    int wifiReportCount[SLOT_COUNT] = {};
    int clientReportCount[SelfCheckInputs::CLIENTS] = {};
    int deviceReportCount[SelfCheckInputs::DEVICES] = {};

private:
    static bool validSlot(int slot) { return slot >= 0 && slot < SLOT_COUNT; }
    SelfCheckRun run()
    {
        return SelfCheckRun(SelfCheckState{robotSelfChecks, wifiReportCount, clientReportCount, deviceReportCount});
    }

    RobotSelfCheck m_spare;
};
