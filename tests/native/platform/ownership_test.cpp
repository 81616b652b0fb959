/*
 * Tests platform::Ownership, which tries acquire on a lock up to a given number of times with a
 * timeout, owns the lock only if one try succeeds, and releases it once: at destruction, at an
 * explicit release(), or when move assignment replaces what it held.
 */
#include <platform/ownership.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Answers acquire from a script and counts what is done with it.
struct ScriptedLock {
    std::vector<bool> answers;
    int acquires = 0;
    int releases = 0;
    bool acquire(std::uint32_t)
    {
        // Each call consumes the next scripted answer and counts the attempt; once the script runs
        // out it answers false without counting.
        return acquires < static_cast<int>(answers.size()) && answers[static_cast<size_t>(acquires++)];
    }
    void release() { ++releases; }
};

} // namespace

TEST(Ownership, ReleasesOnlyWhatItObtainedAndOnlyOnce)
{
    struct Row {
        const char* name;
        std::vector<bool> answers;
        int attempts;
        bool owned;
        int acquires;
    };
    const Row rows[] = {
        {"obtained at once", {true}, 1, true, 1},
        {"never obtained", {false}, 1, false, 1},
        {"obtained at the third wait", {false, false, true}, 3, true, 3},
        {"three waits run out", {false, false, false, true}, 3, false, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedLock lock{row.answers};
        {
            const platform::Ownership<ScriptedLock> owned(lock, 2000, row.attempts);
            EXPECT_EQ(owned.owned(), row.owned);
            EXPECT_EQ(lock.acquires, row.acquires);
        }
        EXPECT_EQ(lock.releases, row.owned ? 1 : 0);
    }

    ScriptedLock lock{{true}};
    {
        // With no attempt count given, the single scripted answer is enough to own the lock.
        platform::Ownership<ScriptedLock> owned(lock, 10);
        owned.release();
        // The bool conversion reports ownership, so after release() it is false and the destructor
        // must not release again.
        EXPECT_FALSE(owned);
    }
    EXPECT_EQ(lock.releases, 1) << "an early release is the only one";
}

TEST(Ownership, MovingHandsTheOwnershipOnAndReleasesOnce)
{
    ScriptedLock first{{true}};
    ScriptedLock second{{true}};
    {
        platform::Ownership<ScriptedLock> held(first, 10);
        platform::Ownership<ScriptedLock> taker(std::move(held));
        // The moved-from holder no longer owns anything, so only the taker releases first.
        EXPECT_FALSE(held);
        EXPECT_TRUE(taker);
        EXPECT_EQ(first.releases, 0) << "a move releases nothing";

        platform::Ownership<ScriptedLock> other(second, 10);
        // Move assignment releases the target's own lock (first) before taking second, which the
        // destructor of taker releases at the end of the block.
        taker = std::move(other);
        EXPECT_EQ(first.releases, 1) << "what the target held goes when it takes another";
        EXPECT_EQ(second.releases, 0);
    }
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.releases, 1);

    // A default-constructed Ownership refers to no lock and owns nothing.
    platform::Ownership<ScriptedLock> none;
    EXPECT_FALSE(none);
}
