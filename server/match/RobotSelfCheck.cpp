// Decode tables and fault texts of the robot module self-check.
#include "RobotSelfCheck.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace {

bool isRobot(int type)
{
    return type == ROBOT_TYPE_INFANTRY || type == ROBOT_TYPE_HERO || type == ROBOT_TYPE_ENGINEER;
}

bool isKnownUnit(int type)
{
    return isRobot(type) || type == ROBOT_TYPE_BASE;
}

int bit(uint32_t word, int n)
{
    return static_cast<int>((word >> n) & 1u);
}

// n counts 4-bit groups from the low end: nibble(0x00010000, 4) shifts by 16 and gives 1.
int nibble(uint32_t word, int n)
{
    return static_cast<int>((word >> (4 * n)) & 0x0Fu);
}

} // namespace

RobotSelfCheck::RobotSelfCheck(QObject *parent)
    : QObject(parent)
{
}

// Set the type before decoding or listing: it selects which bits are read and which groups are
// listed. States and counters from an earlier type stay in place.
void RobotSelfCheck::setRobotType(int type)
{
    m_robotType = type;
}

// Copies the bits into m_moduleState, where the listing methods look later. An armour nibble can
// hold 0 to 15 and counts as a fault only at 1, so module bits 0x00210000 make ARMOUR_0 faulty (1)
// but not ARMOUR_1 (2).
void RobotSelfCheck::decodeStatusWord(module_status_t status)
{
    const int type = m_robotType;
    if (!isKnownUnit(type))
        return;
    const uint32_t bits = status.module_bits;

    // Armour modules 0-3: nibbles of bytes 2 and 3 of the module bits.
    m_moduleState[ARMOUR_0] = nibble(bits, 4);
    m_moduleState[ARMOUR_1] = nibble(bits, 5);
    m_moduleState[ARMOUR_2] = nibble(bits, 6);
    m_moduleState[ARMOUR_3] = nibble(bits, 7);
    if (type == ROBOT_TYPE_BASE) {
        // A base has two more armour modules in the low byte of the extra bits.
        m_moduleState[ARMOUR_4] = nibble(status.extra_bits, 0);
        m_moduleState[ARMOUR_5] = nibble(status.extra_bits, 1);
    }
    m_moduleState[RFID] = bit(bits, 1);
    if (isRobot(type))
        m_moduleState[CAMERA] = bit(bits, 2);
    m_moduleState[BLOOD_0] = bit(bits, 3);
    m_moduleState[BLOOD_1] = bit(bits, 4);
    m_moduleState[BLOOD_2] = bit(bits, 5);
    m_moduleState[UWB] = bit(bits, 9);
    if (type != ROBOT_TYPE_ENGINEER)
        m_moduleState[SHOOTER_0] = bit(bits, 7);
    if (type == ROBOT_TYPE_HERO)
        m_moduleState[SHOOTER_1] = bit(bits, 8);
}

void RobotSelfCheck::resetCounters()
{
    for (int &c : m_reportCount)
        c = COUNTER_ARMED;
}

// 10 is not below the limit of 8, so listIfDue() skips every module, including those that turn
// faulty later, until resetCounters() runs.
void RobotSelfCheck::ignoreFaults()
{
    for (int &c : m_reportCount)
        c = COUNTER_IGNORED;
}

// Listing does not silence a fault: the counter goes from 5 to 6, still below 8, so the next run
// lists it again. The 10 set by ignoreFaults() is what blocks it. A counter still at its initial 0
// is listable too.
void RobotSelfCheck::listIfDue(int module, const QString &text, QString *out)
{
    if (m_moduleState[module] == STATE_FAULTY && m_reportCount[module] < COUNTER_LIST_LIMIT) {
        m_reportCount[module] = COUNTER_LISTED;
        out->append(text);
    }
}

// The type decides the range because ARMOUR_4 and ARMOUR_5 are decoded for a base alone; a robot
// slot could still hold values left from an earlier type.
QString RobotSelfCheck::strikerFaults()
{
    QString out;
    if (isRobot(m_robotType)) {
        for (int i = ARMOUR_0; i <= ARMOUR_3; ++i)
            listIfDue(i, tr("Striker%1  ").arg(i - ARMOUR_0), &out);
    } else if (m_robotType == ROBOT_TYPE_BASE) {
        for (int i = ARMOUR_0; i <= ARMOUR_5; ++i)
            listIfDue(i, tr("Striker%1 ").arg(i - ARMOUR_0), &out);
    }
    return out;
}

QString RobotSelfCheck::rfidFault()
{
    QString out;
    if (isKnownUnit(m_robotType))
        listIfDue(RFID, tr("RFID "), &out);
    return out;
}

QString RobotSelfCheck::cameraFault()
{
    QString out;
    if (isRobot(m_robotType))
        listIfDue(CAMERA, tr("Camera "), &out);
    return out;
}

