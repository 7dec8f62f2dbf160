/*
 * Turns a snapshot of the match into a verdict: undecided, or a winner with a reason, plus notices
 * and base changes for the caller to apply. judge tries the conditions in a fixed order and stops
 * at the first that decides, so the order is part of the rules. Between calls it keeps only the
 * clock and the time stamps of the offline notices. The referee and pillar verdicts skip the
 * conditions and need only a running fight.
 */
#include "Judge.h"

#include "SteadyClock.h"

#include <climits>

void HpBar::setRange(int min, int max)
{
    if (min == minimum && max == maximum)
        return;
    minimum = min;
    // A reversed range collapses to the single value min.
    maximum = max < min ? min : max;
    // A value that no longer fits becomes minimum - 1, the mark for "no value": going from 0-200
    // to 0-100 with value 150 gives -1. The 64-bit comparison and the INT_MIN case avoid overflow
    // in that subtraction.
    if (qint64(value) < qint64(minimum) - 1 || value > maximum)
        value = minimum == INT_MIN ? INT_MIN : minimum - 1;
}

void HpBar::setValue(int v)
{
    // A value out of range is ignored, not clamped: 250 on a 0-200 bar leaves the old value. The
    // range 0-0 accepts any value.
    if ((v > maximum || v < minimum) && (maximum != 0 || minimum != 0))
        return;
    value = v;
}

Judge::Judge(Clock c)
    : clock(std::move(c))
{
}

void Judge::setClock(Clock c)
{
    clock = std::move(c);
}

qint64 Judge::now() const
{
    return clock ? clock() : steadyMilliseconds();
}

namespace {

void decide(JudgeVerdict &v, uint8_t winner, uint8_t reason)
{
    v.decided = true;
    v.winner = winner;
    v.reason = reason;
}

// The winner of a comparison of red and blue values with the given reason.
void compare(JudgeVerdict &v, qint64 red, qint64 blue, uint8_t reason)
{
    decide(v, red > blue ? WINNER_RED : (red < blue ? WINNER_BLUE : WINNER_DRAW), reason);
}

// Condition 1: a team without a living robot loses; both without: a draw.
bool allKilled(JudgeVerdict &v, int redAlive, int blueAlive)
{
    if (redAlive == 0 && blueAlive != 0)
        decide(v, WINNER_BLUE, WIN_REASON_ALL_KILLED);
    else if (redAlive != 0 && blueAlive == 0)
        decide(v, WINNER_RED, WIN_REASON_ALL_KILLED);
    else if (redAlive == 0 && blueAlive == 0)
        decide(v, WINNER_DRAW, WIN_REASON_ALL_KILLED);
    return v.decided;
}

} // namespace

int Judge::teamRobotHp(const JudgeInputs &in, int side)
{
    int sum = 0;
    // Side 1 is slots 0-4; any other side is read as slots 5-9.
    const int first = side == 1 ? 0 : 5;
    for (int i = first; i < first + 5; ++i) {
        if (in.robotHp[size_t(i)] != HP_OFFLINE)
            sum += in.robotBars[size_t(i)].shown();
    }
    return sum;
}

int Judge::aliveCount(const JudgeInputs &in, int side)
{
    int alive = 0;
    const int first = side == 1 ? 0 : 5;
    for (int i = first; i < first + 5; ++i) {
        // Needs a value above 0, so a bar holding the "no value" mark of -1 does not count as
        // alive.
        if (in.robotHp[size_t(i)] != HP_OFFLINE && in.robotBars[size_t(i)].value > 0)
            ++alive;
    }
    return alive;
}

void Judge::baseNotices(JudgeVerdict &v, const JudgeInputs &in)
{
    for (int b = 0; b < 2; ++b) {
        const uint32_t silent = in.baseOfflineSeconds[size_t(b)];
        if (silent <= BASE_SILENT)
            continue;
        const qint64 t = now();
        // The first sight of a silent base only starts its clock; a notice follows once more than
        // NOTICE_INTERVAL_MS has passed. The stamp outlasts a return of the base, so a later
        // silence can be reported on its first call.
        if (!noticeClockStarted[size_t(b)]) {
            noticeClockStarted[size_t(b)] = true;
            noticeAt[size_t(b)] = t;
        } else if (t - noticeAt[size_t(b)] > NOTICE_INTERVAL_MS) {
            v.notices << JudgeVerdict::Notice{JudgeVerdict::BaseOffline, b + 1, silent};
            noticeAt[size_t(b)] = t;
        }
    }
}

