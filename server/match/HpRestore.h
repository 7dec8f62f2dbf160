// The reconnect restore of HP. A robot or base that drops off the radio
// during the fight usually restarts with its full HP; when it comes back
// within 11-15 silent seconds its HP is set again to what it had, less what
// it lost while away. Only an HP remembered during this match is restored:
// a unit returning after the match data were cleared keeps its HP. A set is
// confirmed by a later report whose HP is at most the value sent, and sent
// again while the reports stay higher.
//
// The remembered HP and the pending flags belong to the owner and are passed
// in by reference; the value sent and the "remembered in this match" flags are
// kept here and cleared with the match data (clearMatch).
#pragma once

#include "GameStatus.h" // HP_OFFLINE, SLOT_COUNT

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>

class HpRestore {
public:
    // Windows of silence, in whole seconds counted before the returning report.
    enum class Silence {
        Short,   // 0-10: nothing
        Restore, // 11-15: the HP is set again
        Long,    // 16 or more: a robot is killed, a base only logged
    };
    static Silence silenceOf(uint32_t seconds);

    // remembered - (maxHp - reported), 0 when negative; a maximum below 1
    // counts as 1. A larger result saturates at 0xFFFE: 0xFFFF is the
    // offline mark, which the judge, the reports and the database rows read
    // as "offline", and 16 bits cannot carry more.
    static uint16_t restoredHp(uint32_t remembered, int maxHp, uint16_t reported);

    HpRestore(std::array<uint32_t, SLOT_COUNT> &remembered, std::array<uint8_t, SLOT_COUNT> &pending);

    // The silence of each unit for the windows, on the monotonic clock
    // (steadyMilliseconds unless a test sets its own): the unit of the slot
    // was heard now (an accepted report), or has been silent for seconds as
    // of now (the start-up value); silentSeconds is the whole seconds since.
    // A new clock keeps the silence each unit has so far.
    // The heartbeat counts of the window are not these: they stay what the
    // offline display and the judging count.
    void setClock(std::function<qint64()> clock);
    void heard(int slot);
    void setSilent(int slot, uint32_t seconds);
    uint32_t silentSeconds(int slot) const;

    // An accepted status report of the slot's unit in this match.
    void noteReport(int slot);
    // The unit of the slot is marked offline with this HP. It is remembered
    // only when the unit reported in this match (before that the HP is not
    // one of this match) and is not the offline mark 0xFFFF.
    void remember(int slot, uint16_t hp);
    // An HP was remembered for the slot during this match.
    bool hasRemembered(int slot) const;

    struct Step {
        bool restore = false;     // back within the window: send newHp
        bool longSilence = false; // silent 16 s or more
        bool confirmed = false;   // a set sent by an earlier report is confirmed
        bool resend = false;      // the set has not been taken: send newHp again
        uint16_t newHp = 0;
        uint32_t remembered = 0;  // the remembered HP the step worked from
        int32_t loss = 0;         // confirmed: remembered - reported, never below 0
    };
    // One accepted status report of the slot in the fight.
    Step onReport(int slot, uint32_t silentSeconds, uint16_t reportedHp, int maxHp);

    // Forgets the values sent, which units reported and which HP were
    // remembered in this match.
    void clearMatch();

private:
    std::array<uint32_t, SLOT_COUNT> &remembered;
    std::array<uint8_t, SLOT_COUNT> &pending;
    std::array<uint16_t, SLOT_COUNT> sent{};
    std::array<uint8_t, SLOT_COUNT> reportedInMatch{};
    std::array<uint8_t, SLOT_COUNT> rememberedInMatch{};
    // The clock's milliseconds (steadyMilliseconds when none is set).
    qint64 now() const;

    std::function<qint64()> clock;
    std::array<qint64, SLOT_COUNT> lastHeard{};
};
