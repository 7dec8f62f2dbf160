/*
 * Copies the verdict from the two records unchanged, except that WIN_REASON_NONE is reported as
 * -1.
 */
#include "ResultReport.h"

result_report_t makeResultReport(const game_status_t &status, const round_result_t &round)
{
    result_report_t report;
    report.winner_team_id = status.winner_team_id;
    const int reason = status.win_reason();
    report.criterion = reason == WIN_REASON_NONE ? -1 : reason;
    report.comment = round.remarks;
    return report;
}
