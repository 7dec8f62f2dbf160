// The referee's verdict as the result report takes it, and the allowance of
// result re-sends that reported upload failures may still cause.
#pragma once

#include "GameStatus.h"

#include <QString>

struct result_report_t {
    int winner_team_id = 0; // the winning side's team id, -1 for a draw
    int criterion = 0;      // the win reason, -1 when there is none
    QString comment;        // the round's remarks
};

// The verdict of a match: winner team id as the status record holds it, the
// win reason of its result byte (-1 for none) and the round's remarks.
result_report_t makeResultReport(const game_status_t &status, const round_result_t &round);

// How many more times a reported failure may re-send the result: the
// allowance is armed when the score is confirmed and cleared by a reset;
// each failure takes one re-send while any is left. It never goes below 0.
class ResultReportRetries
{
public:
    static constexpr int kResendsPerConfirmation = 5;

    void arm() { m_left = kResendsPerConfirmation; }
    void clear() { m_left = 0; }
    // True when the failure may re-send the result (one re-send is used up).
    bool takeResend()
    {
        if (m_left <= 0)
            return false;
        --m_left;
        return true;
    }
    int left() const { return m_left; }

private:
    int m_left = 0;
};
