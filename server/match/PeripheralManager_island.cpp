// The field-device manager's resource island: pillar pairs, their capture
// by card, pillars won, team defence, and the shortcuts.
#include "PeripheralManager.h"

#include "GameStatus.h"
#include "PeripheralHelpers.h"
#include "RobotProtocol.h"

#include <QTimer>

using periph::msOfSeconds;
using periph::saturatingIncrement;
using periph::addWrapping16;

// Opens the island's pillars in pairs k and k + 3, turns card reports into captures and rewards,
// and opens and closes the two shortcuts. A pair becomes available, a card held for the capture
// time wins each pillar, and a fully won pair schedules the next opening. Reports and timers meet
// in the shared record: the report handler starts and stops the capture timers, and their slots
// read the latest card to find the winner. Shortcuts open on a report during a fight and close
// after a lasting absence of their cards.
void PeripheralManager::startPillar()
{
    pillarStartTimer->stop();
    bool anyIdle = false;
    // Looking at pillars 0 to 2 is enough, because the two halves of a pair are made available
    // together. Without an idle pair the search below would never end.
    for (int k = 0; k < 3; ++k)
        anyIdle = anyIdle || status->pillar_status[k] == PILLAR_IDLE;
    if (!anyIdle)
        return;
    // A draw of 7 gives k = 1 and so the pair 1 and 4.
    int k = static_cast<int>(random() % 3u);
    // A fair generator finds an idle pair within a few draws; a broken one
    // must not hang the GUI thread, so after many draws take the next idle one.
    for (int draws = 1; status->pillar_status[k] != PILLAR_IDLE; ++draws) {
        if (draws >= 1000) {
            while (status->pillar_status[k] != PILLAR_IDLE)
                k = (k + 1) % 3;
            break;
        }
        k = static_cast<int>(random() % 3u);
    }
    status->pillar_status[k] = PILLAR_AVAILABLE;
    status->pillar_status[k + 3] = PILLAR_AVAILABLE;
    emit pillarChange(k, PILLAR_AVAILABLE);
    emit pillarChange(k + 3, PILLAR_AVAILABLE);
    emit showMessage(tr("Pillar %1 and Pillar %2 is available").arg(k).arg(k + 3));
}

void PeripheralManager::handleIslandReport()
{
    // The close time of a shortcut runs from the first report without both
    // of its cards, in any match state.
    updateShortcutAbsence();

    for (int i = 0; i < PILLAR_COUNT; ++i) {
        const uint8_t c = status->island_report.pillar_card[i];
        const uint8_t st = status->pillar_status[i];
        if (st == PILLAR_AVAILABLE) {
            // A card counts only after the pillar, once available, was reported without one. A
            // card left in the reader beforehand therefore cannot start a capture.
            if (c == PILLAR_CARD_RED && pillarReleased[i]) {
                emit pillarChange(i, PILLAR_CAPTURING_RED);
                status->pillar_status[i] = PILLAR_CAPTURING_RED;
                captureTimer[i]->start(PILLAR_CAPTURE_MS);
            } else if (c == PILLAR_CARD_BLUE && pillarReleased[i]) {
                emit pillarChange(i, PILLAR_CAPTURING_BLUE);
                status->pillar_status[i] = PILLAR_CAPTURING_BLUE;
                captureTimer[i]->start(PILLAR_CAPTURE_MS);
            } else if (c == PILLAR_CARD_NONE) {
                pillarReleased[i] = true;
                captureTimer[i]->stop();
            }
        } else if (st == PILLAR_CAPTURING_RED || st == PILLAR_CAPTURING_BLUE) {
            if (c == PILLAR_CARD_NONE) {
                // Removing the card discards the progress: after 15 s the next card needs the full
                // 20 s. The pillar stays released, so that card starts at once.
                captureTimer[i]->stop();
                status->pillar_status[i] = PILLAR_AVAILABLE;
                emit pillarChange(i, PILLAR_AVAILABLE);
            }
        }
    }

    // Captures above run in any match state, but shortcuts open only during a fight.
    if (status->game_state != GAME_STATE_FIGHTING)
        return;
    // Accepts only a red or blue card, so an absent reader (255) cannot open a shortcut, although
    // updateShortcutAbsence() counts it as present.
    const auto hasCard = [this](int i) {
        const uint8_t c = status->island_report.pillar_card[i];
        return c == PILLAR_CARD_RED || c == PILLAR_CARD_BLUE;
    };
    // The two cards may be of different colours. The status check limits the signal to the actual
    // opening instead of repeating it with each report.
    if (hasCard(0) && hasCard(1) && status->shortcut_status[0] != SHORTCUT_OPEN) {
        status->shortcut_status[0] = SHORTCUT_OPEN;
        emit shortChange(0, SHORTCUT_OPEN);
    }
    if (hasCard(3) && hasCard(4) && status->shortcut_status[1] != SHORTCUT_OPEN) {
        status->shortcut_status[1] = SHORTCUT_OPEN;
        emit shortChange(1, SHORTCUT_OPEN);
    }
}

// Credits the card in the latest report, whose code doubles as the side number, and not the side
// noted when the capture began.
void PeripheralManager::pillarCaptureDone(int pillar)
{
    onPillarWon(status->island_report.pillar_card[pillar], pillar);
}

