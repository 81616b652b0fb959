/*
 * Tests the word lock through a fake system object the lock calls back into for thread ids, a
 * pause while spinning, a timed wait on a wake event, a wake, a check on ended threads and a
 * clock. Each test takes and gives back the lock through platform::acquireWordLock and
 * releaseWordLock, then reads the lock's word directly to check its owner or that it is free. The
 * cases cover exclusion under contention, repeated acquisition by the owner, taking over from a
 * thread that ended holding the lock, and giving up on an owner that is still alive.
 */
#include <platform/word_lock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using platform::WordLock;

namespace {

// Threads with ids of their own, an auto-reset wake event, and threads the
// test declares ended.
class FakeSystem {
public:
    std::uint32_t currentThread()
    {
        // A function-local static shared by every FakeSystem, so ids are unique across the whole
        // run and never reused: an ended thread's id can never match a later thread's. The first
        // thread to ask gets 1.
        static std::atomic<std::uint32_t> nextId{1};
        // Fixed per thread, so repeated calls on one thread return the same id.
        thread_local const std::uint32_t id = nextId.fetch_add(1);
        return id;
    }
    void spinPause() { std::this_thread::yield(); }
    bool waitForWake(std::uint32_t ms)
    {
        std::unique_lock<std::mutex> guard(mutex_);
        const bool woken = signalled_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return set_; });
        // Clearing the flag whether or not the wait saw it makes the event auto-reset, so one
        // wake() satisfies at most one waitForWake; a wait that runs out without a wake returns
        // false.
        set_ = false;
        return woken;
    }
    void wake()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        set_ = true;
        signalled_.notify_one();
    }
    bool threadEnded(std::uint32_t id)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Only ids passed to end() count as ended; a thread that has merely exited still counts as
        // alive, which is why the takeover test calls end() itself.
        return ended_.count(id) != 0;
    }
    void end(std::uint32_t id)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ended_.insert(id);
    }
    double nowMs()
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
    std::set<std::uint32_t> ended_;
};

// Both helpers decode a single atomic load, so owner and state come from one snapshot of the word.
std::uint32_t ownerOf(const WordLock& lock) { return platform::word_lock::owner(lock.word.load()); }
bool isFree(const WordLock& lock) { return platform::word_lock::state(lock.word.load()) == platform::word_lock::kFree; }

} // namespace

TEST(WordLock, OneOwnerAtATimeUnderContention)
{
    FakeSystem system;
    WordLock lock;
    int counter = 0; // guarded by the lock only
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                platform::acquireWordLock(lock, system, 10000);
                // inside counts threads between acquire and release; a non-zero value before this
                // thread's increment means two threads held the lock at once.
                if (inside.fetch_add(1) != 0)
                    overlapped = true;
                ++counter;
                inside.fetch_sub(1);
                platform::releaseWordLock(lock, system);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // 4 threads times 20000 rounds; a lost increment of the plain counter would show as fewer than
    // 80000.
    EXPECT_EQ(80000, counter);
    EXPECT_FALSE(overlapped.load());
    EXPECT_TRUE(isFree(lock));
}

TEST(WordLock, TheOwnerTakesItAgainAndReleasesOnTheLastRelease)
{
    FakeSystem system;
    WordLock lock;
    platform::acquireWordLock(lock, system, 1000);
    platform::acquireWordLock(lock, system, 1000);
    platform::releaseWordLock(lock, system);
    // After one release of two acquisitions, this thread still owns the lock.
    EXPECT_EQ(system.currentThread(), ownerOf(lock));
    platform::releaseWordLock(lock, system);
    EXPECT_TRUE(isFree(lock));
    platform::releaseWordLock(lock, system); // one too many changes nothing
    EXPECT_TRUE(isFree(lock));
}

TEST(WordLock, AWaiterTakesOverFromAnOwnerThatEnded)
{
    FakeSystem system;
    WordLock lock;
    std::uint32_t dead = 0;
    std::thread([&] {
        platform::acquireWordLock(lock, system, 1000);
        // The id is read while the thread still holds the lock, so it is the owner id stored in
        // the word.
        dead = system.currentThread();
    }).join(); // ends holding it
    // The thread is marked ended only after it has exited, so the waiter below meets a lock held
    // by an ended thread.
    system.end(dead);

    const double start = system.nowMs();
    platform::acquireWordLock(lock, system, 60000);
    EXPECT_LT(system.nowMs() - start, 30000.0); // found at a slice, long before the wait runs out
    EXPECT_EQ(system.currentThread(), ownerOf(lock));
    platform::releaseWordLock(lock, system);
    EXPECT_TRUE(isFree(lock));
}

TEST(WordLock, AWaiterGivesUpOnAHungOwnerAndLeavesItTheLock)
{
    FakeSystem system;
    WordLock lock;
    ASSERT_TRUE(platform::acquireWordLock(lock, system, 1000)); // this thread hangs holding it
    const std::uint32_t hung = system.currentThread();
    double waited = 0;
    bool got = true;
    std::thread([&] {
        const double start = system.nowMs();
        got = platform::acquireWordLock(lock, system, 100);
        waited = system.nowMs() - start;
        if (got)
            platform::releaseWordLock(lock, system);
    }).join();
    EXPECT_FALSE(got);
    EXPECT_GE(waited, 100.0);
    // The waiter that timed out left the word as it was: the hung thread still owns it, and that
    // thread's own release frees it.
    EXPECT_EQ(hung, ownerOf(lock));
    platform::releaseWordLock(lock, system); // the hung owner comes back
    EXPECT_TRUE(isFree(lock));
    // Once freed by that release, the lock can be taken again.
    EXPECT_TRUE(platform::acquireWordLock(lock, system, 100));
    platform::releaseWordLock(lock, system);
}
