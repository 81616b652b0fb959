/*
 * Tests PostedMessages as a bounded queue of posted messages. record appends and fails when full,
 * take succeeds only for the oldest entry and removes it, dropNewest undoes the latest record, and
 * clear empties the queue.
 */
#include <handsetlib/core/posted_messages.h>

#include <gtest/gtest.h>

using quorvex::PostedMessage;
using quorvex::PostedMessages;

namespace {

constexpr PostedMessage kGpioKey{0xC101, 2, 0};
constexpr PostedMessage kGpioRelease{0xC101, 12, 0};
constexpr PostedMessage kAdded{0xC102, 0, 0};

} // namespace

TEST(PostedMessages, OnlyTheOldestPostIsTakenAndEachOnlyOnce)
{
    PostedMessages posted;
    ASSERT_TRUE(posted.record(kGpioKey));
    ASSERT_TRUE(posted.record(kGpioRelease));

    struct Step {
        const char* name;
        PostedMessage arriving;
        bool taken;
    };
    // The steps run in order against one queue, so each take sees what the steps before it left:
    // the release is refused while the key post is still oldest, then accepted once the key is
    // taken.
    const Step steps[] = {
        {"another program's arrival", kAdded, false},
        {"the later post before the earlier", kGpioRelease, false},
        {"same message, another lParam", {0xC101, 2, 1}, false},
        {"the oldest post", kGpioKey, true},
        {"a copy of it", kGpioKey, false},
        {"the next post", kGpioRelease, true},
        {"anything once all are taken", kGpioRelease, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(posted.take(step.arriving), step.taken);
    }
    EXPECT_EQ(posted.size(), 0u);
}

TEST(PostedMessages, FullRefusesAndAFailedPostIsUndone)
{
    PostedMessages posted;
    // This fills every slot, with the second field 0 to kCapacity-1 keeping the entries distinct.
    for (std::size_t i = 0; i < PostedMessages::kCapacity; ++i)
        ASSERT_TRUE(posted.record({0xC101, i, 0}));
    EXPECT_FALSE(posted.record(kAdded)) << "the newest is refused, nothing is overwritten";
    EXPECT_TRUE(posted.take({0xC101, 0, 0}));
    // Taking the oldest frees one slot, so this record goes in past the end of the ring.
    EXPECT_TRUE(posted.record(kAdded)) << "room again, across the end of the ring";
    posted.dropNewest(); // its post failed
    // These takes drain the remaining entries in the order they were recorded; after dropNewest,
    // kAdded is no longer among them.
    for (std::size_t i = 1; i < PostedMessages::kCapacity; ++i)
        ASSERT_TRUE(posted.take({0xC101, i, 0}));
    EXPECT_FALSE(posted.take(kAdded));

    posted.record(kAdded);
    posted.clear();
    EXPECT_FALSE(posted.take(kAdded));
}
