// Whether a run of the 100 ms report timer sends the live status: never in
// Ready; in Confirmed only on the first 21 runs after the state was entered;
// in every other state always.
#pragma once

#include "GameStatus.h"

#include <cstdint>

class LiveReportGate
{
public:
    static constexpr int kRunsAfterConfirmation = 21;

    bool shouldReport(uint8_t gameState)
    {
        if (gameState == GAME_STATE_READY)
            return false;
        if (gameState != GAME_STATE_CONFIRMED) {
            m_confirmedRuns = 0;
            return true;
        }
        if (m_confirmedRuns >= kRunsAfterConfirmation)
            return false;
        ++m_confirmedRuns;
        return true;
    }

private:
    int m_confirmedRuns = 0;
};
