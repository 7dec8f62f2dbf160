// The five win conditions of the judge table: their names, the row sets the
// server writes in full, the rule that refuses a combination and the forms a
// stored row may take. Names translate in the main window's context.
#pragma once

#include "GameStatus.h" // win_condition_t, WIN_CONDITION_COUNT

#include <QString>

#include <array>
#include <cstdint>

namespace winconditions {

// Item flags of a usable first-column cell: selectable (1), user-checkable
// (16) and enabled (32). A base condition has 0 while bases are off.
constexpr uint8_t USABLE_ROW_FLAGS = 49;

// Check states of the conditions, indexed by win_condition_t.
using Checks = std::array<bool, WIN_CONDITION_COUNT>;

// "基地被摧毁" ... "比赛时间到，基地血量" for ids 0-4; empty for another id.
QString name(int id);

// The conditions that only make sense with bases: 0, 2 and 4.
bool isBaseCondition(int id);

// The table is refused when conditions 2, 3 and 4 are all checked, or when
// none of the five is checked; every other combination is accepted.
bool accepted(const Checks &checked);

// Checked conditions of the rows the start-up load uses when nothing is
// stored (0 and 2), and of the default game model (2 and 4).
Checks loadDefaults();
Checks defaultModel();

// Ids of the five rows, top to bottom.
using Ids = std::array<int, WIN_CONDITION_COUNT>;
// The rows carry every condition exactly once.
bool eachOnce(const Ids &ids);

// A stored id, or -1 when it names no condition.
int storedId(int value);
// Only the flags a row may carry survive from a stored value.
uint8_t storedFlags(int value);

} // namespace winconditions
