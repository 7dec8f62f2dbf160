// HP lost per slot and cause during the fight, and the shares of the HP-loss
// chart that replaces a killed robot's panel. Causes (columns): 0 attacked,
// 1 over speed, 2 over clock, 3 power overflow, 4 module offline, 5 punish;
// columns 6 and 7 stay 0. Only non-negative amounts enter the table and each
// cell stays within signed 32 bits, so it reads the same signed or unsigned.
#pragma once

#include <array>
#include <cstdint>

using HpLossRow = std::array<uint32_t, 8>;
constexpr int HP_LOSS_CAUSES = 6;

// Column of an HP-change reason: reasons 0-4 their own column, 6 (punish)
// column 5, any other reason -1 (not counted).
int hpLossColumn(uint8_t reason);

// Adds amount to the column; a negative amount or a column outside 0-5 adds
// nothing, and the cell saturates at the largest signed 32-bit value.
void addHpLoss(HpLossRow &row, int column, int64_t amount);

// Sum of the six cause columns.
int64_t hpLossTotal(const HpLossRow &row);

// The chart of a killed robot. With a total of at least the maximum HP each
// cause's share is relative to the total; otherwise relative to the maximum,
// and the HP that no report explains (maximum - total) is added to the punish
// share. A maximum below 1 counts as 1; every share is a number from 0 to 100.
struct HpLossShares {
    std::array<float, HP_LOSS_CAUSES> share{}; // share[5] already holds the rest
    float rest = 0.0f;                         // the unexplained part alone
};
HpLossShares hpLossShares(const HpLossRow &row, int maxHp);
