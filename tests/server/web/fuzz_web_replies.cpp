// Feeds arbitrary bytes, as reply bodies, to the reading of the divisions,
// login, schedule, live-report and upload answers: nothing reads out of
// bounds or overflows, and every outcome keeps its promises.
#include "WebJson.h"
#include "WebReplyParsing.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

bool isNoSchedule(const current_game_info_t &g)
{
    return g.game_id == 0 && g.stage.isEmpty() && g.round == 0 && g.red_team.id == 1 && g.blue_team.id == 2 &&
           g.red_score == 0 && g.blue_score == 0 && g.red_team.name.isEmpty() && g.blue_team.name.isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Bodies above the cap are aborted while they arrive and never read.
    if (size > size_t(kMaxReplyBodySize))
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));

    const DivisionsReply divisions = parseDivisionsReply(body);
    check((divisions.outcome == DivisionsReply::TooShort) == (size < 5));
    check(divisions.outcome == DivisionsReply::Parsed || divisions.divisions.isEmpty());

    const LoginReply login = parseLoginReply(body);
    check(login.outcome != LoginReply::Ignored || size < 6);
    check((login.outcome == LoginReply::Accepted) == !login.token.isEmpty());
    check(login.outcome != LoginReply::Accepted || login.status == 0);
    check(login.outcome != LoginReply::Refused || login.status != 0);
    for (const QChar c : webjson::consoleSafe(login.msg))
        check(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F));

    const ScheduleReply schedule = parseScheduleReply(body);
    check(schedule.outcome == ScheduleReply::Accepted || isNoSchedule(schedule.game));
    check(schedule.outcome != ScheduleReply::ErrorStatus || schedule.status != 0);

    const LiveReply live = parseLiveReply(body);
    check((live.outcome == LiveReply::Failed) == (live.status != 0));

    const UploadAnswer upload = examineUploadAnswer(200, true, body);
    check(upload.outcome != UploadAnswer::NoAnswer);
    check((upload.outcome == UploadAnswer::Accepted) == (upload.status == 0));
    return 0;
}
