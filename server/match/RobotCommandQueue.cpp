/*
 * Numbers and stores the commands of each unit and decides from the unit's reports what to send,
 * repeat or give up. enqueue() files a command, and acknowledge() compares the number the unit
 * expects with the next one to be assigned. Both keep oldestSeq and pending in step, which mark
 * the unconfirmed stretch of the ring that giveUp() reads out.
 */
#include "RobotCommandQueue.h"

namespace {

bool validSlot(int slot) { return slot >= 0 && slot < SLOT_COUNT; }

} // namespace

// Only references are kept, so the three arrays have to outlive the queue.
RobotCommandQueue::RobotCommandQueue(Counters &nextSeq, Counters &echoedSeq, Counters &resync)
    : next(nextSeq)
    , echoed(echoedSeq)
    , resyncFlags(resync)
{
}

uint8_t RobotCommandQueue::following(uint8_t seq)
{
    return (seq == 0 || seq >= ROBOT_CMD_SEQ_MAX) ? uint8_t(ROBOT_CMD_SEQ_MIN) : uint8_t(seq + 1);
}

int RobotCommandQueue::distance(uint8_t nextSeq, uint8_t ack)
{
    // Tested before the ring check so that two zeros, as after clearCounters(), count as caught
    // up.
    if (nextSeq == ack)
        return 0;
    const auto onRing = [](uint8_t s) { return s >= ROBOT_CMD_SEQ_MIN && s <= ROBOT_CMD_SEQ_MAX; };
    if (!onRing(nextSeq) || !onRing(ack))
        return -1;
    const int ring = ROBOT_CMD_SEQ_MAX - ROBOT_CMD_SEQ_MIN + 1;
    // Adding the ring size keeps the difference from going negative after a wrap: next 3 and ack
    // 248 give (3 - 248 + 250) % 250 = 5.
    return (int(nextSeq) - int(ack) + ring) % ring;
}

RobotCommandQueue::Queued RobotCommandQueue::enqueue(int slot, robot_command_t command)
{
    Queued q;
    q.command = command;
    if (!validSlot(slot)) {
        q.sendNow = true;
        return q;
    }
    const auto s = size_t(slot);
    const uint8_t seq = next[s];
    q.command.seq = seq;
    table[s][seq] = q.command;
    // Has to be compared before the number advances. With both at 7 the command goes out and next
    // becomes 8; a second command then waits, since 8 is not 7.
    q.sendNow = next[s] == echoed[s];
    if (pending[s] == 0)
        oldestSeq[s] = seq;
    if (pending[s] < ROBOT_CMD_SEQ_MAX)
        ++pending[s];
    else
        oldestSeq[s] = following(oldestSeq[s]); // the oldest entry was just overwritten
    next[s] = following(seq);
    return q;
}

// The slot has to be checked by the caller. With 5, 6 and 7 unconfirmed and keepFrom 6, the result
// is the commands 6 and 7; a keepFrom that is not among them returns all three.
QVector<robot_command_t> RobotCommandQueue::giveUp(int slot, uint8_t keepFrom, bool keepFromValid)
{
    const auto s = size_t(slot);
    QVector<uint8_t> seqs;
    uint8_t seq = oldestSeq[s];
    for (int i = 0; i < pending[s]; ++i) {
        seqs << seq;
        seq = following(seq);
    }
    pending[s] = 0;
    // Commands before the unit's new expectation were carried out.
    int first = 0;
    if (keepFromValid) {
        const int at = seqs.indexOf(keepFrom);
        if (at >= 0)
            first = at;
    }
    QVector<robot_command_t> dropped;
    for (int i = first; i < seqs.size(); ++i)
        dropped << table[s][seqs[i]];
    return dropped;
}

RobotCommandQueue::Reply RobotCommandQueue::acknowledge(int slot, uint16_t ack)
{
    Reply r;
    if (!validSlot(slot) || ack > ROBOT_CMD_SEQ_MAX) {
        r.action = Reply::Ignored;
        return r;
    }
    const auto s = size_t(slot);
    const auto a = uint8_t(ack);
    echoed[s] = a;

    if (resyncFlags[s]) {
        // Adopting the number before the distance is measured makes the two equal, so this report
        // cannot ask for another resynchronisation.
        resyncFlags[s] = 0;
        next[s] = a;
        r.dropped = giveUp(slot, a, true);
    }

    if (a == 0) {
        // The unit has just started: it expects 1 after the synchronisation.
        next[s] = ROBOT_CMD_SEQ_MIN;
        // Appends, because the resynchronisation above may have filled the list already. In that
        // case pending is 0 and nothing is listed twice.
        r.dropped += giveUp(slot, 0, false);
        r.action = Reply::Sync;
        r.command.code = ROBOT_OP_SYNC;
        r.command.value = 1;
        r.command.seq = 0;
        return r;
    }

    const int d = distance(next[s], a);
    if (d < 0 || d > MAX_DISTANCE) {
        requestResync(slot);
        r.resyncRequested = true;
        return r;
    }
    if (d == 0) {
        pending[s] = 0;
        return r;
    }
    // The unit is d commands behind: it waits for entry `a`.
    pending[s] = d;
    // With next 9 and ack 6 the distance is 3: entries 6, 7 and 8 are unconfirmed and only 6 is
    // repeated now. Later reports bring up the others.
    oldestSeq[s] = a;
    r.action = Reply::Resend;
    r.command = table[s][a];
    return r;
}

void RobotCommandQueue::requestResync(int slot)
{
    if (validSlot(slot))
        resyncFlags[size_t(slot)] = 1;
}

void RobotCommandQueue::clearCounters()
{
    next.fill(0);
    echoed.fill(0);
}

robot_command_t RobotCommandQueue::entry(int slot, int seq) const
{
    if (!validSlot(slot) || seq < 0 || seq >= ENTRIES)
        return robot_command_t();
    return table[size_t(slot)][size_t(seq)];
}

int RobotCommandQueue::outstanding(int slot) const
{
    return validSlot(slot) ? pending[size_t(slot)] : 0;
}
