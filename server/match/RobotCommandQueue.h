// The per-unit queue of robot commands. Commands to a robot or a base travel
// over an unreliable broadcast, so each unit's commands are numbered 1-250
// (then 1 again), kept in a table of 255 entries per slot, sent at once only
// while the unit has caught up, and resent whenever the unit's status report
// shows that it still expects an earlier one.
//
// The counters (next number, last acknowledgement, resynchronise flag) belong
// to the owner and are passed in by reference; the table is kept here,
// starts zeroed and is never cleared.
#pragma once

#include "RobotProtocol.h"

#include <QVector>

#include <array>
#include <cstdint>

class RobotCommandQueue {
public:
    using Counters = std::array<uint8_t, SLOT_COUNT>;
    static constexpr int ENTRIES = 255;
    // An acknowledgement further than this behind the next number makes the
    // next report's acknowledgement the new next number.
    static constexpr int MAX_DISTANCE = 10;

    RobotCommandQueue(Counters &nextSeq, Counters &echoedSeq, Counters &resync);

    // The number after seq on the ring 1..250 (after 0 and after 250 comes 1).
    static uint8_t following(uint8_t seq);
    // How far ack lies behind next on the ring 1..250 (0 = caught up);
    // -1 when either number is off the ring (0 or above 250) and they differ.
    static int distance(uint8_t next, uint8_t ack);

    struct Queued {
        bool sendNow = false;     // the unit had caught up: send it now
        robot_command_t command;  // the command as stored, numbered
    };
    // Stores the command under the slot's next number (its seq is set to
    // that number) and advances the number. Slots outside 0-11 store nothing
    // and send the command unchanged.
    Queued enqueue(int slot, robot_command_t command);

    struct Reply {
        enum Action {
            Ignored,  // acknowledgement above 250: nothing changes
            None,     // caught up, or waiting for a resynchronisation
            Sync,     // the unit has just started: send `command` (SYNC) directly
            Resend,   // send `command` (the entry the unit expects) again
        };
        Action action = None;
        robot_command_t command;
        // Commands given up by this report: the unit restarted or its number
        // was adopted, and these had not been confirmed.
        QVector<robot_command_t> dropped;
        // The acknowledgement was too far off: the next one is adopted.
        bool resyncRequested = false;
    };
    // Digests the cmd_ack_seq of an accepted status report of the slot.
    Reply acknowledge(int slot, uint16_t ack);

    void requestResync(int slot);
    // Next numbers and acknowledgements of every slot := 0; the table stays.
    void clearCounters();

    // Entry seq of a slot (zero command when out of range).
    robot_command_t entry(int slot, int seq) const;
    // Commands stored but not yet confirmed by the slot's unit.
    int outstanding(int slot) const;

private:
    // Ends every unconfirmed command of the slot and returns those not
    // carried out: all of them, or, when keepFrom is one of them, keepFrom
    // and the ones after it.
    QVector<robot_command_t> giveUp(int slot, uint8_t keepFrom, bool keepFromValid);

    Counters &next;
    Counters &echoed;
    Counters &resyncFlags;
    // Oldest unconfirmed command and the number of unconfirmed commands per slot.
    std::array<uint8_t, SLOT_COUNT> oldestSeq{};
    std::array<int, SLOT_COUNT> pending{};
    std::array<std::array<robot_command_t, ENTRIES>, SLOT_COUNT> table{};
};
