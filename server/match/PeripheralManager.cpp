#include "PeripheralManager.h"

#include "ConsoleLog.h"
#include "GameStatus.h"
#include "LogTypes.h"
#include "Overrides.h"
#include "RobotProtocol.h"
#include "crc.h"
#include "le.h"

#include <QHostAddress>
#include <QTimer>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Milliseconds of a timer set in seconds, kept within what QTimer takes.
int msOfSeconds(qint64 seconds)
{
    const qint64 ms = seconds * 1000;
    if (ms < 0)
        return 0;
    if (ms > INT_MAX)
        return INT_MAX;
    return static_cast<int>(ms);
}

// Counters that grow every tick stop at INT_MAX instead of overflowing.
int saturatingIncrement(int v)
{
    return v < INT_MAX ? v + 1 : v;
}

bool validSideIndex(int i)
{
    return i == 0 || i == 1;
}

// A 16-bit total plus an amount of any size, wrapping at 16 bits. Done in
// unsigned arithmetic: the amounts come from settings and operator buttons,
// and int arithmetic would overflow for values near the int limits.
uint16_t addWrapping16(uint16_t total, int amount)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(amount));
}

QTimer *makeTimer(QObject *parent)
{
    auto *t = new QTimer(parent);
    t->setSingleShot(false);
    return t;
}

} // namespace

PeripheralManager::PeripheralManager(QObject *parent, peripheral_status_t *status_)
    : QObject(parent), status(status_)
{
    if (!status) {
        ownRecord = std::make_unique<peripheral_status_t>();
        status = ownRecord.get();
    }
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<robot_property_t>("robot_property_t");

    deviceNet = skirmixDeviceNet();
    devicePort = skirmixDevicePort();
    random = [] { return static_cast<quint32>(std::rand()); };

    frameSeq = 0;

    tickTimer = makeTimer(this);
    connect(tickTimer, &QTimer::timeout, this, &PeripheralManager::onTick);
    pushTimer = makeTimer(this);
    connect(pushTimer, &QTimer::timeout, this, &PeripheralManager::sendNotifyInfo);
    for (int r = 0; r < 2; ++r)
        runeStartTimer[r] = makeTimer(this);
    connect(runeStartTimer[0], &QTimer::timeout, this, &PeripheralManager::startMainBuff1);
    connect(runeStartTimer[1], &QTimer::timeout, this, &PeripheralManager::startMainBuff2);
    airportsStartTimer = makeTimer(this);
    connect(airportsStartTimer, &QTimer::timeout, this, &PeripheralManager::startAllAirPort);
    for (int a = 0; a < 2; ++a) {
        occupationTimer[a] = makeTimer(this);
        healTimer[a] = makeTimer(this);
    }
    connect(occupationTimer[0], &QTimer::timeout, this, &PeripheralManager::AirPortAchieved_0);
    connect(occupationTimer[1], &QTimer::timeout, this, &PeripheralManager::AirPortAchieved_1);
    connect(healTimer[0], &QTimer::timeout, this, &PeripheralManager::airportHealRobotPerSecond_0);
    connect(healTimer[1], &QTimer::timeout, this, &PeripheralManager::airportHealRobotPerSecond_1);
    for (int i = 0; i < PILLAR_COUNT; ++i)
        captureTimer[i] = makeTimer(this);
    connect(captureTimer[0], &QTimer::timeout, this, &PeripheralManager::pillarActived_0);
    connect(captureTimer[1], &QTimer::timeout, this, &PeripheralManager::pillarActived_1);
    connect(captureTimer[2], &QTimer::timeout, this, &PeripheralManager::pillarActived_2);
    connect(captureTimer[3], &QTimer::timeout, this, &PeripheralManager::pillarActived_3);
    connect(captureTimer[4], &QTimer::timeout, this, &PeripheralManager::pillarActived_4);
    connect(captureTimer[5], &QTimer::timeout, this, &PeripheralManager::pillarActived_5);
    pillarStartTimer = makeTimer(this);
    connect(pillarStartTimer, &QTimer::timeout, this, &PeripheralManager::startPillar);
    magazineStartTimer = makeTimer(this);
    connect(magazineStartTimer, &QTimer::timeout, this, &PeripheralManager::startMagazine);
    autoAppendTimer = makeTimer(this);
    connect(autoAppendTimer, &QTimer::timeout, this, &PeripheralManager::onAutoAppendBullets);

    for (int key = 0; key < PERI_DEVICE_KEY_COUNT; ++key)
        deviceAge[key] = PERI_INITIAL_AGE;
    status->magazine[0] = magazine_status_t();
    status->magazine[1] = magazine_status_t();
    tickTimer->start(TICK_MS);
    arrowOverride = false;
    resetAll();
    pushTimer->start(PUSH_MS);
}

PeripheralManager::~PeripheralManager() = default;

// ---------------------------------------------------------------------------
// Frames

QByteArray PeripheralManager::buildFrame(uint16_t seq, uint8_t deviceType, uint8_t deviceIndex,
                                         uint16_t cmd, const uint8_t *data, int length)
{
    if (length < 0)
        length = 0;
    QByteArray frame(length + static_cast<int>(FRAME_OVERHEAD), '\0');
    auto *p = reinterpret_cast<uint8_t *>(frame.data());
    p[FRAME_OFF_SOF] = FRAME_SOF;
    le_put_u16(p + FRAME_OFF_LEN, static_cast<uint16_t>(length));
    le_put_u16(p + FRAME_OFF_CMD, cmd);
    le_put_u16(p + FRAME_OFF_SEQ, seq);
    p[FRAME_OFF_ROBOT_TYPE] = deviceType;
    p[FRAME_OFF_ROBOT_ID] = deviceIndex;
    p[FRAME_OFF_RECV_TYPE] = MODULE_TYPE_MAIN_CONTROL;
    p[FRAME_OFF_RECV_ID] = 0;
    p[FRAME_OFF_SEND_TYPE] = MODULE_TYPE_SERVER;
    p[FRAME_OFF_SEND_ID] = 0;
    Append_CRC8_Check_Sum(p, FRAME_HEADER_SIZE);
    if (data && length > 0)
        std::memcpy(p + FRAME_OFF_DATA, data, static_cast<size_t>(length));
    Append_CRC16_Check_Sum(p, static_cast<uint32_t>(frame.size()));
    return frame;
}

