/*
 * Keeps capped loss counters per cause and turns them into chart percentages. The -1 that
 * hpLossColumn gives for an uncounted reason may go straight to addHpLoss, which ignores it;
 * hpLossShares then reads the filled row.
 */
#include "HpLoss.h"

#include <algorithm>
#include <limits>

int hpLossColumn(uint8_t reason)
{
    if (reason <= 4)
        return reason;
    if (reason == 6)
        return 5;
    return -1;
}

void addHpLoss(HpLossRow &row, int column, int64_t amount)
{
    if (column < 0 || column >= HP_LOSS_CAUSES || amount <= 0)
        return;
    constexpr int64_t cap = std::numeric_limits<int32_t>::max();
    // Added in 64 bits, so a nearly full cell stops at 2147483647 instead of wrapping.
    const int64_t sum = std::min<int64_t>(int64_t(row[size_t(column)]), cap) + amount;
    row[size_t(column)] = uint32_t(std::min(sum, cap));
}

int64_t hpLossTotal(const HpLossRow &row)
{
    int64_t total = 0;
    for (int c = 0; c < HP_LOSS_CAUSES; ++c)
        total += std::min<int64_t>(row[size_t(c)], std::numeric_limits<int32_t>::max());
    return total;
}

HpLossShares hpLossShares(const HpLossRow &row, int maxHp)
{
    HpLossShares out;
    const int64_t max = std::max(maxHp, 1);
    const int64_t total = hpLossTotal(row);
    // With maximum 200, 50 attacked and 30 punish, the base is 200: shares 25 and 15, rest 60, so
    // punish ends at 75.
    const double base = double(total >= max ? total : max);
    for (int c = 0; c < HP_LOSS_CAUSES; ++c) {
        const double cell = double(std::min<int64_t>(row[size_t(c)], std::numeric_limits<int32_t>::max()));
        out.share[size_t(c)] = float(cell * 1.0 / base * 100);
    }
    if (total < max)
        out.rest = float(double(max - total) * 1.0 / double(max) * 100);
    out.share[5] += out.rest;
    return out;
}