QString RobotSelfCheck::bloodFaults()
{
    QString out;
    for (int i = BLOOD_0; i <= BLOOD_2; ++i)
        listIfDue(i, tr("Blood%1 ").arg(i - BLOOD_0), &out);
    return out;
}

QString RobotSelfCheck::uwbFault()
{
    QString out;
    if (isKnownUnit(m_robotType))
        listIfDue(UWB, tr("UWB "), &out);
    return out;
}

// An engineer gets no shooter text, matching decodeStatusWord(), which leaves both shooter states
// alone for that type. A hero has two detectors, infantry and base one.
QString RobotSelfCheck::shooterFaults()
{
    QString out;
    if (m_robotType == ROBOT_TYPE_INFANTRY || m_robotType == ROBOT_TYPE_BASE) {
        listIfDue(SHOOTER_0, tr("ShooterDetect0 "), &out);
    } else if (m_robotType == ROBOT_TYPE_HERO) {
        for (int i = SHOOTER_0; i <= SHOOTER_1; ++i)
            listIfDue(i, tr("ShooterDetect%1 ").arg(i - SHOOTER_0), &out);
    }
    return out;
}

// Not a pure query: each group called also sets the counters of what it lists. A group switched
// off is not called, so its counters stay as they were.
QString RobotSelfCheck::moduleCheckText(const Items &items)
{
    QString out;
    if (items.striker)
        out += strikerFaults();
    if (items.speed)
        out += shooterFaults();
    if (items.video)
        out += cameraFault();
    if (items.uwb)
        out += uwbFault();
    if (items.rfid)
        out += rfidFault();
    if (items.blood)
        out += bloodFaults();
    return out;
}

QString RobotSelfCheck::faultSummary() const
{
    const int type = m_robotType;
    QString out;
    // Tests the state alone, so a fault silenced by ignoreFaults() still appears in the summary,
    // and the method can be const.
    auto add = [&](int module, const QString &text) {
        if (m_moduleState[module] == STATE_FAULTY)
            out += text;
    };

    // Armour: an engineer is summarised by its first two modules only.
    if (type == ROBOT_TYPE_INFANTRY || type == ROBOT_TYPE_HERO) {
        for (int i = ARMOUR_0; i <= ARMOUR_3; ++i)
            add(i, tr("Striker%1  ").arg(i - ARMOUR_0));
    } else if (type == ROBOT_TYPE_ENGINEER) {
        for (int i = ARMOUR_0; i <= ARMOUR_1; ++i)
            add(i, tr("Striker%1 ").arg(i - ARMOUR_0));
    } else if (type == ROBOT_TYPE_BASE) {
        for (int i = ARMOUR_0; i <= ARMOUR_5; ++i)
            add(i, tr("Striker%1 ").arg(i - ARMOUR_0));
    }
    if (isKnownUnit(type))
        add(RFID, tr("RFID "));
    if (isRobot(type))
        add(CAMERA, tr("Camera "));
    for (int i = BLOOD_0; i <= BLOOD_2; ++i)
        add(i, tr("Blood%1 ").arg(i - BLOOD_0));
    if (isKnownUnit(type))
        add(UWB, tr("UWB "));
    if (type == ROBOT_TYPE_INFANTRY || type == ROBOT_TYPE_BASE) {
        add(SHOOTER_0, tr("ShooterDetect0 "));
    } else if (type == ROBOT_TYPE_HERO) {
        for (int i = SHOOTER_0; i <= SHOOTER_1; ++i)
            add(i, tr("ShooterDetect%1 ").arg(i - SHOOTER_0));
    }
    return out;
}

// An index outside 0 to 13 yields 0, which differs from STATE_FAULTY, so isFaulty() answers false
// for it instead of reading outside the array.
int RobotSelfCheck::moduleState(int module) const
{
    return (module >= 0 && module < MODULE_COUNT) ? m_moduleState[module] : 0;
}

int RobotSelfCheck::reportCount(int module) const
{
    return (module >= 0 && module < MODULE_COUNT) ? m_reportCount[module] : 0;
}

bool RobotSelfCheck::isFaulty(int module) const
{
    return moduleState(module) == STATE_FAULTY;
}

// --- SelfCheckRun ---------------------------------------------------------

