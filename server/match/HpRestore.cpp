/*
 * Decides whether a returning unit gets its earlier HP back and follows each set until a report
 * confirms it. noteReport must come before remember, which stores the HP that onReport later works
 * from. The silence is kept apart from this: onReport takes it as an argument, so a caller using
 * silentSeconds must read it before heard resets it to zero.
 */
#include "HpRestore.h"

#include "SteadyClock.h"

#include <algorithm>

namespace {

bool validSlot(int slot) { return slot >= 0 && slot < SLOT_COUNT; }

} // namespace

HpRestore::Silence HpRestore::silenceOf(uint32_t seconds)
{
    if (seconds > 15)
        return Silence::Long;
    if (seconds > 10)
        return Silence::Restore;
    return Silence::Short;
}

uint16_t HpRestore::restoredHp(uint32_t remembered, int maxHp, uint16_t reported)
{
    const int64_t max = std::max(maxHp, 1);
    // With 120 remembered and maximum 200, a report of 200 gives 120 and a report of 190 gives
    // 110.
    const int64_t value = int64_t(remembered) - (max - int64_t(reported));
    return uint16_t(std::clamp<int64_t>(value, 0, HP_OFFLINE - 1));
}

HpRestore::HpRestore(std::array<uint32_t, SLOT_COUNT> &remembered, std::array<uint8_t, SLOT_COUNT> &pending)
    : remembered(remembered)
    , pending(pending)
{
}

qint64 HpRestore::now() const
{
    return clock ? clock() : steadyMilliseconds();
}

void HpRestore::setClock(std::function<qint64()> clock_)
{
    // Each unit keeps the silence it has so far on the new clock.
    const qint64 before = now();
    clock = std::move(clock_);
    const qint64 after = now();
    // Heard at 4000, old clock 10000, new clock 500: the stamp becomes -5500 and the silence stays
    // 6000 ms.
    for (qint64 &at : lastHeard)
        at += after - before;
}

void HpRestore::heard(int slot)
{
    setSilent(slot, 0);
}

void HpRestore::setSilent(int slot, uint32_t seconds)
{
    if (validSlot(slot))
        lastHeard[size_t(slot)] = now() - qint64(seconds) * 1000;
}

uint32_t HpRestore::silentSeconds(int slot) const
{
    if (!validSlot(slot))
        return 0;
    const qint64 ms = now() - lastHeard[size_t(slot)];
    // Part seconds are dropped, so 10999 ms is still Short and 11000 ms is the first Restore.
    return uint32_t(std::clamp<qint64>(ms / 1000, 0, UINT32_MAX));
}

void HpRestore::noteReport(int slot)
{
    if (validSlot(slot))
        reportedInMatch[size_t(slot)] = 1;
}

void HpRestore::remember(int slot, uint16_t hp)
{
    if (!validSlot(slot) || hp == HP_OFFLINE || !reportedInMatch[size_t(slot)])
        return;
    remembered[size_t(slot)] = hp;
    rememberedInMatch[size_t(slot)] = 1;
}

bool HpRestore::hasRemembered(int slot) const
{
    return validSlot(slot) && rememberedInMatch[size_t(slot)] != 0;
}

HpRestore::Step HpRestore::onReport(int slot, uint32_t silentSeconds, uint16_t reportedHp, int maxHp)
{
    Step step;
    if (!validSlot(slot))
        return step;
    const auto s = size_t(slot);
    step.remembered = remembered[s];

    // Keeps the report that triggers a set from also confirming or resending it below; only a
    // later report can show its effect.
    bool sentNow = false;
    switch (silenceOf(silentSeconds)) {
    case Silence::Restore:
        if (rememberedInMatch[s]) {
            step.restore = true;
            step.newHp = restoredHp(remembered[s], maxHp, reportedHp);
            sent[s] = step.newHp;
            pending[s] = 1;
            sentNow = true;
        }
        break;
    case Silence::Long:
        // Starts no restore, but a set still pending from before is handled below.
        step.longSilence = true;
        break;
    case Silence::Short:
        break;
    }

    if (pending[s] && !sentNow) {
        if (reportedHp <= sent[s]) {
            step.confirmed = true;
            // Measured from the remembered HP, not the value sent: 150 remembered and 140 reported
            // is a loss of 10.
            step.loss = int32_t(std::max<int64_t>(0, int64_t(remembered[s]) - int64_t(reportedHp)));
            pending[s] = 0;
        } else {
            step.resend = true;
            // Recomputed from this report, so damage taken since the last set is not given back.
            step.newHp = restoredHp(remembered[s], maxHp, reportedHp);
            sent[s] = step.newHp;
        }
    }
    return step;
}

void HpRestore::clearMatch()
{
    // The owner's arrays are untouched. A pending flag left at 1 would be compared with a sent
    // value of 0, so the owner has to clear its flags as well.
    sent.fill(0);
    reportedInMatch.fill(0);
    rememberedInMatch.fill(0);
}
