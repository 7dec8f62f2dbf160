/*
 * Keeps a fixed ring of bytes that FIFO_S_Puts fills and the reading side inspects with
 * FIFO_S_PreRead or FIFO_S_PreReadS before dropping them with FIFO_S_Discard. The calls between
 * creation and destruction hold the ring's mutex, so free + used stays equal to size. A waiter
 * records its need in usedWanted or freeWanted, sleeps on changed, and is woken by the call that
 * meets it. Both needs share that one condition, hence the broadcasts.
 */
#include "FIFO.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Holds the mutex for the enclosing scope, so early returns unlock too; a copy would unlock twice,
// hence none.
struct Lock {
    explicit Lock(pthread_mutex_t *m) : m_(m) { pthread_mutex_lock(m_); }
    ~Lock() { pthread_mutex_unlock(m_); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    pthread_mutex_t *m_;
};

// pthread_cond_timedwait takes an absolute time, read here from the clock that
// initMonotonicCondition sets.
void deadlineIn(timespec *ts, uint32_t us)
{
    clock_gettime(CLOCK_MONOTONIC, ts);
    ts->tv_sec += us / 1000000;
    ts->tv_nsec += static_cast<long>(us % 1000000) * 1000;
    // One carry is enough, as both parts are below a second: 700000000 ns plus 1500000 us gives 1
    // s and 1200000000 ns, carried to 2 s and 200000000 ns.
    if (ts->tv_nsec >= 1000000000L) {
        ts->tv_sec += 1;
        ts->tv_nsec -= 1000000000L;
    }
}

bool initErrorCheckingLock(pthread_mutex_t *mutex)
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return false;
    const bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK) == 0 &&
                    pthread_mutex_init(mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

// Its timed waits count on the monotonic clock, so a change of the date does
// not stretch or cut them.
bool initMonotonicCondition(pthread_cond_t *cond)
{
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0)
        return false;
    const bool ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(cond, &attr) == 0;
    pthread_condattr_destroy(&attr);
    return ok;
}

} // namespace

FIFO_S *FIFO_S_Create(uint32_t size)
{
    // Indices are taken modulo size, so 0 would divide by zero.
    if (size == 0)
        return nullptr;
    // Zeroed memory leaves usedWanted and freeWanted at 0, which FIFO_S_Init does not set.
    auto *fifo = static_cast<FIFO_S *>(std::calloc(1, sizeof(FIFO_S)));
    auto *storage = static_cast<uint8_t *>(std::malloc(size));
    if (!fifo || !storage) {
        std::free(fifo);
        std::free(storage);
        return nullptr;
    }
    // Without its error-checking lock and its condition the buffer cannot be
    // shared by the serial reader and the frame reader: no buffer then.
    const char *failure = nullptr;
    if (!initErrorCheckingLock(&fifo->mutex)) {
        failure = "read uart mutex param init failed!";
    } else if (!initMonotonicCondition(&fifo->changed)) {
        pthread_mutex_destroy(&fifo->mutex);
        failure = "read uart buffer condition init failed!";
    }
    if (failure) {
        printf("%s\n", failure);
        std::free(fifo);
        std::free(storage);
        return nullptr;
    }
    // Comes last because it locks the mutex made above; from here the buffer owns storage.
    FIFO_S_Init(fifo, storage, size);
    return fifo;
}

// No thread may still use or wait on the buffer.
void FIFO_S_Destroy(FIFO_S *fifo)
{
    if (!fifo)
        return;
    pthread_cond_destroy(&fifo->changed);
    pthread_mutex_destroy(&fifo->mutex);
    std::free(fifo->start);
    std::free(fifo);
}

int FIFO_S_Init(FIFO_S *fifo, uint8_t *storage, uint32_t size)
{
    Lock lock(&fifo->mutex);
    fifo->start = storage;
    fifo->end = storage + size - 1;
    fifo->size = size;
    fifo->free = static_cast<int32_t>(size);
    fifo->used = 0;
    fifo->readIndex = 0;
    fifo->writeIndex = 0;
    return 0;
}

int FIFO_S_Puts(FIFO_S *fifo, const uint8_t *source, uint32_t n)
{
    if (!source)
        return -1;
    uint32_t stored = 0;
    bool wake = false;
    {
        Lock lock(&fifo->mutex);
        while (stored < n && fifo->free > 0) {
            fifo->start[fifo->writeIndex] = source[stored++];
            fifo->writeIndex = (fifo->writeIndex + 1) % fifo->size;
            fifo->free -= 1;
            fifo->used += 1;
        }
        // An append that falls short of the wanted count wakes nobody: with 4 wanted, going from 1
        // to 3 stays silent and reaching 4 wakes.
        wake = stored && fifo->usedWanted && fifo->used >= fifo->usedWanted;
    }
    // Signalled after the lock is given back, so the woken consumer finds it free.
    if (wake)
        pthread_cond_broadcast(&fifo->changed);
    return static_cast<int>(stored);
}

