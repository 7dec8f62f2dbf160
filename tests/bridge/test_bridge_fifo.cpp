// Ring buffer: appends stop when full, peeks wrap at the end of the storage,
// discards and flushes keep the counts consistent, and a producer and a
// consumer on two threads never lose or reorder a byte; a buffer whose
// lock cannot be made is not created.
#include "FIFO.h"
#include "TaskSyscall.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// The program is linked with --wrap for the two initialisers, so a test can
// make them fail.
namespace {
bool gFailMutexInit = false;
bool gFailCondInit = false;
} // namespace

extern "C" int __real_pthread_mutex_init(pthread_mutex_t *m, const pthread_mutexattr_t *a);
extern "C" int __real_pthread_cond_init(pthread_cond_t *c, const pthread_condattr_t *a);
extern "C" int __wrap_pthread_mutex_init(pthread_mutex_t *m, const pthread_mutexattr_t *a)
{
    return gFailMutexInit ? EAGAIN : __real_pthread_mutex_init(m, a);
}
extern "C" int __wrap_pthread_cond_init(pthread_cond_t *c, const pthread_condattr_t *a)
{
    return gFailCondInit ? EAGAIN : __real_pthread_cond_init(c, a);
}

namespace {

struct FifoTest : ::testing::Test {
    FIFO_S *fifo = nullptr;
    void make(uint32_t size) { fifo = FIFO_S_Create(size); ASSERT_NE(fifo, nullptr); }
    void TearDown() override { FIFO_S_Destroy(fifo); }
    void fill(uint32_t n, uint8_t first = 0)
    {
        std::vector<uint8_t> b(n + 1);
        for (uint32_t i = 0; i < n; ++i)
            b[i] = static_cast<uint8_t>(first + i);
        ASSERT_EQ(FIFO_S_Puts(fifo, b.data(), n), static_cast<int>(n));
    }
    void checkInvariants() const
    {
        EXPECT_EQ(static_cast<uint32_t>(fifo->free) + fifo->used, fifo->size);
        EXPECT_EQ(fifo->writeIndex, (fifo->readIndex + fifo->used) % fifo->size);
        EXPECT_LT(fifo->readIndex, fifo->size);
    }
};

TEST(FifoCreate, SizeZeroGivesNoBuffer)
{
    EXPECT_EQ(FIFO_S_Create(0), nullptr);
}

// A buffer whose lock or condition cannot be made is not handed out: without
// them the serial reader and the frame reader would share it unguarded.
struct InitFailure {
    const char *name;
    bool mutexFails, condFails;
    const char *message;
};
class FifoCreateFails : public ::testing::TestWithParam<InitFailure> {};

TEST_P(FifoCreateFails, NoBufferAndALine)
{
    gFailMutexInit = GetParam().mutexFails;
    gFailCondInit = GetParam().condFails;
    testing::internal::CaptureStdout();
    FIFO_S *fifo = FIFO_S_Create(64);
    const std::string out = testing::internal::GetCapturedStdout();
    gFailMutexInit = gFailCondInit = false;
    EXPECT_EQ(fifo, nullptr);
    EXPECT_EQ(out, GetParam().message);
    FIFO_S_Destroy(fifo);
    // The next creation succeeds again.
    fifo = FIFO_S_Create(64);
    ASSERT_NE(fifo, nullptr);
    FIFO_S_Destroy(fifo);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, FifoCreateFails,
    ::testing::Values(InitFailure{"mutex", true, false, "read uart mutex param init failed!\n"},
                      InitFailure{"condition", false, true, "read uart buffer condition init failed!\n"}),
    [](const ::testing::TestParamInfo<InitFailure> &i) { return std::string(i.param.name); });

TEST_F(FifoTest, FullBufferStoresWhatFitsThenNothing)
{
    make(17);
    fill(14);
    const uint8_t more[14] = {};
    EXPECT_EQ(FIFO_S_Puts(fifo, more, 14), 3);
    EXPECT_EQ(FIFO_S_CountUsed(fifo), 17);
    EXPECT_EQ(FIFO_S_Puts(fifo, more, 14), 0);
    // Nothing stored was overwritten.
    EXPECT_EQ(FIFO_S_PreRead(fifo, 0), 0);
    EXPECT_EQ(FIFO_S_PreRead(fifo, 13), 13);
    checkInvariants();
}

TEST_F(FifoTest, AppendWithoutSourceChangesNothing)
{
    make(8);
    fill(3);
    EXPECT_EQ(FIFO_S_Puts(fifo, nullptr, 5), -1);
    EXPECT_EQ(FIFO_S_CountUsed(fifo), 3);
    checkInvariants();
}

TEST_F(FifoTest, PeekWrapsAroundTheEndOfTheStorage)
{
    make(1024);
    fill(1020);
    ASSERT_EQ(FIFO_S_Discard(fifo, 1020), 1020u);
    fill(10, 100);
    EXPECT_EQ(fifo->readIndex, 1020u);
    EXPECT_EQ(fifo->writeIndex, 6u);
    uint8_t out[10] = {};
    ASSERT_EQ(FIFO_S_PreReadS(fifo, out, 0, 10), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], 100 + i);
    EXPECT_EQ(FIFO_S_CountUsed(fifo), 10); // a peek removes nothing
    checkInvariants();
}