namespace {

// Indexed by device number, so the order must match deviceOnline, and entry 6 must stay the one
// CENTRAL_CONTROLLER refers to. QT_TRANSLATE_NOOP only marks the text for extraction; the lookup
// happens in windowText() at each call.
const char *const kDeviceNames[SelfCheckInputs::DEVICES] = {
    QT_TRANSLATE_NOOP("SkirmixServer", "红方大符"),
    QT_TRANSLATE_NOOP("SkirmixServer", "蓝方大符"),
    QT_TRANSLATE_NOOP("SkirmixServer", "红方神符立柱"),
    QT_TRANSLATE_NOOP("SkirmixServer", "蓝方神符立柱"),
    QT_TRANSLATE_NOOP("SkirmixServer", "红方加弹机构"),
    QT_TRANSLATE_NOOP("SkirmixServer", "蓝方加弹机构"),
    QT_TRANSLATE_NOOP("SkirmixServer", "资源岛主控"),
};

// Same order as islandModulePresent: 0-5 RFID, 6-11 LED, 12-15 lift. ISLAND_MODULES fixes the
// array size, so raising it without adding a name would leave a null entry.
const char *const kIslandModuleNames[SelfCheckInputs::ISLAND_MODULES] = {
    QT_TRANSLATE_NOOP("SkirmixServer", "PILLAR_RFID_0"),
    QT_TRANSLATE_NOOP("SkirmixServer", "PILLAR_RFID_1"),
    QT_TRANSLATE_NOOP("SkirmixServer", "PILLAR_RFID_2"),
    QT_TRANSLATE_NOOP("SkirmixServer", "PILLAR_RFID_3"),
    QT_TRANSLATE_NOOP("SkirmixServer", "PILLAR_RFID_4"),
    QT_TRANSLATE_NOOP("SkirmixServer", "PILLAR_RFID_5"),
    QT_TRANSLATE_NOOP("SkirmixServer", "PILLAR_LED_0"),
    QT_TRANSLATE_NOOP("SkirmixServer", "PILLAR_LED_1"),
    QT_TRANSLATE_NOOP("SkirmixServer", "PILLAR_LED_2"),
    QT_TRANSLATE_NOOP("SkirmixServer", "PILLAR_LED_3"),
    QT_TRANSLATE_NOOP("SkirmixServer", "PILLAR_LED_4"),
    QT_TRANSLATE_NOOP("SkirmixServer", "PILLAR_LED_5"),
    QT_TRANSLATE_NOOP("SkirmixServer", "LIFT_0"),
    QT_TRANSLATE_NOOP("SkirmixServer", "LIFT_1"),
    QT_TRANSLATE_NOOP("SkirmixServer", "LIFT_2"),
    QT_TRANSLATE_NOOP("SkirmixServer", "LIFT_3"),
};

constexpr int CENTRAL_CONTROLLER = 6;

// Translates in the main window's context instead of that of RobotSelfCheck, and returns the
// source text itself when no translation is found.
QString windowText(const char *source)
{
    return QCoreApplication::translate("SkirmixServer", source);
}

} // namespace

QString SelfCheckRun::deviceName(int device)
{
    if (device < 0 || device >= SelfCheckInputs::DEVICES)
        return QString();
    return windowText(kDeviceNames[device]);
}

QString SelfCheckRun::islandModuleName(int module)
{
    if (module < 0 || module >= SelfCheckInputs::ISLAND_MODULES)
        return QString();
    return windowText(kIslandModuleNames[module]);
}

// Slots below 10 index the robot array directly; later ones are shifted by SLOT_RED_BASE to index
// 0 or 1 of the base array. Callers must pass a slot from 0 to SLOT_COUNT - 1.
int SelfCheckRun::offlineSeconds(const SelfCheckInputs &in, int slot)
{
    return slot < SelfCheckInputs::CLIENTS ? in.robotOfflineSeconds[slot]
                                           : in.baseOfflineSeconds[slot - SLOT_RED_BASE];
}

// Each missing name is followed by a space: with only modules 0 and 12 absent, the untranslated
// result is "PILLAR_RFID_0 LIFT_0 ". An empty result means all are present.
QString SelfCheckRun::missingIslandModules(const SelfCheckInputs &in)
{
    QString out;
    for (int m = 0; m < SelfCheckInputs::ISLAND_MODULES; ++m) {
        if (!in.islandModulePresent[m])
            out += islandModuleName(m) + QLatin1Char(' ');
    }
    return out;
}

namespace {

void fill(int *counters, int count, int value)
{
    std::fill(counters, counters + count, value);
}

} // namespace

// Type 0 makes decodeStatusWord() return at once, so setRobotType() has to be called again before
// new reports change a slot's states.
void SelfCheckRun::resetSelfCheck()
{
    fill(s.wifiReportCount, SLOT_COUNT, RobotSelfCheck::COUNTER_ARMED);
    fill(s.clientReportCount, SelfCheckInputs::CLIENTS, RobotSelfCheck::COUNTER_ARMED);
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        s.robots[slot].setRobotType(0);
        s.robots[slot].resetCounters();
    }
    fill(s.deviceReportCount, SelfCheckInputs::DEVICES, RobotSelfCheck::COUNTER_ARMED);
}

