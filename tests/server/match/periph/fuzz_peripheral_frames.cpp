// Feeds arbitrary frames and event sequences to the field-device manager.
// The input is a little program: each step picks a sender address, and
// either hands over raw bytes as a frame or builds a frame with good
// checksums around fuzzed data (so the dispatch behind the checks is
// reached), or steps the clock, fires a phase timer or calls one of the
// operations the main window uses. Every frame sent is checked to be well
// formed and addressed to a loopback device.
#include "PeripheralManager.h"
#include "PeripheralManagerTestAccess.h"

#include "ConsoleLog.h"
#include "FuzzReader.h"
#include "RobotProtocol.h"
#include "crc.h"
#include "frame.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Kept for the whole process and not deleted, because Qt's timers and events expect an application
// object while a manager exists.
QCoreApplication *app = nullptr;

// A step picks an entry with a literal 9 as modulus, so a longer list needs that number raised
// too. The same holds for the 6 and 7 used with the two lists below.
const int kOctets[] = {10, 21, 22, 31, 32, 33, 41, 42, 99};
const uint8_t kTypes[] = {PERI_TYPE_CENTRAL, PERI_TYPE_RUNE, PERI_TYPE_AIRPORT, PERI_TYPE_BULLET, 0x34, 0x80};
const uint16_t kCmds[] = {PERI_CMD_HEARTBEAT, PERI_CMD_MODULE_LOG, PERI_CMD_STATUS, PERI_CMD_CLOCK,
                          PERI_CMD_BULLETS_STATS_0, PERI_CMD_BULLETS_STATS_1, 0x0002};

// Runs inside the manager's emit through a direct connection, so when it aborts, the stack still
// shows the call that sent the frame.
void checkSent(const QByteArray &frame, const QString &ip, int port)
{
    const auto *p = reinterpret_cast<const uint8_t *>(frame.constData());
    // The size test must come first: it keeps the reads of the header inside the buffer. The
    // length field must match exactly, so a frame with 4 data bytes has to be 20 bytes long.
    const bool ok = frame.size() >= 16 && p[0] == FRAME_SOF &&
                    frameDataLength(p) + 16 == frame.size() && crc8_frame_ok(p, 14) &&
                    crc16_frame_ok(p, uint32_t(frame.size())) && port == 6000 &&
                    QHostAddress(ip).isLoopback();
    // Unlike assert, this also stops a release build, and the fuzzer then keeps the input that led
    // here.
    if (!ok)
        std::abort();
}

} // namespace

// libFuzzer calls this once before the first input, so the environment is set before any manager
// is built.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("SKIRMIX_DEVICE_NET", "127.0.0");
    qunsetenv("SKIRMIX_DEVICE_PORT");
    app = new QCoreApplication(*argc, *argv);
    // The log file stays open until the process ends; stderr takes over if the null device can't
    // be opened.
    static FILE *devnull = std::fopen("/dev/null", "w");
    consolelog::setOutput(devnull ? devnull : stderr, 0);
    return 0;
}