void PeripheralManager::pillarActived_0() { pillarCaptureDone(0); }
void PeripheralManager::pillarActived_1() { pillarCaptureDone(1); }
void PeripheralManager::pillarActived_2() { pillarCaptureDone(2); }
void PeripheralManager::pillarActived_3() { pillarCaptureDone(3); }
void PeripheralManager::pillarActived_4() { pillarCaptureDone(4); }
void PeripheralManager::pillarActived_5() { pillarCaptureDone(5); }

void PeripheralManager::onPillarWon(int side, int pillar)
{
    if (pillar < 0 || pillar >= PILLAR_COUNT)
        return;
    // A win can also be called in directly, so a capture still running must be stopped or it would
    // credit the pillar again.
    captureTimer[pillar]->stop();
    if (side == 1 || side == 2) {
        const bool red = side == 1;
        const uint8_t won = red ? PILLAR_WON_RED : PILLAR_WON_BLUE;
        emit pillarChange(pillar, won);
        emit showMessage(red ? tr("Pillar %1 is achieved by red team").arg(pillar)
                             : tr("Pillar %1 is achieved by blue team").arg(pillar));
        status->pillar_status[pillar] = won;
        appendBullets(config.resource_value, side);
        // Each pillar adds 10 to the side's defence, so three wins give 30.
        addTeamDefence(side, 1, 10);
        int &count = pillarsWon[side - 1];
        count = saturatingIncrement(count);
        // Testing for equality gives each reward once on the way up: the fourth pillar heals the
        // base by 30 %, the fifth wins the match if the fight is still on.
        if (count == 4) {
            emit HealRobot({ROBOT_TYPE_BASE, static_cast<uint8_t>(side)}, 30, ROBOT_OP_HEAL_PILLAR);
            emit showMessage(red ? tr("Pillar recover red base robot hp:3000")
                                 : tr("Pillar recover blue base robot hp:3000"));
        } else if (count == 5 && status->game_state == GAME_STATE_FIGHTING) {
            emit winByPillar(side);
        }
    }
    // The winning card is usually still in the reader. Clearing this demands a report without a
    // card before the pillar can be captured again.
    pillarReleased[pillar] = false;
    checkPillarPairs();
}

void PeripheralManager::checkPillarPairs()
{
    for (int k = 0; k < 3; ++k) {
        const auto won = [this](int i) {
            return status->pillar_status[i] == PILLAR_WON_RED ||
                   status->pillar_status[i] == PILLAR_WON_BLUE;
        };
        // Every later win runs this check again while old pairs are still marked won. Without
        // pairScheduled, winning pillar 1 would restart the 80 s for the finished pair 0 and 3.
        if (won(k) && won(k + 3) && !pairScheduled[k]) {
            pillarStartTimer->start(msOfSeconds(config.pillar_cooling_time));
            pairScheduled[k] = 1;
        }
    }
}

// Covers the five robots of the side and its base: buff slots 0 to 4 for red, 5 to 9 for blue,
// plus the base slot.
void PeripheralManager::addTeamDefence(int side, int flag, int value)
{
    if (side != 1 && side != 2)
        return;
    const int first = side == 1 ? 0 : 5;
    const int base = side == 1 ? BUFF_RED_BASE : BUFF_BLUE_BASE;
    const int targets[6] = {first, first + 1, first + 2, first + 3, first + 4, base};
    for (int b : targets) {
        // The flag is overwritten while the defence adds up, so two calls with 10 leave 20.
        status->buff[b].defence_flag = static_cast<uint8_t>(flag);
        status->buff[b].defense = addWrapping16(status->buff[b].defense, value);
    }
    // Reports the amount added by this call, not the new total.
    emit notifyPillarDefenceBuff(side, 9, value);
}

void PeripheralManager::updateShortcutAbsence()
{
    // Shortcut 0 depends on pillars 0 and 1, shortcut 1 on pillars 3 and 4; pillars 2 and 5 play
    // no part.
    static constexpr int cards[SHORTCUT_COUNT][2] = {{0, 1}, {3, 4}};
    for (int j = 0; j < SHORTCUT_COUNT; ++j) {
        // 255 (reader absent) counts as present.
        const bool present = status->island_report.pillar_card[cards[j][0]] != 0 &&
                             status->island_report.pillar_card[cards[j][1]] != 0;
        RuleDeadline &end = *shortcutCloseEnd[j];
        // Stopping makes the deadline idle again, which arms it for the next absence. One that has
        // run out is not idle, so it does not start over while the cards stay away.
        if (present)
            end.stop();
        else if (end.isIdle())
            end.start(SHORTCUT_CLOSE_MS); // closes once per absence
    }
}

void PeripheralManager::shortcutTick()
{
    // The reports start and stop the close times; the tick catches a record
    // changed without one.
    updateShortcutAbsence();
    for (auto &end : shortcutCloseEnd)
        end->poll();
}

// The close time also runs for a shortcut that never opened, so an already closed one must return
// without a signal.
void PeripheralManager::shortcutInactive(int j)
{
    if (status->shortcut_status[j] == SHORTCUT_CLOSED)
        return;
    emit shortChange(j, SHORTCUT_CLOSED);
    status->shortcut_status[j] = SHORTCUT_CLOSED;
}

void PeripheralManager::shortcutInactive_0()
{
    shortcutInactive(0);
}

void PeripheralManager::shortcutInactive_1()
{
    shortcutInactive(1);
}