void PeripheralManager::sendToDevice(int octet, robot_property_t device, uint16_t cmd,
                                     const uint8_t *data, int length)
{
    if (length < 0)
        length = 0;
    if (length > static_cast<int>(FRAME_MAX_DATA)) {
        consoleLog(CONSOLE_ERROR, "Peripheral", "Frame of %d bytes not sent", length);
        return;
    }
    const QByteArray frame =
        buildFrame(frameSeq, device.robot_type, device.robot_id, cmd, data, length);
    ++frameSeq;
    emit SendDataToPeri(frame, deviceAddress(octet), devicePort);
}

QString PeripheralManager::deviceAddress(int octet) const
{
    return deviceNet + QLatin1Char('.') + QString::number(octet);
}

void PeripheralManager::sendToBigRune(uint8_t index, const uint8_t *data, int length, uint16_t cmd)
{
    if (!validSideIndex(index))
        return;
    sendToDevice(PERI_OCTET_RUNE[index], {PERI_TYPE_RUNE, index}, cmd, data, length);
}

void PeripheralManager::sendToAirport(uint8_t index, const uint8_t *data, int length, uint16_t cmd)
{
    if (!validSideIndex(index))
        return;
    sendToDevice(PERI_OCTET_AIRPORT[index], {PERI_TYPE_AIRPORT, index}, cmd, data, length);
}

void PeripheralManager::sendToMagazine(uint8_t index, const uint8_t *data, int length, uint16_t cmd)
{
    if (!validSideIndex(index))
        return;
    sendToDevice(PERI_OCTET_BULLET[index], {PERI_TYPE_BULLET, index}, cmd, data, length);
}

void PeripheralManager::sendToCentral(uint8_t index, const uint8_t *data, int length, uint16_t cmd)
{
    if (!validSideIndex(index))
        return;
    sendToDevice(PERI_OCTET_CENTRAL, {PERI_TYPE_CENTRAL, index}, cmd, data, length);
}

bool PeripheralManager::sendToNonRuneDevices(uint16_t cmd, const uint8_t *data, int length)
{
    sendToMagazine(0, data, length, cmd);
    sendToMagazine(1, data, length, cmd);
    sendToAirport(0, data, length, cmd);
    sendToAirport(1, data, length, cmd);
    sendToCentral(0, data, length, cmd);
    for (uint8_t i = 0; i < 2; ++i)
        sendToDevice(PERI_OCTET_AIRPORT_SECOND[i], {PERI_TYPE_AIRPORT, i}, cmd, data, length);
    return true;
}

void PeripheralManager::pushRune(int rune)
{
    uint8_t bytes[rune_status_t::WIRE_SIZE];
    status->big_rune[rune].toBytes(bytes);
    sendToBigRune(static_cast<uint8_t>(rune), bytes, rune_status_t::PUSH_SIZE, PERI_CMD_STATUS);
}

void PeripheralManager::pushAirport(int airport, const uint8_t *bytes4)
{
    sendToAirport(static_cast<uint8_t>(airport), bytes4, airport_status_t::PUSH_SIZE,
                  PERI_CMD_STATUS);
}

void PeripheralManager::pushMagazine(int station, int length)
{
    uint8_t bytes[magazine_status_t::WIRE_SIZE];
    status->magazine[station].toBytes(bytes);
    sendToMagazine(static_cast<uint8_t>(station), bytes, length, PERI_CMD_STATUS);
}

void PeripheralManager::pushCentral()
{
    uint8_t bytes[peripheral_status_t::WIRE_SIZE];
    status->toBytes(bytes);
    sendToCentral(0, bytes + peripheral_status_t::CENTRAL_PUSH_OFFSET,
                  peripheral_status_t::CENTRAL_PUSH_SIZE, PERI_CMD_STATUS);
}

void PeripheralManager::sendNotifyInfo()
{
    pushMagazine(0, magazine_status_t::PUSH_SIZE);
    pushMagazine(1, magazine_status_t::PUSH_SIZE);
    for (int a = 0; a < 2; ++a) {
        uint8_t bytes[airport_status_t::WIRE_SIZE];
        status->airport[a].toBytes(bytes);
        pushAirport(a, bytes);
    }
    pushCentral();
    pushRune(0);
    pushRune(1);
}

// ---------------------------------------------------------------------------
// Receiving

QByteArray PeripheralManager::moduleLogText(const QByteArray &data)
{
    QByteArray text;
    for (int i = 1; i < data.size(); ++i) {
        const auto c = static_cast<uint8_t>(data.at(i));
        if (c == 0)
            break;
        text.append((c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c));
    }
    return text;
}

uint8_t PeripheralManager::weightByte(float weight)
{
    if (!std::isfinite(weight))
        return 0;
    double w = std::trunc(static_cast<double>(weight));
    if (w > static_cast<double>(INT_MAX))
        w = static_cast<double>(INT_MAX);
    if (w < static_cast<double>(INT_MIN))
        w = static_cast<double>(INT_MIN);
    const auto whole = static_cast<int64_t>(w);
    return static_cast<uint8_t>(static_cast<uint64_t>(whole) & 0xFF);
}