int FIFO_S_PreRead(FIFO_S *fifo, uint32_t offset)
{
    Lock lock(&fifo->mutex);
    if (offset >= fifo->used) {
        printf("preReadIndex failed!\n");
        return 0;
    }
    // Size 8, readIndex 6 and offset 3 give index 1.
    return fifo->start[(fifo->readIndex + offset) % fifo->size];
}

uint32_t FIFO_S_PreReadS(FIFO_S *fifo, uint8_t *destination, uint32_t offset, uint32_t n)
{
    Lock lock(&fifo->mutex);
    if (offset >= fifo->used)
        return 0;
    uint32_t count = fifo->used - offset;
    if (count > n)
        count = n;
    uint32_t index = (fifo->readIndex + offset) % fifo->size;
    for (uint32_t i = 0; i < count; ++i) {
        destination[i] = fifo->start[index];
        index = (index + 1) % fifo->size;
    }
    return count;
}

uint32_t FIFO_S_Discard(FIFO_S *fifo, uint32_t n)
{
    bool wake = false;
    {
        Lock lock(&fifo->mutex);
        if (n > fifo->used)
            n = fifo->used;
        fifo->readIndex = (fifo->readIndex + n) % fifo->size;
        fifo->free += static_cast<int32_t>(n);
        fifo->used -= n;
        wake = n && fifo->freeWanted;
    }
    if (wake)
        pthread_cond_broadcast(&fifo->changed);
    return n;
}

// Resets indices and counts; the old bytes stay in the storage. usedWanted is ignored, since an
// emptied ring cannot satisfy the consumer.
int FIFO_S_Flush(FIFO_S *fifo)
{
    bool wake = false;
    {
        Lock lock(&fifo->mutex);
        fifo->free = static_cast<int32_t>(fifo->size);
        fifo->used = 0;
        fifo->readIndex = 0;
        fifo->writeIndex = 0;
        wake = fifo->freeWanted;
    }
    if (wake)
        pthread_cond_broadcast(&fifo->changed);
    return 0;
}

int FIFO_S_CountUsed(FIFO_S *fifo)
{
    Lock lock(&fifo->mutex);
    return static_cast<int>(fifo->used);
}

int FIFO_S_CountFree(FIFO_S *fifo)
{
    Lock lock(&fifo->mutex);
    return fifo->free;
}

void FIFO_S_Indices(FIFO_S *fifo, uint32_t *readIndex, uint32_t *writeIndex, uint32_t *used)
{
    Lock lock(&fifo->mutex);
    *readIndex = fifo->readIndex;
    *writeIndex = fifo->writeIndex;
    *used = fifo->used;
}

namespace {

// Waits on the buffer's condition (its lock held) until holds() or the
// deadline; FIFO_S_WAIT_FOREVER waits without a deadline.
template <typename Holds>
void waitFor(FIFO_S *fifo, uint32_t timeoutUs, Holds holds)
{
    if (timeoutUs == FIFO_S_WAIT_FOREVER) {
        // Tested again after each wakeup, which may be spurious or meant for the other side.
        while (!holds())
            pthread_cond_wait(&fifo->changed, &fifo->mutex);
        return;
    }
    timespec deadline;
    // Fixed once before the loop, so repeated wakeups do not lengthen the wait.
    deadlineIn(&deadline, timeoutUs);
    while (!holds()) {
        if (pthread_cond_timedwait(&fifo->changed, &fifo->mutex, &deadline) == ETIMEDOUT)
            break;
    }
}

} // namespace

int FIFO_S_WaitUsed(FIFO_S *fifo, uint32_t minUsed, uint32_t timeoutUs)
{
    Lock lock(&fifo->mutex);
    // 0 in usedWanted means nobody waits, so a minUsed of 0 is noted as 1; its wait ends at once
    // anyway. A minUsed above size can never be met.
    fifo->usedWanted = minUsed ? minUsed : 1;
    waitFor(fifo, timeoutUs, [&] { return fifo->used >= minUsed; });
    fifo->usedWanted = 0;
    return static_cast<int>(fifo->used);
}

int FIFO_S_WaitFree(FIFO_S *fifo, uint32_t timeoutUs)
{
    Lock lock(&fifo->mutex);
    fifo->freeWanted = 1;
    waitFor(fifo, timeoutUs, [&] { return fifo->free > 0; });
    // Cleared before the lock is released, so the other side sees the flag only during a wait.
    fifo->freeWanted = 0;
    return fifo->free;
}
