// Feeds arbitrary frames to the running main window's robot-frame slot, the
// path every frame of the robot link takes: its dispatch, the identity
// checks, the command queue, the status handling with the HP restore, HP
// changes, weapon fire, runes, module logs, relays, judging and game over.
// The window's sources and its rules are compiled in, so they carry the
// sanitizers and the fuzzer's coverage; its links stay on loopback.
//
// The input is a little program. Each step picks one of:
//   raw bytes handed over as a frame (a frame as short or as long as it is),
//   a well-formed frame of a chosen command and unit around fuzzed data,
//   a match state, a heartbeat, a clock tick, or a turn of the event loop.
#include "FuzzReader.h"
#include "SkirmixResources.h"
#include "SkirmixServer.h"
#include "SkirmixServerTestAccess.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

QApplication *app = nullptr;
SkirmixServer *window = nullptr;
SkirmixServerTestAccess *access = nullptr;

const uint16_t kCommands[] = {ROBOT_CMD_STATUS,      ROBOT_CMD_RUNE,  ROBOT_CMD_MODULE_LOG,
                              ROBOT_CMD_HP_CHANGE,   ROBOT_CMD_RELAY, ROBOT_CMD_WEAPON_FIRE,
                              ROBOT_CMD_FIELD_STATUS, ROBOT_CMD_CONTROL, 0x7777};
const uint8_t kTypes[] = {1, 2, 3, 0x80, 0, 4, 0xFE, 0xFF, 0x31};
const uint8_t kIds[] = {1, 2, 3, 5, 6, 10, 0, 11, 0xFF};

// Payloads whose record sizes the window expects, cut or padded by a byte.
int payloadLength(uint16_t cmd, uint8_t choice)
{
    int record = 0;
    switch (cmd) {
    case ROBOT_CMD_STATUS: record = robot_status_t::WIRE_SIZE; break;
    case ROBOT_CMD_RUNE: record = rune_report_t::WIRE_SIZE; break;
    case ROBOT_CMD_HP_CHANGE: record = hp_change_t::WIRE_SIZE; break;
    case ROBOT_CMD_WEAPON_FIRE: record = weapon_fire_t::WIRE_SIZE; break;
    default: return choice % 64;
    }
    return record + (choice % 3) - 1;
}

void closeWindow()
{
    if (!window)
        return;
    delete access;
    access = nullptr;
    window->close();
    delete window;
    window = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QTemporaryDir dir;
    const QString appDir = dir.filePath(QStringLiteral("app"));
    const QString runDir = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(appDir);
    QDir().mkpath(runDir);
    QDir::setCurrent(runDir);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SKIRMIX_NO_DIALOGS", "1");
    windowtest::pointWindowAt(appDir, windowtest::discardPorts().udp);
    qputenv("SKIRMIX_DEVICE_NET", "127.0.0");
    app = new QApplication(*argc, *argv);
    skirmixInitResources();
    window = new SkirmixServer;
    access = new SkirmixServerTestAccess(*window);
    access->stopHeartbeatAndNotify();
    access->stopMatchTimer();
    access->winConditionEnabled() = {1, 1, 1, 1, 1};
    std::atexit(closeWindow);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReader r{data, size};
    while (r.n) {
        switch (r.byte() % 8) {
        case 0:
            window->onRobotCmdReceived(r.take(r.byte()));
            break;
        case 1:
        case 2:
        case 3: {
            const uint16_t cmd = kCommands[r.byte() % (sizeof kCommands / sizeof kCommands[0])];
            const robot_property_t robot{kTypes[r.byte() % sizeof kTypes], kIds[r.byte() % sizeof kIds]};
            const QByteArray payload = r.take(size_t(payloadLength(cmd, r.byte())));
            const std::vector<uint8_t> f =
                buildLongFrame(cmd, robot, MODULE_TYPE_SERVER, 0, r.byte(), r.byte(), uint16_t(r.byte()),
                               reinterpret_cast<const uint8_t *>(payload.constData()), uint32_t(payload.size()));
            window->onRobotCmdReceived(QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size())));
            break;
        }
        case 4:
            access->gameStatus().game_state = uint8_t(r.byte() % 8);
            break;
        case 5:
            access->heartbeat();
            break;
        case 6:
            access->onTimeTick();
            break;
        default:
            app->processEvents();
            break;
        }
    }
    app->processEvents();
    return 0;
}
