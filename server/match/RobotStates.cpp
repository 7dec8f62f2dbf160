/*
 * Keeps one state byte per slot and one landing flag per robot, and turns each report into flags
 * for the caller to act on. Slots index the arrays directly, so callers must pass them in range.
 */
#include "RobotStates.h"

RobotStates::RobotStates()
{
    clear();
}

void RobotStates::clear()
{
    states.fill(ROBOT_STATE_ABSENT);
    landed.fill(0);
}

RobotStates::RobotReport RobotStates::robotReport(int slot, uint8_t gameState, uint16_t hp, bool onIsland)
{
    RobotReport r;
    const auto s = size_t(slot);
    const bool fighting = gameState == GAME_STATE_FIGHTING;
    if (!landed[s] && onIsland) {
        landed[s] = 1;
        r.landed = true;
    }
    if (fighting && states[s] != ROBOT_STATE_KILLED)
        states[s] = ROBOT_STATE_FIGHTING;
    // Read after the step into the fight and before the kill below, so the report that kills a
    // robot still has showOnMap and record set in the fight.
    r.showOnMap = states[s] == ROBOT_STATE_FIGHTING || states[s] == ROBOT_STATE_ABSENT;
    r.record = fighting && states[s] == ROBOT_STATE_FIGHTING;
    const bool inPlay = fighting || gameState == GAME_STATE_VALIDATING;
    if (hp == 0 && inPlay && states[s] == ROBOT_STATE_FIGHTING) {
        states[s] = ROBOT_STATE_KILLED;
        r.killed = true;
    }
    return r;
}

void RobotStates::baseReport(int slot, uint8_t gameState, uint16_t hp)
{
    if (gameState == GAME_STATE_FIGHTING)
        states[size_t(slot)] = hp > 0 ? ROBOT_STATE_FIGHTING : ROBOT_STATE_KILLED;
}

bool RobotStates::robotSilent(int slot, uint8_t gameState)
{
    const auto s = size_t(slot);
    if (gameState != GAME_STATE_FIGHTING || states[s] == ROBOT_STATE_ABSENT)
        return false;
    states[s] = ROBOT_STATE_LOST;
    return true;
}