JudgeVerdict Judge::judge(const JudgeInputs &in)
{
    JudgeVerdict v;
    // Copied before any return, so the bars are filled in an undecided verdict too; later changes
    // touch only this copy.
    v.bases = in.baseBars;
    if (in.gameState != GAME_STATE_FIGHTING)
        return v;
    const auto on = [&in](int condition) { return in.conditions[size_t(condition)] != 0; };
    const int redHp = teamRobotHp(in, 1);
    const int blueHp = teamRobotHp(in, 2);
    const int redAlive = aliveCount(in, 1);
    const int blueAlive = aliveCount(in, 2);

    // Without the base check only two conditions count; the others are ignored even when switched
    // on.
    if (!in.baseCheck) {
        if (on(WIN_CONDITION_ALL_KILLED) && allKilled(v, redAlive, blueAlive))
            return v;
        if (in.remainTime == 0 && on(WIN_CONDITION_TIMEOUT_ROBOT_HP))
            compare(v, redHp, blueHp, WIN_REASON_TIMEOUT_ALL_HP);
        return v;
    }

    const int A = in.baseBars[0].shown();
    const int B = in.baseBars[1].shown();
    if (on(WIN_CONDITION_ALL_KILLED) && allKilled(v, redAlive, blueAlive))
        return v;

    if (on(WIN_CONDITION_BASE_DESTROYED)) {
        const uint32_t red = in.baseOfflineSeconds[0];
        const uint32_t blue = in.baseOfflineSeconds[1];
        // An HP of 0 counts as destroyed only while both bases are being heard. Both at 0 decides
        // nothing here and falls through to the time-up rules.
        if (red < BASE_SILENT && blue < BASE_SILENT) {
            if (B == 0 && A != 0)
                decide(v, WINNER_RED, WIN_REASON_BASE_DESTROYED);
            else if (A == 0 && B != 0)
                decide(v, WINNER_BLUE, WIN_REASON_BASE_DESTROYED);
            if (v.decided)
                return v;
        } else if (in.baseOfflineRule) {
            // Added in 64 bits so that a large limit cannot wrap to a small one.
            const quint64 limit = quint64(in.baseOfflineLimit) + BASE_SILENT;
            // Must precede the single-base tests: with equal silence past the limit, the red test
            // would otherwise hand blue the win.
            if (red == blue && red > limit) {
                decide(v, WINNER_DRAW, WIN_REASON_BASE_OFFLINE);
                v.clearBaseHp = {true, true};
                v.notices << JudgeVerdict::Notice{JudgeVerdict::BothBasesTooLong, 0, red};
                return v;
            }
            baseNotices(v, in);
            if (red > limit) {
                v.bases[0].setValue(0);
                decide(v, WINNER_BLUE, WIN_REASON_BASE_OFFLINE);
                v.notices << JudgeVerdict::Notice{JudgeVerdict::BaseTooLong, 1, red};
                v.clearBaseHp[0] = true;
                return v;
            }
            if (blue > limit) {
                v.bases[1].setValue(0);
                decide(v, WINNER_RED, WIN_REASON_BASE_OFFLINE);
                v.notices << JudgeVerdict::Notice{JudgeVerdict::BaseTooLong, 2, blue};
                v.clearBaseHp[1] = true;
                return v;
            }
        }
    }

    // Everything below needs the match clock at 0.
    if (in.remainTime != 0)
        return v;
    // Only the first enabled condition of this chain is used; with none enabled, the verdict stays
    // undecided at time up.
    if (on(WIN_CONDITION_TIMEOUT_BASE_AND_ROBOT_HP)) {
        compare(v, qint64(A) + redHp, qint64(B) + blueHp, WIN_REASON_TIMEOUT_ALL_HP);
    } else if (on(WIN_CONDITION_TIMEOUT_ROBOT_HP)) {
        compare(v, redHp, blueHp, WIN_REASON_TIMEOUT_ALL_HP);
    } else if (on(WIN_CONDITION_TIMEOUT_BASE_HP)) {
        // Equal bases are settled by robot HP, and the reason changes with it.
        if (A != B)
            compare(v, A, B, WIN_REASON_TIMEOUT_BASE_HP);
        else
            compare(v, redHp, blueHp, WIN_REASON_TIMEOUT_ALL_HP);
    }
    return v;
}

namespace {

// A win of side 1 or 2 with the reason, decided only in the fight.
JudgeVerdict winInFight(uint8_t gameState, int side, uint8_t reason)
{
    // Unlike judge, this leaves the bars of the verdict at their defaults. The side doubles as the
    // winner value, since WINNER_RED is 1 and WINNER_BLUE is 2; any other side stays undecided.
    JudgeVerdict v;
    if (gameState == GAME_STATE_FIGHTING && (side == 1 || side == 2))
        decide(v, uint8_t(side), reason);
    return v;
}

} // namespace

JudgeVerdict Judge::refereeWin(uint8_t gameState, int side)
{
    return winInFight(gameState, side, WIN_REASON_ARTIFICIAL);
}

JudgeVerdict Judge::killAllDraw(uint8_t gameState)
{
    JudgeVerdict v;
    if (gameState == GAME_STATE_FIGHTING)
        decide(v, WINNER_DRAW, WIN_REASON_ARTIFICIAL);
    return v;
}

JudgeVerdict Judge::pillarWin(uint8_t gameState, int side)
{
    // The state of the pillars is not checked here; the caller must have established the win.
    return winInFight(gameState, side, WIN_REASON_PILLAR);
}