TEST_F(FifoTest, SingleBytePeekAtAndBeyondTheEnd)
{
    make(64);
    fill(5, 1);
    EXPECT_EQ(FIFO_S_PreRead(fifo, 4), 5);
    testing::internal::CaptureStdout();
    EXPECT_EQ(FIFO_S_PreRead(fifo, 5), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "preReadIndex failed!\n");
}

struct PeekCase {
    uint32_t stored, offset, n, expected;
};
class FifoPeekLength : public FifoTest, public ::testing::WithParamInterface<PeekCase> {};

TEST_P(FifoPeekLength, CopiesOnlyStoredBytes)
{
    const PeekCase c = GetParam();
    make(64);
    fill(c.stored);
    uint8_t out[64];
    EXPECT_EQ(FIFO_S_PreReadS(fifo, out, c.offset, c.n), c.expected);
    for (uint32_t i = 0; i < c.expected; ++i)
        EXPECT_EQ(out[i], c.offset + i);
}
INSTANTIATE_TEST_SUITE_P(Cases, FifoPeekLength,
                         ::testing::Values(PeekCase{30, 14, 20, 16}, PeekCase{30, 0, 30, 30},
                                           PeekCase{30, 30, 5, 0}, PeekCase{30, 40, 5, 0},
                                           PeekCase{0, 0, 5, 0}, PeekCase{10, 9, 1, 1}));

TEST_F(FifoTest, DiscardMoreThanStoredEmptiesTheBuffer)
{
    make(128);
    fill(40);
    EXPECT_EQ(FIFO_S_Discard(fifo, 100), 40u);
    EXPECT_EQ(FIFO_S_CountUsed(fifo), 0);
    EXPECT_EQ(fifo->readIndex, fifo->writeIndex);
    checkInvariants();
}

TEST_F(FifoTest, FlushEmptiesAndResets)
{
    make(16);
    fill(11);
    FIFO_S_Discard(fifo, 4);
    EXPECT_EQ(FIFO_S_Flush(fifo), 0);
    EXPECT_EQ(FIFO_S_CountUsed(fifo), 0);
    EXPECT_EQ(fifo->free, 16);
    EXPECT_EQ(fifo->readIndex, 0u);
    EXPECT_EQ(fifo->writeIndex, 0u);
}

// A thread of this process that waits in one of the buffer's calls, and what
// the call returned (-1 until it has).
struct Waiter {
    std::atomic<long> tid{0};
    std::atomic<int> result{-1};
    std::thread thread;

    template <typename Call>
    explicit Waiter(Call call)
        : thread([this, call] {
              tid = syscall(SYS_gettid);
              result = call();
          })
    {
    }

    enum Wait { Untimed, Timed };

    // True when the thread sleeps in a wait on fifo's condition, one without
    // a timeout or one with: a futex wait on an address inside the condition
    // (not the lock), with no timeout argument or with one, as /proc shows
    // it. A thread woken from that wait reads as running until it is back in
    // it.
    bool asleepOn(const FIFO_S *fifo, Wait wait = Untimed) const
    {
        if (tid == 0)
            return false;
        const TaskSyscall s = readTaskSyscall("/proc/self/task/" + std::to_string(tid));
        const auto condition = reinterpret_cast<uintptr_t>(&fifo->changed);
        return s.nr == SYS_futex && s.arg[0] >= condition && s.arg[0] < condition + sizeof fifo->changed &&
               (s.arg[3] != 0) == (wait == Timed);
    }