void SelfCheckRun::ignoreCurrentItems()
{
    fill(s.clientReportCount, SelfCheckInputs::CLIENTS, RobotSelfCheck::COUNTER_IGNORED);
    fill(s.wifiReportCount, SLOT_COUNT, RobotSelfCheck::COUNTER_IGNORED);
    fill(s.deviceReportCount, SelfCheckInputs::DEVICES, RobotSelfCheck::COUNTER_IGNORED);
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        s.robots[slot].ignoreFaults();
}

SelfCheckTexts SelfCheckRun::runSelfCheck(const SelfCheckOptions &options, const SelfCheckInputs &in)
{
    SelfCheckTexts out;
    if (!options.enabled)
        return out;
    out.ran = true;

    if (options.client) {
        for (int i = 0; i < SelfCheckInputs::CLIENTS; ++i) {
            // Client index i is also the slot index, so the text lands in the robot's own slot;
            // base slots have no client.
            if (!in.clientOnline[i] && s.clientReportCount[i] < RobotSelfCheck::COUNTER_LIST_LIMIT) {
                s.clientReportCount[i] = RobotSelfCheck::COUNTER_LISTED;
                out.slotCheckText[i] += windowText("Client ");
            }
        }
    }

    if (options.wifi) {
        for (int slot = 0; slot < SLOT_COUNT; ++slot) {
            // At 5 seconds or more a slot counts as off the air; at 4 it falls to the module check
            // below. The two tests are complements, so a slot never gets both Wifi and module text
            // in one run.
            if (offlineSeconds(in, slot) >= UNIT_OFFLINE_SECONDS &&
                s.wifiReportCount[slot] < RobotSelfCheck::COUNTER_LIST_LIMIT) {
                s.wifiReportCount[slot] = RobotSelfCheck::COUNTER_LISTED;
                out.slotCheckText[slot] += windowText("Wifi ");
            }
        }
    }

    QStringList offlineDevices;
    if (options.peripheral) {
        for (int d = 0; d < SelfCheckInputs::DEVICES; ++d) {
            const bool listable = s.deviceReportCount[d] < RobotSelfCheck::COUNTER_LIST_LIMIT;
            if (!in.deviceOnline[d] && listable) {
                s.deviceReportCount[d] = RobotSelfCheck::COUNTER_LISTED;
                out.deviceCheckText[d] = deviceName(d);
                offlineDevices << out.deviceCheckText[d];
            } else if (d == CENTRAL_CONTROLLER && in.deviceOnline[d] && listable) {
                // An online central controller keeps its counter unchanged, so the names are built
                // anew each run until the operator's ignore raises it to 10. They do not enter
                // offlineDevices and so leave problemFound alone.
                out.deviceCheckText[d] = missingIslandModules(in);
            }
        }
    }

    // Units that are on the air are checked module by module.
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        // This step does not depend on options.wifi: with that option off, an offline slot gets
        // neither text.
        if (offlineSeconds(in, slot) < UNIT_OFFLINE_SECONDS)
            out.slotCheckText[slot] += s.robots[slot].moduleCheckText(options.items);
    }

    // Missing island modules alone are no reason to stop the countdown.
    for (const QString &text : out.slotCheckText) {
        // simplified() strips white space at both ends, so a text of blanks alone does not count
        // as a problem.
        if (!text.simplified().isEmpty())
            out.problemFound = true;
    }
    if (!offlineDevices.isEmpty())
        out.problemFound = true;
    return out;
}

// Reads module states through faultSummary(), which is const, so building this list never changes
// what runSelfCheck() will report. robots must point to SLOT_COUNT records.
SelfCheckTexts SelfCheckRun::offlineModuleTexts(const RobotSelfCheck *robots, const SelfCheckInputs &in)
{
    SelfCheckTexts out;
    out.ran = true;
    for (int i = 0; i < SelfCheckInputs::CLIENTS; ++i) {
        if (!in.clientOnline[i])
            out.slotCheckText[i] += windowText("Client ");
    }
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        if (offlineSeconds(in, slot) >= UNIT_OFFLINE_SECONDS)
            out.slotCheckText[slot] += windowText("Wifi ");
    }
    for (int d = 0; d < SelfCheckInputs::DEVICES; ++d) {
        if (!in.deviceOnline[d]) {
            out.deviceCheckText[d] = deviceName(d);
            // Set directly, as the loop further down looks at slot texts only; missing island
            // modules leave the flag untouched here as well.
            out.problemFound = true;
        } else if (d == CENTRAL_CONTROLLER) {
            out.deviceCheckText[d] = missingIslandModules(in);
        }
    }
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        if (offlineSeconds(in, slot) < UNIT_OFFLINE_SECONDS)
            out.slotCheckText[slot] += robots[slot].faultSummary();
    }
    for (const QString &text : out.slotCheckText) {
        if (!text.simplified().isEmpty())
            out.problemFound = true;
    }
    return out;
}
