// One robot of the end-to-end match: its radio bridge, the real `linkrelay
// sta` sending to the server at 127.0.0.1:<server port> and hearing the
// radio at 127.0.0.1:<radio port>, and a stand-in for
// the robot's main controller on the other end of the bridge's serial line
// (a pseudo-terminal). Like a robot, the controller reports its status ten
// times a second with the command number it expects, carries out the commands
// addressed to it in turn (a kill takes its HP to 0, a reset restores it),
// and watches the field status the server broadcasts:
//   --hunter  hits the red big rune while it is available, firing one shot;
//   --target  is hit once for 300 HP while the red big rune is active.
// Every step goes to standard output as one line starting with "robot <id>:".
// SIGTERM or SIGINT ends it (and its bridge).
//
// Usage: e2e_robot_controller <type> <id> <uid hex> <max hp> <radio port> <server port> [--hunter|--target]
#include "linkrelay_process.h"

#include "PeripheralStatus.h"
#include "RobotCommandQueue.h"
#include "RobotProtocol.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

volatile sig_atomic_t gStop = 0;

void onStopSignal(int)
{
    gStop = 1;
}

template <typename Record>
Bytes bytesOf(const Record &r)
{
    Bytes out(Record::WIRE_SIZE);
    r.toBytes(out.data());
    return out;
}

const char *opName(uint16_t code)
{
    switch (code) {
    case ROBOT_OP_SYNC:
        return "sync";
    case ROBOT_OP_KILL:
        return "kill";
    case ROBOT_OP_RESET:
        return "reset";
    case ROBOT_OP_REBOOT:
        return "reboot";
    default:
        return "other";
    }
}

class Robot {
public:
    Robot(robot_property_t self, uint32_t uid, uint16_t maxHp, bool hunter, bool target)
        : self(self), uid(uid), maxHp(maxHp), hp(maxHp), hunter(hunter), target(target)
    {
    }

    void say(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        std::printf("robot %d: ", self.robot_id);
        va_list args;
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
        std::printf("\n");
        std::fflush(stdout);
    }

    void handle(const Bytes &frame)
    {
        const CommonHeader h = CommonHeader::read(frame.data());
        const Bytes data = frameData(frame);
        if (h.cmd_id == ROBOT_CMD_FIELD_STATUS && data.size() >= size_t(peripheral_status_t::WIRE_SIZE)) {
            onFieldStatus(peripheral_status_t::fromBytes(data.data()));
            return;
        }
        const bool forMe = h.robot.robot_id == self.robot_id &&
                           (h.robot.robot_type == self.robot_type || h.robot.robot_type == ROBOT_TYPE_ANY);
        if (!forMe)
            return;
        if (h.cmd_id == ROBOT_CMD_CONTROL && data.size() >= size_t(robot_command_t::WIRE_SIZE))
            onCommand(robot_command_t::fromBytes(data.data()));
        else if (h.cmd_id == ROBOT_CMD_SET_HP && data.size() >= size_t(ROBOT_SET_HP_SIZE)) {
            hp = uint16_t(data[0] | (data[1] << 8));
            say("HP set to %d", hp);
        }
    }

    Bytes statusFrame()
    {
        robot_status_t st;
        st.hp = hp;
        st.voltage = 24.0f;
        st.current = 1.5f;
        st.rssi = 60;
        st.uid = uid;
        st.gps.x = 2.0f + self.robot_id;
        st.gps.y = 3.0f;
        st.cmd_ack_seq = expects;
        return frame(ROBOT_CMD_STATUS, bytesOf(st));
    }

    // What to send besides the status, once per status period.
    std::vector<Bytes> actions()
    {
        std::vector<Bytes> out;
        // A robot keeps hitting the rune until it is activated.
        if (hunter && hp > 0 && (runeState == RUNE_STATUS_AVAILABLE || runeState == RUNE_STATUS_BEING_HIT)) {
            rune_report_t rune;
            rune.rune_type = RUNE_TYPE_BIG;
            rune.location = 0;
            out.push_back(frame(ROBOT_CMD_RUNE, bytesOf(rune)));
            if (!fired) {
                weapon_fire_t shot;
                shot.bullets_type = SHOOT_MODE_NORMAL;
                shot.speed = 18.5f;
                shot.frequence = 8.0f;
                out.push_back(frame(ROBOT_CMD_WEAPON_FIRE, bytesOf(shot)));
                fired = true;
                say("fires a shot and hits the big rune");
            }
        }
        if (target && !wasHit && hp > 300 && runeState == RUNE_STATUS_ACTIVE) {
            hp_change_t change;
            change.setEvent(HP_REASON_ATTACKED, 1);
            change.data = 300;
            change.uid = uid;
            hp = uint16_t(hp - 300);
            wasHit = true;
            out.push_back(frame(ROBOT_CMD_HP_CHANGE, bytesOf(change)));
            say("hit for 300 while the big rune is active, HP %d", hp);
        }
        return out;
    }

