#include "MatchFlow.h"

void MatchFlow::prepare()
{
    fx.resetRobots();
    reset();
    startPreparation();
}

bool MatchFlow::startPreparation()
{
    // The match data are cleared without a Reset: the clock forgets the
    // last fight here too, or a fight reached from this preparation
    // without Start would never start the field nor time up.
    fx.preparationClears();
    clock.forgetLastFight();
    const int P = fx.preparationSeconds();
    if (P <= 0)
        return false;
    fx.setPauseButtonDown(false);
    fx.preparationBegins();
    clock.startPreparation(status, P, fx.fightSeconds(), fx.selfCheckSeconds());
    fx.preparationBegun(P);
    return true;
}

void MatchFlow::start()
{
    reset();
    fx.startBegins();
    clock.armStart();
    showStartArmed();
    fx.startArmed();
    fx.armStartDelay();
}

void MatchFlow::showStartArmed()
{
    // Start's button stays disabled while the start countdown is armed.
    fx.setStartEnabled(!clock.startArmed());
}

void MatchFlow::runStartCountdown()
{
    // Only a countdown armed by Start goes on; a Reset in between disarmed it.
    if (!clock.startArmed())
        return;
    fx.countdownBegins();
    clock.startCountdown(status, fx.fightSeconds());
    fx.countdownBegun();
}

void MatchFlow::reset()
{
    fx.resetBegins();
    clock.reset(status);
    fx.setPauseButtonDown(false);
    showStartArmed();
    fx.resetEnds();
}

bool MatchFlow::pauseClicked(bool down)
{
    if (down) {
        if (!clock.pause(status)) {
            fx.setPauseButtonDown(false);
            return false;
        }
        fx.countdownPaused();
        return true;
    }
    const bool selfCheckAgain = clock.resume(status);
    fx.countdownResumed();
    if (selfCheckAgain)
        startSelfCheck();
    return true;
}

void MatchFlow::startSelfCheck()
{
    fx.selfCheckBegins();
    clock.startSelfCheck(status, fx.fightSeconds(), fx.selfCheckSeconds());
    fx.selfCheckBegun();
}

MatchClock::Tick MatchFlow::tick()
{
    const MatchClock::Tick t =
        clock.tick(status, fx.pauseButtonDown(), fx.autoStartOnTime(), fx.fightSeconds(), fx.selfCheckSeconds());
    carryOut(t.countdown);
    carryOut(t.fight);
    return t;
}

void MatchFlow::carryOut(const MatchClock::CountdownStep &step)
{
    if (!step.handled)
        return;
    switch (step.transition) {
    case MatchClock::Transition::SelfCheck:
        startSelfCheck();
        break;
    case MatchClock::Transition::Start:
        start();
        break;
    case MatchClock::Transition::Fight:
        fx.resetRobots();
        break;
    case MatchClock::Transition::None:
        break;
    }
    if (step.thirtySecondsLeft)
        fx.thirtySecondsLeft();
    fx.showPreparationLabel(step.prepareLabel);
}

void MatchFlow::carryOut(const MatchClock::FightStep &step)
{
    if (!step.handled)
        return;
    if (step.showClock)
        fx.showFightClock(step.remain);
    // A stall across both moments starts the fight first, so the lock is
    // not undone by the start of the field.
    if (step.fightStarts)
        fx.fightStarts();
    if (step.lockAirports)
        fx.lockAirports();
    if (step.timeUp)
        fx.timeUp();
}

void MatchFlow::gameOver()
{
    clock.gameOver();
    showStartArmed();
}