int PeripheralManager::expectedOctet(uint8_t type, uint8_t index) const
{
    switch (type) {
    case PERI_TYPE_CENTRAL:
        return PERI_OCTET_CENTRAL;
    case PERI_TYPE_RUNE:
        return validSideIndex(index) ? PERI_OCTET_RUNE[index] : -1;
    case PERI_TYPE_AIRPORT:
        return validSideIndex(index) ? PERI_OCTET_AIRPORT[index] : -1;
    case PERI_TYPE_BULLET:
        return validSideIndex(index) ? PERI_OCTET_BULLET[index] : -1;
    default:
        return -1;
    }
}

bool PeripheralManager::senderMatches(const QString &senderIp, int octet) const
{
    bool okSender = false;
    bool okDevice = false;
    const quint32 sender = QHostAddress(senderIp).toIPv4Address(&okSender);
    const quint32 device = QHostAddress(deviceAddress(octet)).toIPv4Address(&okDevice);
    return okSender && okDevice && sender == device;
}

void PeripheralManager::PackageDecodeSuccessPeri(QByteArray frame, QString senderIp)
{
    if (frame.size() < static_cast<int>(FRAME_OVERHEAD))
        return;
    const auto *p = reinterpret_cast<const uint8_t *>(frame.constData());
    if (p[FRAME_OFF_SOF] != FRAME_SOF)
        return;
    const int len = frameDataLength(p);
    if (len + static_cast<int>(FRAME_OVERHEAD) > frame.size())
        return;
    const CommonHeader h = CommonHeader::read(p);
    const uint8_t type = h.robot.robot_type;
    const uint8_t index = h.robot.robot_id;

    // Only the device a frame names may speak for it.
    const int octet = expectedOctet(type, index);
    if (octet < 0 || !senderMatches(senderIp, octet))
        return;

    const uint8_t *data = p + FRAME_OFF_DATA;
    switch (h.cmd_id) {
    case PERI_CMD_HEARTBEAT:
        if (type == PERI_TYPE_RUNE) {
            deviceAge[PERI_KEY_RUNE_RED + index] = 0;
        } else if (type == PERI_TYPE_AIRPORT && len >= 6) {
            deviceAge[PERI_KEY_AIRPORT_RED + index] = 0;
            status->airport[index].weight = weightByte(le_get_f32(data + 2));
        } else if (type == PERI_TYPE_BULLET && len >= 1) {
            status->magazine[index].heartbeat = data[0];
            deviceAge[PERI_KEY_BULLET_RED + index] = 0;
        }
        break;
    case PERI_CMD_STATUS:
        if (type == PERI_TYPE_RUNE && len >= 4) {
            status->big_rune[index].device_report = le_get_u32(data);
            checkRuneActivation(index);
        } else if (type == PERI_TYPE_AIRPORT && len >= 4) {
            handleAirportReport(index, data);
        } else if (type == PERI_TYPE_BULLET && len >= 2) {
            const uint16_t v = le_get_u16(data);
            status->magazine[index].device_count = v;
            status->magazine[index].real_total_bullets = v;
            status->magazine[index].device_count_copy = v;
        } else if (type == PERI_TYPE_CENTRAL && len >= island_report_t::WIRE_SIZE) {
            deviceAge[PERI_KEY_CENTRAL] = 0;
            status->island_report = island_report_t::fromBytes(data);
            for (int i = 0; i < 16; ++i)
                islandModulePresent[i] = data[i] != ISLAND_MODULE_ABSENT;
            handleIslandReport();
        }
        break;
    case PERI_CMD_MODULE_LOG: {
        const QByteArray text = moduleLogText(frame.mid(FRAME_OFF_DATA, len));
        consoleLog(CONSOLE_WARNING, "Device", "Module:0x%.2X.%d,Log:%s",
                   static_cast<unsigned>(h.sender_type), static_cast<int>(h.sender_id),
                   text.constData());
        break;
    }
    case PERI_CMD_BULLETS_STATS_0:
        if (len >= 2)
            emit bulletsDevicesStatsReport(0, index, le_get_u16(data));
        break;
    case PERI_CMD_BULLETS_STATS_1:
        if (len >= 1)
            emit bulletsDevicesStatsReport(1, index, data[0]);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Tick

void PeripheralManager::onTick()
{
    runeTick();
    for (auto it = deviceAge.begin(); it != deviceAge.end(); ++it)
        it.value() = saturatingIncrement(it.value());
    airportTick();
    shortcutTick();
}

bool PeripheralManager::isOnline(int key)
{
    return deviceAge[key] < PERI_ONLINE_AGE_LIMIT;
}

// ---------------------------------------------------------------------------
// Phases

void PeripheralManager::resetAll()
{
    magazineStartTimer->stop();
    autoAppendTimer->stop();
    airportsStartTimer->stop();
    pillarStartTimer->stop();
    for (int a = 0; a < 2; ++a) {
        occupationTimer[a]->stop();
        healTimer[a]->stop();
    }
    for (QTimer *t : captureTimer)
        t->stop();

    for (int i = 0; i < PILLAR_COUNT; ++i)
        status->pillar_status[i] = PILLAR_IDLE;
    for (int j = 0; j < SHORTCUT_COUNT; ++j)
        status->shortcut_status[j] = SHORTCUT_CLOSED;
    for (uint8_t &b : status->reserved)
        b = 0;
    status->island_report = island_report_t();
    pairScheduled.fill(0);
    pillarReleased.fill(false);
    shortcutCloseTicks.fill(0);
    pillarsWon.fill(0);

    for (int a = 0; a < 2; ++a) {
        coolingEmptyTicks[a] = 0;
        status->airport[a] = airport_status_t();
        status->airport[a].status_flags = AIRPORT_STATUS_OFF | AIRPORT_FLAG_LOCKED;
        status->airport[a].airport_param = AIRPORT_PARAM_DEFAULT;
    }

    for (int m = 0; m < 2; ++m) {
        status->magazine[m] = magazine_status_t();
        pushMagazine(m, magazine_status_t::RESET_PUSH_SIZE);
    }

    for (int b = 0; b < BUFF_COUNT; ++b) {
        status->buff[b].defence_flag = 0;
        status->buff[b].reserved = 0;
        status->buff[b].defense = 0;
        status->buff[b].rune_ticks = 0;
    }

    awaitingLoad.fill(0);

    for (int r = 0; r < 2; ++r) {
        if (!runeAlwaysAble(r))
            resetRune(r);
    }
}

void PeripheralManager::startGame()
{
    resetAll();
    for (int r = 0; r < 2; ++r) {
        if (runeAlwaysAble(r))
            continue;
        resetRune(r);
        const int starttime = r == 0 ? bigBuffConfig.bigbuff1_starttime
                                     : bigBuffConfig.bigbuff2_starttime;
        runeStartTimer[r]->start(msOfSeconds(starttime));
    }
    airportsStartTimer->start(msOfSeconds(config.airport_start_time));
    pillarStartTimer->start(msOfSeconds(config.pillar_start_time));
    magazineStartTimer->start(msOfSeconds(config.pillar_mazagine_start));

    for (int a = 0; a < 2; ++a) {
        uint8_t bytes[4] = {AIRPORT_STATUS_OFF | AIRPORT_FLAG_WEIGHT_RESET | AIRPORT_FLAG_LOCKED,
                            0, 0, 0};
        le_put_u16(bytes + 1, AIRPORT_PARAM_DEFAULT);
        pushAirport(a, bytes);
    }

    grantBoth(100);

    status->light_flags = withRedInvincible(status->light_flags, 1);
    status->light_flags = withBlueInvincible(status->light_flags, 1);

    setAirportsLocked(false);
}

void PeripheralManager::stopAll()
{
    for (int r = 0; r < 2; ++r) {
        if (runeAlwaysAble(r))
            continue;
        runeStartTimer[r]->stop();
        resetRune(r);
        emit buffBigStatusChanged(r, RUNE_STATUS_OFF);
    }
    resetAll();
    consoleLog(CONSOLE_WARNING, "Peripheral", "Stop all...");
}

void PeripheralManager::pulseDevices()
{
    for (int round = 0; round < 2; ++round) {
        for (int m = 0; m < 2; ++m) {
            status->magazine[m].enable = 1;
            status->magazine[m].pushed_total = 0;
            pushMagazine(m, magazine_status_t::RESET_PUSH_SIZE);
        }
    }
    status->big_rune[0].test = 1;
    status->big_rune[1].test = 1;
    for (int round = 0; round < 2; ++round) {
        pushRune(0);
        pushRune(1);
    }
    status->big_rune[0].test = 0;
    status->big_rune[1].test = 0;
    status->magazine[0].enable = 0;
    status->magazine[1].enable = 0;
}

void PeripheralManager::setCountdownStates()
{
    for (int i = 0; i < PILLAR_COUNT; ++i)
        status->pillar_status[i] = PILLAR_PRESTART;
    for (int j = 0; j < SHORTCUT_COUNT; ++j)
        status->shortcut_status[j] = SHORTCUT_PRESTART;
    for (int a = 0; a < 2; ++a)
        setAirportStatus(a, AIRPORT_STATUS_PRESTART);
}

void PeripheralManager::setAirportsLocked(bool locked)
{
    for (int a = 0; a < 2; ++a)
        setAirportFlag(a, AIRPORT_FLAG_LOCKED, locked);
}

void PeripheralManager::setConfig(const PeripheralConfig &cfg)
{
    config = cfg;
    for (int r = 0; r < 2; ++r)
        status->big_rune[r].refresh_interval = refreshIntervalByte();
}

void PeripheralManager::setBigBuffConfig(const BigBuffConfig &cfg)
{
    bigBuffConfig = cfg;
    for (int r = 0; r < 2; ++r) {
        if (runeAlwaysAble(r)) {
            becomeAvailable(r);
        } else if (runeStatus(r) != RUNE_STATUS_ACTIVE) {
            // An active rune keeps running out its time; saving the settings
            // only switches off a rune that is not active.
            setRuneStatus(r, RUNE_STATUS_OFF);
            emit buffBigStatusChanged(r, RUNE_STATUS_OFF);
        }
    }
}

// ---------------------------------------------------------------------------
// Big runes

bool PeripheralManager::runeAlwaysAble(int rune) const
{
    return rune == 0 ? bigBuffConfig.bigbuff1_always_able : bigBuffConfig.bigbuff2_always_able;
}

uint8_t PeripheralManager::refreshIntervalByte() const
{
    if (config.big_interval < 0)
        return 0;
    if (config.big_interval > 255)
        return 255;
    return static_cast<uint8_t>(config.big_interval);
}

uint8_t PeripheralManager::runeStatus(int rune) const
{
    return runeStatusOf(status->big_rune[rune].status_owner);
}

void PeripheralManager::setRuneStatus(int rune, uint8_t s)
{
    const uint8_t owner = runeOwnerOf(status->big_rune[rune].status_owner);
    status->big_rune[rune].status_owner = runeStatusOwner(s, owner);
}

void PeripheralManager::resetRune(int rune)
{
    if (!validSideIndex(rune))
        return;
    status->big_rune[rune].status_owner = 0;
    status->big_rune[rune].test = 0;
    status->big_rune[rune].reserved = 0;
    status->big_rune[rune].refresh_interval = refreshIntervalByte();
    pushRune(rune);
}

void PeripheralManager::becomeAvailable(int rune)
{
    status->big_rune[rune].status_owner = runeStatusOwner(RUNE_STATUS_AVAILABLE, 0);
    status->big_rune[rune].refresh_interval = refreshIntervalByte();
    runeStartTimer[rune]->stop();
    const QString text = rune == 0 ? tr("Symbol 0 available now !") : tr("Symbol 1 available now !");
    emit showMessage(text);
    emit showMessagetoAll(text);
    consoleLog(CONSOLE_EVENT, rune == 0 ? "Big  Rune 1" : "Big Rune 2", "Refresh interval:%lldms",
               static_cast<long long>(config.big_interval) * 100);
    emit buffBigStatusChanged(rune, RUNE_STATUS_AVAILABLE);
    pushRune(rune);
}

void PeripheralManager::startMainBuff1()
{
    becomeAvailable(0);
}

void PeripheralManager::startMainBuff2()
{
    becomeAvailable(1);
}

void PeripheralManager::hitBigRune(robot_property_t robot, uint8_t rune)
{
    if (!validSideIndex(rune))
        return;
    runeIdleTicks[rune] = 0;
    if (runeStatus(rune) != RUNE_STATUS_AVAILABLE)
        return;
    status->big_rune[rune].status_owner =
        runeStatusOwner(RUNE_STATUS_BEING_HIT, robot.robot_id & 0x0F);
    emit buffBigStatusChanged(rune, RUNE_STATUS_BEING_HIT);
    pushRune(rune);
}

void PeripheralManager::checkRuneActivation(int a)
{
    if (runeStatus(a) != RUNE_STATUS_BEING_HIT)
        return;
    if (runeRoundOf(status->big_rune[a].device_report) != RUNE_ROUND_COMPLETE)
        return;
    const int b = 1 - a;
    const qint64 effective = a == 0 ? bigBuffConfig.bigbuff1_effective_time
                                    : bigBuffConfig.bigbuff2_effective_time;
    const qint64 restartA = a == 0 ? bigBuffConfig.bigbuff1_restart_time
                                   : bigBuffConfig.bigbuff2_restart_time;
    const qint64 restartB = b == 0 ? bigBuffConfig.bigbuff1_restart_time
                                   : bigBuffConfig.bigbuff2_restart_time;

    setRuneStatus(a, RUNE_STATUS_ACTIVE);
    const qint64 ticks = qBound<qint64>(0, effective * 10 + 5, 65535);
    status->big_rune[a].data = static_cast<uint16_t>(ticks);
    runeStartTimer[a]->start(msOfSeconds(restartA));

    setRuneStatus(b, RUNE_STATUS_OFF);
    runeStartTimer[b]->start(msOfSeconds(restartB));

    emit bigBuffAtcivated(runeOwnerOf(status->big_rune[a].status_owner), static_cast<uint8_t>(a));
    emit buffBigStatusChanged(a, RUNE_STATUS_ACTIVE);
    pushRune(0);
    pushRune(1);
}

void PeripheralManager::runeTick()
{
    for (int r = 0; r < 2; ++r) {
        if (runeStatus(r) == RUNE_STATUS_ACTIVE && status->big_rune[r].data > 0) {
            status->big_rune[r].data = static_cast<uint16_t>(status->big_rune[r].data - 1);
            if (status->big_rune[r].data == 0) {
                status->big_rune[r].status_owner = 0;
                pushRune(r);
            }
        }
        const int before = runeIdleTicks[r];
        runeIdleTicks[r] = saturatingIncrement(before);
        if (before > RUNE_IDLE_LIMIT && runeStatus(r) == RUNE_STATUS_BEING_HIT) {
            status->big_rune[r].status_owner = runeStatusOwner(RUNE_STATUS_AVAILABLE, 0);
            pushRune(r);
        }
    }
}

// ---------------------------------------------------------------------------
// Airports

uint8_t PeripheralManager::airportStatus(int airport) const
{
    return airportStatusOf(status->airport[airport].status_flags);
}

void PeripheralManager::setAirportStatus(int airport, uint8_t s)
{
    status->airport[airport].status_flags = airportWithStatus(status->airport[airport].status_flags, s);
}

bool PeripheralManager::airportFlag(int airport, uint8_t flag) const
{
    return (status->airport[airport].status_flags & flag) != 0;
}

void PeripheralManager::setAirportFlag(int airport, uint8_t flag, bool on)
{
    uint8_t b = status->airport[airport].status_flags;
    b = on ? static_cast<uint8_t>(b | flag) : static_cast<uint8_t>(b & ~flag);
    status->airport[airport].status_flags = b;
}

void PeripheralManager::startAllAirPort()
{
    airportsStartTimer->stop();
    startAirPort(0);
    startAirPort(1);
}

void PeripheralManager::startAirPort(int index)
{
    if (!validSideIndex(index))
        return;
    setAirportStatus(index, AIRPORT_STATUS_OPEN);
    status->airport[index].airport_param = AIRPORT_PARAM_DEFAULT;
    emit airportChange(index, AIRPORT_STATUS_OPEN);
}

void PeripheralManager::handleAirportReport(int a, const uint8_t *data)
{
    const uint8_t o = data[0] & 0x0F;
    const uint16_t v = le_get_u16(data + 2);
    status->airport[a].occupancy = o;
    status->airport[a].load = v;
    if (v > 0)
        awaitingLoad[a] = 0;
    const bool empty = o == AIRPORT_EMPTY || o == AIRPORT_OTHER;
    const bool forced = airportFlag(a, AIRPORT_FLAG_FORCED);
    switch (airportStatus(a)) {
    case AIRPORT_STATUS_ACHIEVED:
        occupationTimer[a]->stop();
        if ((v == 0 && awaitingLoad[a] == 0) || (empty && !forced))
            startAirportCooling(a);
        break;
    case AIRPORT_STATUS_OCCUPYING:
        if (empty && !forced) {
            setAirportStatus(a, AIRPORT_STATUS_OPEN);
            occupationTimer[a]->stop();
            emit airportChange(a, AIRPORT_STATUS_OPEN);
        }
        break;
    case AIRPORT_STATUS_OPEN:
        occupationTimer[a]->stop();
        if (o == AIRPORT_OCCUPIED)
            startAirportOccupying(a);
        break;
    default:
        break;
    }
}

void PeripheralManager::startAirportOccupying(int a)
{
    if (!validSideIndex(a))
        return;
    emit airportChange(a, AIRPORT_STATUS_OCCUPYING);
    occupationTimer[a]->stop();
    setAirportStatus(a, AIRPORT_STATUS_OCCUPYING);
    occupationTimer[a]->start(msOfSeconds(config.airport_occupation_time));
}

void PeripheralManager::setAirportForced(int airport, bool forced)
{
    if (validSideIndex(airport))
        setAirportFlag(airport, AIRPORT_FLAG_FORCED, forced);
}

void PeripheralManager::airportAchieved(int a)
{
    occupationTimer[a]->stop();
    awaitingLoad[a] = 1;
    setAirportStatus(a, AIRPORT_STATUS_ACHIEVED);
    emit airportChange(a, AIRPORT_STATUS_ACHIEVED);
    coolingEmptyTicks[a] = 0;
    airportHealRobot(a);
}

void PeripheralManager::AirPortAchieved_0()
{
    airportAchieved(0);
}

void PeripheralManager::AirPortAchieved_1()
{
    airportAchieved(1);
}

void PeripheralManager::airportHealRobot(int index)
{
    if (!validSideIndex(index))
        return;
    const int first = index == 0 ? 1 : 6;
    for (int id = first; id < first + 5; ++id) {
        emit HealRobot({ROBOT_TYPE_ANY, static_cast<uint8_t>(id)}, config.airport_start_recover,
                       ROBOT_OP_HEAL_AIRPORT);
    }
    healTimer[index]->start(AIRPORT_HEAL_MS);
}

void PeripheralManager::airportHealPeriodic(int index)
{
    const int first = index == 0 ? 1 : 6;
    for (int id = first; id < first + 5; ++id) {
        emit HealRobot({ROBOT_TYPE_ANY, static_cast<uint8_t>(id)},
                       config.airport_recover_per_second, ROBOT_OP_HEAL_AIRPORT);
    }
}

void PeripheralManager::airportHealRobotPerSecond_0()
{
    airportHealPeriodic(0);
}

void PeripheralManager::airportHealRobotPerSecond_1()
{
    airportHealPeriodic(1);
}

void PeripheralManager::startAirportCooling(int a)
{
    if (!validSideIndex(a))
        return;
    setAirportStatus(a, AIRPORT_STATUS_COOLING);
    emit airportChange(a, AIRPORT_STATUS_COOLING);
    healTimer[a]->stop();
    coolingEmptyTicks[a] = 0;
    occupationTimer[a]->stop();
    setAirportFlag(a, AIRPORT_FLAG_FORCED, false);
}

void PeripheralManager::airportTick()
{
    for (int a = 0; a < 2; ++a) {
        if (airportStatus(a) != AIRPORT_STATUS_COOLING)
            continue;
        if (status->airport[a].occupancy == AIRPORT_EMPTY)
            coolingEmptyTicks[a] = saturatingIncrement(coolingEmptyTicks[a]);
        // Reaching or passing the limit reopens the airport, so a cooling
        // time of 0 cannot leave it stuck.
        if (coolingEmptyTicks[a] >= static_cast<qint64>(config.airport_cooling_time) * 10)
            setAirportStatus(a, AIRPORT_STATUS_OPEN);
    }
}

// ---------------------------------------------------------------------------
// Pillars and shortcuts

void PeripheralManager::startPillar()
{
    pillarStartTimer->stop();
    bool anyIdle = false;
    for (int k = 0; k < 3; ++k)
        anyIdle = anyIdle || status->pillar_status[k] == PILLAR_IDLE;
    if (!anyIdle)
        return;
    int k = static_cast<int>(random() % 3u);
    // A fair generator finds an idle pair within a few draws; a broken one
    // must not hang the GUI thread, so after many draws take the next idle one.
    for (int draws = 1; status->pillar_status[k] != PILLAR_IDLE; ++draws) {
        if (draws >= 1000) {
            while (status->pillar_status[k] != PILLAR_IDLE)
                k = (k + 1) % 3;
            break;
        }
        k = static_cast<int>(random() % 3u);
    }
    status->pillar_status[k] = PILLAR_AVAILABLE;
    status->pillar_status[k + 3] = PILLAR_AVAILABLE;
    emit pillarChange(k, PILLAR_AVAILABLE);
    emit pillarChange(k + 3, PILLAR_AVAILABLE);
    emit showMessage(tr("Pillar %1 and Pillar %2 is available").arg(k).arg(k + 3));
}

void PeripheralManager::handleIslandReport()
{
    for (int i = 0; i < PILLAR_COUNT; ++i) {
        const uint8_t c = status->island_report.pillar_card[i];
        const uint8_t st = status->pillar_status[i];
        if (st == PILLAR_AVAILABLE) {
            if (c == PILLAR_CARD_RED && pillarReleased[i]) {
                emit pillarChange(i, PILLAR_CAPTURING_RED);
                status->pillar_status[i] = PILLAR_CAPTURING_RED;
                captureTimer[i]->start(PILLAR_CAPTURE_MS);
            } else if (c == PILLAR_CARD_BLUE && pillarReleased[i]) {
                emit pillarChange(i, PILLAR_CAPTURING_BLUE);
                status->pillar_status[i] = PILLAR_CAPTURING_BLUE;
                captureTimer[i]->start(PILLAR_CAPTURE_MS);
            } else if (c == PILLAR_CARD_NONE) {
                pillarReleased[i] = true;
                captureTimer[i]->stop();
            }
        } else if (st == PILLAR_CAPTURING_RED || st == PILLAR_CAPTURING_BLUE) {
            if (c == PILLAR_CARD_NONE) {
                captureTimer[i]->stop();
                status->pillar_status[i] = PILLAR_AVAILABLE;
                emit pillarChange(i, PILLAR_AVAILABLE);
            }
        }
    }

    if (status->game_state != GAME_STATE_FIGHTING)
        return;
    const auto hasCard = [this](int i) {
        const uint8_t c = status->island_report.pillar_card[i];
        return c == PILLAR_CARD_RED || c == PILLAR_CARD_BLUE;
    };
    if (hasCard(0) && hasCard(1) && status->shortcut_status[0] != SHORTCUT_OPEN) {
        status->shortcut_status[0] = SHORTCUT_OPEN;
        emit shortChange(0, SHORTCUT_OPEN);
    }
    if (hasCard(3) && hasCard(4) && status->shortcut_status[1] != SHORTCUT_OPEN) {
        status->shortcut_status[1] = SHORTCUT_OPEN;
        emit shortChange(1, SHORTCUT_OPEN);
    }
}

void PeripheralManager::pillarCaptureDone(int pillar)
{
    onPillarWon(status->island_report.pillar_card[pillar], pillar);
}

void PeripheralManager::pillarActived_0() { pillarCaptureDone(0); }
void PeripheralManager::pillarActived_1() { pillarCaptureDone(1); }
void PeripheralManager::pillarActived_2() { pillarCaptureDone(2); }
void PeripheralManager::pillarActived_3() { pillarCaptureDone(3); }
void PeripheralManager::pillarActived_4() { pillarCaptureDone(4); }
void PeripheralManager::pillarActived_5() { pillarCaptureDone(5); }

void PeripheralManager::onPillarWon(int side, int pillar)
{
    if (pillar < 0 || pillar >= PILLAR_COUNT)
        return;
    captureTimer[pillar]->stop();
    if (side == 1 || side == 2) {
        const bool red = side == 1;
        const uint8_t won = red ? PILLAR_WON_RED : PILLAR_WON_BLUE;
        emit pillarChange(pillar, won);
        emit showMessage(red ? tr("Pillar %1 is achieved by red team").arg(pillar)
                             : tr("Pillar %1 is achieved by blue team").arg(pillar));
        status->pillar_status[pillar] = won;
        appendBullets(config.resource_value, side);
        addTeamDefence(side, 1, 10);
        int &count = pillarsWon[side - 1];
        count = saturatingIncrement(count);
        if (count == 4) {
            emit HealRobot({ROBOT_TYPE_BASE, static_cast<uint8_t>(side)}, 30, ROBOT_OP_HEAL_PILLAR);
            emit showMessage(red ? tr("Pillar recover red base robot hp:3000")
                                 : tr("Pillar recover blue base robot hp:3000"));
        } else if (count == 5 && status->game_state == GAME_STATE_FIGHTING) {
            emit winByPillar(side);
        }
    }
    pillarReleased[pillar] = false;
    checkPillarPairs();
}

void PeripheralManager::checkPillarPairs()
{
    for (int k = 0; k < 3; ++k) {
        const auto won = [this](int i) {
            return status->pillar_status[i] == PILLAR_WON_RED ||
                   status->pillar_status[i] == PILLAR_WON_BLUE;
        };
        if (won(k) && won(k + 3) && !pairScheduled[k]) {
            pillarStartTimer->start(msOfSeconds(config.pillar_cooling_time));
            pairScheduled[k] = 1;
        }
    }
}

void PeripheralManager::addTeamDefence(int side, int flag, int value)
{
    if (side != 1 && side != 2)
        return;
    const int first = side == 1 ? 0 : 5;
    const int base = side == 1 ? BUFF_RED_BASE : BUFF_BLUE_BASE;
    const int targets[6] = {first, first + 1, first + 2, first + 3, first + 4, base};
    for (int b : targets) {
        status->buff[b].defence_flag = static_cast<uint8_t>(flag);
        status->buff[b].defense = addWrapping16(status->buff[b].defense, value);
    }
    emit notifyPillarDefenceBuff(side, 9, value);
}

void PeripheralManager::shortcutTick()
{
    static constexpr int cards[SHORTCUT_COUNT][2] = {{0, 1}, {3, 4}};
    for (int j = 0; j < SHORTCUT_COUNT; ++j) {
        const bool present = status->island_report.pillar_card[cards[j][0]] != 0 &&
                             status->island_report.pillar_card[cards[j][1]] != 0;
        if (present) {
            shortcutCloseTicks[j] = 0;
            continue;
        }
        shortcutCloseTicks[j] = saturatingIncrement(shortcutCloseTicks[j]);
        if (shortcutCloseTicks[j] == SHORTCUT_CLOSE_TICKS) {
            if (j == 0)
                shortcutInactive_0();
            else
                shortcutInactive_1();
        }
    }
}

void PeripheralManager::shortcutInactive(int j)
{
    if (status->shortcut_status[j] == SHORTCUT_CLOSED)
        return;
    emit shortChange(j, SHORTCUT_CLOSED);
    status->shortcut_status[j] = SHORTCUT_CLOSED;
}

void PeripheralManager::shortcutInactive_0()
{
    shortcutInactive(0);
}

void PeripheralManager::shortcutInactive_1()
{
    shortcutInactive(1);
}

// ---------------------------------------------------------------------------
// Bullets

void PeripheralManager::logGrant(int side, int bullets)
{
    const uint16_t total = status->magazine[side - 1].pushed_total;
    const QString text = side == 1 ? tr("add_bullets 1: %1  total:%2")
                                   : tr("add_bullets 2: %1  total:%2");
    emit appendServerLog(text.arg(bullets).arg(total), LOG_TYPE_OK);
}

void PeripheralManager::appendBullets(int bullets, int side)
{
    if (side != 1 && side != 2)
        return;
    emit notifyPlayMediaAddBullets();
    const int m = side - 1;
    status->magazine[m].total_bullets = addWrapping16(status->magazine[m].total_bullets, bullets);
    status->magazine[m].pushed_total = status->magazine[m].total_bullets;
    emit notifyAppendBullets(bullets, side - 1);
    emit showMessage(tr("Pillar append resources."));
    logGrant(side, bullets);
}

void PeripheralManager::grantBoth(int bullets)
{
    emit notifyPlayMediaAddBullets();
    for (int m = 0; m < 2; ++m) {
        status->magazine[m].total_bullets = addWrapping16(status->magazine[m].total_bullets, bullets);
        status->magazine[m].pushed_total = status->magazine[m].total_bullets;
    }
    emit showMessage(tr("Auto append resources."));
    logGrant(1, bullets);
    logGrant(2, bullets);
    emit notifyAppendBullets(bullets, 0);
    emit notifyAppendBullets(bullets, 1);
}

void PeripheralManager::onAutoAppendBullets()
{
    if (status->game_state != GAME_STATE_FIGHTING)
        return;
    grantBoth(config.auto_append_count);
}

void PeripheralManager::startMagazine()
{
    magazineStartTimer->stop();
    onAutoAppendBullets();
    autoAppendTimer->start(msOfSeconds(config.auto_append_interval));
}

// ---------------------------------------------------------------------------
// Arrow light

void PeripheralManager::updateArrowLight(const uint8_t *flags)
{
    if (arrowOverride || !flags)
        return;
    bool red = false;
    bool blue = false;
    for (int i = 0; i < 5; ++i)
        red = red || flags[i] == 1;
    for (int i = 5; i < 10; ++i)
        blue = blue || flags[i] == 1;
    const uint8_t value = red && blue ? ARROW_LIGHT_BOTH
                          : red       ? ARROW_LIGHT_RED
                          : blue      ? ARROW_LIGHT_BLUE
                                      : ARROW_LIGHT_OFF;
    status->light_flags = withArrowLight(status->light_flags, value);
    emit updateSourceArrowLightStatus(value);
}

void PeripheralManager::setArrowLight(int value)
{
    arrowOverride = true;
    const auto bits = static_cast<uint8_t>(value & 0x0F);
    status->light_flags = withArrowLight(status->light_flags, bits);
    emit updateSourceArrowLightStatus(bits);
}

void PeripheralManager::clearArrowLightOverride()
{
    arrowOverride = false;
}

// ---------------------------------------------------------------------------
// Seams and read-outs

void PeripheralManager::setRandomSource(RandomSource source)
{
    if (source)
        random = std::move(source);
}

void PeripheralManager::setTickCountersForTest(int value)
{
    for (auto it = deviceAge.begin(); it != deviceAge.end(); ++it)
        it.value() = value;
    runeIdleTicks.fill(value);
    coolingEmptyTicks.fill(value);
    shortcutCloseTicks.fill(value);
}

void PeripheralManager::setPeriodicTimersEnabled(bool enabled)
{
    if (enabled) {
        tickTimer->start(TICK_MS);
        pushTimer->start(PUSH_MS);
    } else {
        tickTimer->stop();
        pushTimer->stop();
    }
}

bool PeripheralManager::islandModuleIsPresent(int i) const
{
    return i >= 0 && i < static_cast<int>(islandModulePresent.size()) && islandModulePresent[i];
}

int PeripheralManager::phaseTimerInterval(PhaseTimer timer, int index) const
{
    const QTimer *t = nullptr;
    switch (timer) {
    case RuneStartTimer:
        t = validSideIndex(index) ? runeStartTimer[index] : nullptr;
        break;
    case AirportsStartTimer:
        t = airportsStartTimer;
        break;
    case OccupationTimer:
        t = validSideIndex(index) ? occupationTimer[index] : nullptr;
        break;
    case HealTimer:
        t = validSideIndex(index) ? healTimer[index] : nullptr;
        break;
    case CaptureTimer:
        t = index >= 0 && index < PILLAR_COUNT ? captureTimer[index] : nullptr;
        break;
    case PillarStartTimer:
        t = pillarStartTimer;
        break;
    case MagazineStartTimer:
        t = magazineStartTimer;
        break;
    case AutoAppendTimer:
        t = autoAppendTimer;
        break;
    }
    return t && t->isActive() ? t->interval() : -1;
}

int PeripheralManager::runeIdleTicksOf(int rune) const
{
    return validSideIndex(rune) ? runeIdleTicks[rune] : 0;
}

int PeripheralManager::coolingEmptyTicksOf(int airport) const
{
    return validSideIndex(airport) ? coolingEmptyTicks[airport] : 0;
}

int PeripheralManager::awaitingLoadOf(int airport) const
{
    return validSideIndex(airport) ? awaitingLoad[airport] : 0;
}

int PeripheralManager::shortcutCloseTicksOf(int shortcut) const
{
    return shortcut >= 0 && shortcut < SHORTCUT_COUNT ? shortcutCloseTicks[shortcut] : 0;
}

bool PeripheralManager::pillarReleasedOf(int pillar) const
{
    return pillar >= 0 && pillar < PILLAR_COUNT && pillarReleased[pillar];
}

int PeripheralManager::pillarsWonOf(int side) const
{
    return side == 1 || side == 2 ? pillarsWon[side - 1] : 0;
}