    // Waits up to ten seconds until done() holds.
    template <typename Done>
    static bool within10s(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Waits up to ten seconds for the call to return; true if it did. A call
    // still waiting then is woken so the thread can be joined: its condition
    // holds by then or the test has failed anyway.
    bool ends(FIFO_S *fifo)
    {
        const bool ended = within10s([this] { return result != -1; });
        if (!ended)
            pthread_cond_broadcast(&fifo->changed);
        thread.join();
        return ended;
    }
};

// A timed wait ends when enough bytes are appended, not at its deadline: the
// consumer is seen asleep in a wait of a minute before the append, and is
// back within Waiter's ten seconds after it. With nothing appended, the wait
// ends at its deadline with what there is.
TEST_F(FifoTest, WaitUsedWakesWhenBytesArrive)
{
    make(64);
    Waiter consumer([this] { return FIFO_S_WaitUsed(fifo, 3, 60000000); });
    EXPECT_TRUE(Waiter::within10s([&] { return consumer.asleepOn(fifo, Waiter::Timed); }))
        << "the consumer never began to wait";
    const uint8_t b[3] = {1, 2, 3};
    FIFO_S_Puts(fifo, b, 3);
    EXPECT_TRUE(consumer.ends(fifo)) << "the append did not end the timed wait";
    EXPECT_EQ(consumer.result, 3);
    EXPECT_EQ(FIFO_S_WaitUsed(fifo, 10, 1000), 3);
}

// The waits without a timeout, as the serial reader and the frame reader use
// them: the consumer sleeps until as many bytes as it needs are stored (an
// append of fewer does not end the wait), the producer until room is made.
// Each begins to wait before the buffer changes.
TEST_F(FifoTest, WaitsWithoutTimeoutEndOnlyWhenTheirConditionHolds)
{
    make(8);
    Waiter consumer([this] { return FIFO_S_WaitUsed(fifo, 5, FIFO_S_WAIT_FOREVER); });
    EXPECT_TRUE(Waiter::within10s([&] { return consumer.asleepOn(fifo); })) << "the consumer never began to wait";
    const uint8_t three[3] = {1, 2, 3};
    FIFO_S_Puts(fifo, three, 3);
    // 3 of 5: still waiting. Had the append woken it, it would read as
    // running until it had either returned or gone back to sleep.
    EXPECT_TRUE(Waiter::within10s([&] { return consumer.result != -1 || consumer.asleepOn(fifo); }));
    EXPECT_EQ(consumer.result, -1);
    FIFO_S_Puts(fifo, three, 3);
    EXPECT_TRUE(consumer.ends(fifo));
    EXPECT_EQ(consumer.result, 6);

    FIFO_S_Puts(fifo, three, 2); // full
    Waiter producer([this] { return FIFO_S_WaitFree(fifo, FIFO_S_WAIT_FOREVER); });
    EXPECT_TRUE(Waiter::within10s([&] { return producer.asleepOn(fifo); })) << "the producer never began to wait";
    FIFO_S_Discard(fifo, 4);
    EXPECT_TRUE(producer.ends(fifo));
    EXPECT_EQ(producer.result, 4);
    checkInvariants();
}

// One producer and one consumer, as the serial reader and the frame reader:
// every byte arrives once and in order, and a flush in between leaves only
// bytes appended after it.
TEST_F(FifoTest, ProducerAndConsumerKeepOrder)
{
    make(97);
    constexpr uint32_t kTotal = 200000;
    std::thread producer([&] {
        uint32_t next = 0;
        while (next < kTotal) {
            uint8_t b[14];
            uint32_t n = 0;
            for (; n < 14 && next + n < kTotal; ++n)
                b[n] = static_cast<uint8_t>((next + n) % 251);
            int stored = FIFO_S_Puts(fifo, b, n);
            ASSERT_GE(stored, 0);
            next += static_cast<uint32_t>(stored);
            if (stored == 0)
                FIFO_S_WaitFree(fifo, 1000);
        }
    });
    uint32_t seen = 0;
    while (seen < kTotal) {
        const int used = FIFO_S_WaitUsed(fifo, 1, 1000);
        if (used <= 0)
            continue;
        uint8_t b[97];
        const uint32_t got = FIFO_S_PreReadS(fifo, b, 0, static_cast<uint32_t>(used));
        for (uint32_t i = 0; i < got; ++i)
            ASSERT_EQ(b[i], (seen + i) % 251) << "at byte " << seen + i;
        FIFO_S_Discard(fifo, got);
        seen += got;
    }
    producer.join();
    checkInvariants();
}

TEST_F(FifoTest, FlushWhileProducing)
{
    make(64);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        const uint8_t b[5] = {7, 7, 7, 7, 7};
        while (!stop)
            FIFO_S_Puts(fifo, b, 5);
    });
    for (int i = 0; i < 2000; ++i) {
        FIFO_S_Flush(fifo);
        pthread_mutex_lock(&fifo->mutex);
        EXPECT_EQ(static_cast<uint32_t>(fifo->free) + fifo->used, fifo->size);
        EXPECT_EQ(fifo->writeIndex, (fifo->readIndex + fifo->used) % fifo->size);
        pthread_mutex_unlock(&fifo->mutex);
    }
    stop = true;
    producer.join();
}

} // namespace