    int commandsCarriedOut = 0;

private:
    Bytes frame(uint16_t cmd, const Bytes &data)
    {
        return makeFrame(cmd, self.robot_type, self.robot_id, MODULE_TYPE_SERVER, 0, data, MODULE_TYPE_MAIN_CONTROL,
                         self.robot_id, ++seq);
    }

    void onCommand(const robot_command_t &c)
    {
        if (c.code == ROBOT_OP_SYNC) {
            if (expects != 1)
                say("command sync: expecting command 1");
            expects = 1;
            return;
        }
        if (c.seq != expects)
            return; // sent again while the report was on its way, or not this robot's turn yet
        expects = RobotCommandQueue::following(uint8_t(c.seq));
        ++commandsCarriedOut;
        if (c.code == ROBOT_OP_KILL)
            hp = 0;
        else if (c.code == ROBOT_OP_RESET)
            hp = maxHp;
        say("command %s %d/%d/%d carried out, HP %d", opName(c.code), c.code, c.value, c.seq, hp);
    }

    void onFieldStatus(const peripheral_status_t &field)
    {
        const uint8_t state = runeStatusOf(field.big_rune[0].status_owner);
        const uint8_t owner = runeOwnerOf(field.big_rune[0].status_owner);
        if (state != runeState || owner != runeOwner)
            say("field status: red big rune state %d, owner %d", state, owner);
        runeState = state;
        runeOwner = owner;
    }

    const robot_property_t self;
    const uint32_t uid;
    const uint16_t maxHp;
    uint16_t hp;
    const bool hunter;
    const bool target;
    uint8_t expects = 0;
    uint16_t seq = 0;
    uint8_t runeState = RUNE_STATUS_OFF;
    uint8_t runeOwner = 0;
    bool fired = false;
    bool wasHit = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s <type> <id> <uid hex> <max hp> <radio port> <server port> [--hunter|--target]\n",
                     argv[0]);
        return 2;
    }
    const robot_property_t self{uint8_t(std::atoi(argv[1])), uint8_t(std::atoi(argv[2]))};
    const uint32_t uid = uint32_t(std::strtoul(argv[3], nullptr, 16));
    const auto maxHp = uint16_t(std::atoi(argv[4]));
    const std::string radioPort = argv[5];
    const std::string serverPort = argv[6];
    const std::string role = argc > 7 ? argv[7] : "";
    Robot robot(self, uid, maxHp, role == "--hunter", role == "--target");

    struct sigaction sa {};
    sa.sa_handler = onStopSignal; // no SA_RESTART: a signal cuts the wait short
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    // The sandbox points the bridge's files and tools at a directory of its
    // own; its addresses are the match's.
    Sandbox &box = Sandbox::instance();
    // A start script the bridge has already edited: no first-start reboot.
    box.writeFile(box.rcs, "#!/bin/sh\nlinkrelay sta & #firstChangeflag\n", 0755);
    Pty pty;
    LinkrelayProcess bridge({"sta"}, {"LINKRELAY_TTY=" + pty.slavePath, "LINKRELAY_BROADCAST=127.0.0.1:" + radioPort,
                                      "LINKRELAY_SERVER=127.0.0.1:" + serverPort});
    if (!bridge.waitForOutput("register update cmd handler in client mode.\n", 10000)) {
        robot.say("the bridge did not start: %s", bridge.output().c_str());
        return 1;
    }
    robot.say("bridge running on %s", pty.slavePath.c_str());

    constexpr uint16_t kBridgeHeartbeat = 0x1500;
    constexpr auto kPeriod = std::chrono::milliseconds(100);
    auto nextReport = Clock::now();
    long framesFromServer = 0;
    while (!gStop) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextReport - Clock::now()).count();
        for (const Bytes &f : pty.readFrames(64, int(std::max<long>(1, left)), kBridgeHeartbeat)) {
            ++framesFromServer;
            robot.handle(f);
        }
        if (Clock::now() < nextReport)
            continue;
        nextReport += kPeriod;
        pty.writeAll(robot.statusFrame());
        for (const Bytes &f : robot.actions())
            pty.writeAll(f);
    }
    robot.say("stopped: %ld frames from the server, %d commands carried out", framesFromServer,
              robot.commandsCarriedOut);
    if (bridge.waitExit(20) != -1000)
        robot.say("the bridge had ended: %s", bridge.output().c_str());
    return 0;
}
