// Judging of a match in the fight: a team whose robots are all down loses, a
// destroyed base loses, a base offline too long loses, and at time up the
// remaining HP decides, each rule as the judge table enables it. The judge
// reads what the window's HP bars show (HpBar keeps a progress bar's rules)
// and answers with a verdict; the window carries it out. Referee decisions
// count only while the match is still in the fight when they are made, so a
// decision confirmed in a box that stayed open while the match ended is void.
#pragma once

#include "GameStatus.h"

#include <QVector>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>

// The value rules of a progress bar: a value outside the range is ignored
// (unless the range is 0-0), a range that leaves the value outside resets it
// to minimum - 1, and a fresh bar holds -1 in the range 0-100.
struct HpBar {
    int minimum = 0;
    int maximum = 100;
    int value = -1;

    void setRange(int min, int max);
    void setValue(int v);
    // The HP the bar shows: a reset bar (value below the minimum) shows none.
    int shown() const { return value < 0 ? 0 : value; }
};

struct JudgeInputs {
    uint8_t gameState = GAME_STATE_READY;
    bool baseCheck = true;                          // the match has bases
    std::array<uint8_t, WIN_CONDITION_COUNT> conditions{}; // 1 = the condition applies
    bool baseOfflineRule = false;                   // a base offline too long loses
    uint32_t baseOfflineLimit = 0;                  // L, seconds
    std::array<uint32_t, 2> baseOfflineSeconds{};   // red, blue heartbeats since the last report
    std::array<HpBar, 10> robotBars;                // robots 1-10
    std::array<uint16_t, 10> robotHp{};             // HP of the status record; 0xFFFF absent
    std::array<HpBar, 2> baseBars;                  // red, blue
    uint16_t remainTime = 0;                        // R
};

struct JudgeVerdict {
    enum NoticeKind {
        BaseOffline,       // "<side> base offline for <seconds>", operator and clients
        BothBasesTooLong,  // both bases offline too long (operator)
        BaseTooLong,       // one base offline too long (operator)
    };
    struct Notice {
        NoticeKind kind;
        int side;          // 1 red, 2 blue (0 for both)
        uint32_t seconds;
    };

    bool decided = false;
    uint8_t winner = WINNER_NONE;
    uint8_t reason = WIN_REASON_NONE;
    // Base HP (record) := 0 for red [0] and blue [1]; the bar is in `bases`.
    std::array<bool, 2> clearBaseHp{};
    // The base bars after judging (a base offline too long drops to 0).
    std::array<HpBar, 2> bases;
    QVector<Notice> notices;

    uint8_t result() const { return uint8_t((winner << 4) | (reason & 0x0F)); }
};

class Judge {
public:
    using Clock = std::function<qint64()>; // monotonic milliseconds
    static constexpr qint64 NOTICE_INTERVAL_MS = 1000;
    // A base counts as silent from this many heartbeats on.
    static constexpr uint32_t BASE_SILENT = 5;

    explicit Judge(Clock clock = Clock());
    void setClock(Clock clock);

    // The judgement of one moment; decides nothing outside the fight.
    JudgeVerdict judge(const JudgeInputs &in);

    // Referee decisions, given the match state at the moment they take effect.
    // A win of side 1 or 2 and the draw of "kill all" count only in the
    // fight; a pillar win counts only in the fight and only for side 1 or 2.
    static JudgeVerdict refereeWin(uint8_t gameState, int side);
    static JudgeVerdict killAllDraw(uint8_t gameState);
    static JudgeVerdict pillarWin(uint8_t gameState, int side);

    // Team robot HP and alive count over robots 1-5 (side 1) or 6-10 (side
    // 2), skipping robots whose status HP is 0xFFFF.
    static int teamRobotHp(const JudgeInputs &in, int side);
    static int aliveCount(const JudgeInputs &in, int side);

private:
    qint64 now() const;
    void baseNotices(JudgeVerdict &v, const JudgeInputs &in);

    Clock clock;
    std::array<qint64, 2> noticeAt{};
    std::array<bool, 2> noticeClockStarted{};
};
