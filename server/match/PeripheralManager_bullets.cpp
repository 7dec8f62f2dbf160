// The field-device manager's bullet grants (pillars won, the automatic
// grants, the operator's) and the resource island's arrow light.
#include "PeripheralManager.h"

#include "GameStatus.h"
#include "LogTypes.h"
#include "PeripheralHelpers.h"

#include <QTimer>

using periph::msOfSeconds;
using periph::addWrapping16;

// ---------------------------------------------------------------------------
// Bullets

void PeripheralManager::logGrant(int side, int bullets)
{
    // Reads the total after the grant, so callers must update the record first. Side is 1 or 2 and
    // the stations are indexed 0 and 1.
    const uint16_t total = status->magazine[side - 1].pushed_total;
    const QString text = side == 1 ? tr("add_bullets 1: %1  total:%2")
                                   : tr("add_bullets 2: %1  total:%2");
    emit appendServerLog(text.arg(bullets).arg(total), LOG_TYPE_OK);
}

void PeripheralManager::appendBullets(int bullets, int side)
{
    // Rejects other sides before the sound is played, so a bad call leaves no trace and side - 1
    // stays a valid index.
    if (side != 1 && side != 2)
        return;
    emit notifyPlayMediaAddBullets();
    const int m = side - 1;
    status->magazine[m].total_bullets = addWrapping16(status->magazine[m].total_bullets, bullets);
    // Copies the running total, not the size of this grant; logGrant() reports this copy.
    status->magazine[m].pushed_total = status->magazine[m].total_bullets;
    // This signal takes the side as 0 or 1 and carries the grant alone, not the total.
    emit notifyAppendBullets(bullets, side - 1);
    emit showMessage(tr("Pillar append resources."));
    logGrant(side, bullets);
}

// Updates both stations before any log line or grant signal goes out, and plays the sound once for
// the pair.
void PeripheralManager::grantBoth(int bullets)
{
    emit notifyPlayMediaAddBullets();
    for (int m = 0; m < 2; ++m) {
        status->magazine[m].total_bullets = addWrapping16(status->magazine[m].total_bullets, bullets);
        status->magazine[m].pushed_total = status->magazine[m].total_bullets;
    }
    emit showMessage(tr("Auto append resources."));
    logGrant(1, bullets);
    logGrant(2, bullets);
    emit notifyAppendBullets(bullets, 0);
    emit notifyAppendBullets(bullets, 1);
}

void PeripheralManager::onAutoAppendBullets()
{
    // Outside a fight the call grants nothing, but it does not stop the repeating timer either.
    if (status->game_state != GAME_STATE_FIGHTING)
        return;
    grantBoth(config.auto_append_count);
}

// Makes the first grant at once and then starts the interval. With the defaults, grants of 200
// come 150, 300 and 450 s into the fight, and so on.
void PeripheralManager::startMagazine()
{
    magazineStartTimer->stop();
    onAutoAppendBullets();
    autoAppendTimer->start(msOfSeconds(config.auto_append_interval));
}

// ---------------------------------------------------------------------------
// Arrow light

void PeripheralManager::updateArrowLight(const uint8_t *flags)
{
    // A value set by the operator stays until the override is cleared, so automatic updates are
    // dropped meanwhile.
    if (arrowOverride || !flags)
        return;
    bool red = false;
    bool blue = false;
    // Only the value 1 counts as set. Slots 0 to 4 are red and 5 to 9 blue, so one set slot lights
    // its side.
    for (int i = 0; i < 5; ++i)
        red = red || flags[i] == 1;
    for (int i = 5; i < 10; ++i)
        blue = blue || flags[i] == 1;
    const uint8_t value = red && blue ? ARROW_LIGHT_BOTH
                          : red       ? ARROW_LIGHT_RED
                          : blue      ? ARROW_LIGHT_BLUE
                                      : ARROW_LIGHT_OFF;
    status->light_flags = withArrowLight(status->light_flags, value);
    emit updateSourceArrowLightStatus(value);
}

void PeripheralManager::setArrowLight(int value)
{
    arrowOverride = true;
    // Keeps the low four bits, so 0x12 is shown and reported as 2.
    const auto bits = static_cast<uint8_t>(value & 0x0F);
    status->light_flags = withArrowLight(status->light_flags, bits);
    emit updateSourceArrowLightStatus(bits);
}

void PeripheralManager::clearArrowLightOverride()
{
    // The light keeps the operator's value until the next updateArrowLight() call with flags.
    arrowOverride = false;
}