// Record, manager and seed are built anew for every input, so nothing in them carries over from
// one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Declared before the manager, which works on it by pointer, so that it is destroyed after it.
    peripheral_status_t rec{};
    PeripheralManager m(nullptr, &rec);
    PeripheralManagerTestAccess(m).setPeriodicTimersEnabled(false);
    QObject::connect(&m, &PeripheralManager::SendDataToPeri, &checkSent);
    FuzzReader in{data, size};
    quint32 seed = 1;
    // A linear congruential generator that starts from 1 for each input, so the draws repeat when
    // the input is run again. The first value is 1103527590; later ones wrap at 32 bits.
    PeripheralManagerTestAccess(m).setRandomSource([&seed] { return seed = seed * 1103515245u + 12345u; });

    // Ends when the input is used up, or after 64 steps to bound the cost: at most 64 * 255 =
    // 16320 ticks.
    for (int steps = 0; in.n && steps < 64; ++steps) {
        // The low three bits choose the kind of step and the top bit adds an extra to some. 0x84
        // gives 4, the clock, and also calls sendNotifyInfo.
        const uint8_t op = in.byte();
        const QString from = QStringLiteral("127.0.0.%1").arg(kOctets[in.byte() % 9]);
        switch (op % 8) {
        case 0: { // raw bytes as a frame
            const size_t len = in.byte();
            m.PackageDecodeSuccessPeri(in.take(len), from);
            break;
        }
        case 1:
        case 2:
        case 3: { // a well-formed frame around fuzzed data
            const uint8_t type = kTypes[in.byte() % 6];
            // Runs from 0 to 3 and so also past the two airports.
            const uint8_t index = in.byte() % 4;
            const uint16_t cmd = kCmds[in.byte() % 7];
            // At most 39 bytes are asked for, so bodies can fall short of, match or exceed the 18
            // bytes of a central report.
            const QByteArray body = in.take(in.byte() % 40);
            const std::vector<uint8_t> f =
                buildLongFrame(cmd, robot_property_t{type, index}, MODULE_TYPE_SERVER, 0, type, index, 0,
                               reinterpret_cast<const uint8_t *>(body.constData()),
                               static_cast<uint16_t>(body.size()));
            QByteArray frame(reinterpret_cast<const char *>(f.data()), static_cast<int>(f.size()));
            if (op & 0x80)
                frame.append(in.take(in.byte() % 8)); // trailing bytes behind the frame
            m.PackageDecodeSuccessPeri(frame, from);
            break;
        }
        case 4: { // the clock
            const int n = in.byte();
            for (int i = 0; i < n; ++i)
                m.onTick();
            if (op & 0x80)
                m.sendNotifyInfo();
            break;
        }
        // The slots are called directly, whether or not their timer runs, so they are also reached
        // in states where the timer would be stopped.
        case 5: { // a phase timer fires
            switch (in.byte() % 16) {
            case 0: m.startMainBuff1(); break;
            case 1: m.startMainBuff2(); break;
            case 2: m.startAllAirPort(); break;
            case 3: m.AirPortAchieved_0(); break;
            case 4: m.AirPortAchieved_1(); break;
            case 5: m.airportHealRobotPerSecond_0(); break;
            case 6: m.airportHealRobotPerSecond_1(); break;
            case 7: m.pillarActived_0(); break;
            case 8: m.pillarActived_3(); break;
            case 9: m.pillarActived_5(); break;
            case 10: m.startPillar(); break;
            case 11: m.startMagazine(); break;
            case 12: m.onAutoAppendBullets(); break;
            case 13: m.shortcutInactive_0(); break;
            case 14: m.pillarActived_1(); break;
            default: m.pillarActived_2(); break;
            }
            break;
        }
        case 6: { // an operation of the main window
            const uint8_t a = in.byte();
            const uint8_t b = in.byte();
            switch (in.byte() % 13) {
            case 0: m.hitBigRune({ROBOT_TYPE_INFANTRY, a}, b % 3); break;
            case 1: m.startGame(); break;
            case 2: m.stopAll(); break;
            case 3: m.resetAll(); break;
            case 4: m.pulseDevices(); break;
            case 5: m.setCountdownStates(); break;
            case 6: m.setAirportsLocked(a & 1); break;
            case 7: m.appendBullets(int(int8_t(a)) * 300, b % 4); break;
            // The second argument runs from -1 to 6, one step beyond the pillars 0 to 5 at both
            // ends.
            case 8: m.onPillarWon(a % 4, int(b % 8) - 1); break;
            case 9: {
                const uint8_t flags[10] = {a, b, a, b, a, b, a, b, a, b};
                m.updateArrowLight(flags);
                break;
            }
            case 10: m.setArrowLight(a); break;
            // An odd b grants INT_MAX, so repeated steps press a running total against the int
            // limit.
            case 11: m.addTeamDefence(a % 4, 1, (b & 1) ? INT_MAX : int(int8_t(b)) * 1000); break;
            default: m.startAirportOccupying(a % 3); break;
            }
            break;
        }
        default: { // configuration, including absurd values
            const uint8_t a = in.byte();
            if (a & 1) {
                PeripheralConfig c;
                c.big_interval = int32_t(int8_t(in.byte())) * 1000;
                c.airport_cooling_time = int8_t(in.byte());
                c.auto_append_count = int32_t(int8_t(in.byte())) * 100000;
                c.airport_occupation_time = (a & 2) ? 0x7FFFFFFF : 10;
                // Grants and cooling times at the int limits.
                c.resource_value = (a & 4) ? INT_MAX : (a & 8) ? INT_MIN : 100;
                // Bit 16 overrides the count read above and bit 32 picks the end: a = 49 gives
                // INT_MAX, a = 17 gives INT_MIN. Bits 64 and 128 do the same for the cooling time.
                if (a & 16)
                    c.auto_append_count = (a & 32) ? INT_MAX : INT_MIN;
                if (a & 64)
                    c.airport_cooling_time = (a & 128) ? INT_MAX : INT_MIN;
                m.setConfig(c);
            } else {
                BigBuffConfig b;
                b.bigbuff1_always_able = a & 2;
                b.bigbuff2_always_able = a & 4;
                b.bigbuff1_effective_time = (a & 8) ? 0x7FFFFFFF : -5;
                b.bigbuff2_restart_time = int8_t(in.byte());
                m.setBigBuffConfig(b);
            }
            // Written straight into the shared record, so the state can change between steps
            // without any operation of the manager.
            rec.game_state = in.byte() % 8;
            break;
        }
        }
    }
    return 0;
}
