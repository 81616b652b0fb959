/*
 * Tests platform::RecordRing, which numbers records from zero as they are appended and keeps only
 * the newest Capacity of them, and platform::waitRecord, which polls a reader from a start index
 * on a virtual clock until a predicate matches or the timeout passes.
 */
#include "virtual_clock.h"

#include <platform/record_ring.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Record {
    int value;
};

using Ring = platform::RecordRing<Record, 4>;

std::vector<std::uint64_t> indices(const std::vector<platform::IndexedRecord<Record>>& records)
{
    std::vector<std::uint64_t> out;
    for (const auto& r : records)
        out.push_back(r.index);
    return out;
}

} // namespace

TEST(RecordRing, KeepsTheLastCapacityRecordsUnderTheirIndices)
{
    // make_unique value-initialises the ring, so count starts at 0 with no records.
    auto ring = std::make_unique<Ring>(); // zeroed, as a new shared block is
    EXPECT_TRUE(ring->since(0).empty());
    EXPECT_EQ(ring->find(0), nullptr);

    for (int i = 0; i < 6; ++i)
        ring->append().value = 100 + i;
    EXPECT_EQ(ring->count, 6u);
    // With 6 appended and a capacity of 4, the oldest kept index is 6 - 4 = 2.
    EXPECT_EQ(ring->oldest(), 2u);

    const auto all = ring->since(0); // the two oldest were overwritten
    EXPECT_EQ(indices(all), (std::vector<std::uint64_t>{2, 3, 4, 5}));
    EXPECT_EQ(all.front().record.value, 102);
    EXPECT_EQ(all.back().record.value, 105);
    EXPECT_EQ(indices(ring->since(4)), (std::vector<std::uint64_t>{4, 5}));
    // since(count) and find(count) are empty, because no record has that index yet.
    EXPECT_TRUE(ring->since(6).empty());

    // Index 1 was overwritten, as were all indices below oldest().
    EXPECT_EQ(ring->find(1), nullptr);
    ASSERT_NE(ring->find(3), nullptr);
    EXPECT_EQ(ring->find(3)->value, 103);
    EXPECT_EQ(ring->find(6), nullptr);
}

TEST(RecordRing, WaitFindsTheFirstMatchFromItsIndexOnWithinTheTimeout)
{
    auto ring = std::make_unique<Ring>();
    testing_support::VirtualClock clock;
    // This record has index 0 and value 7; starting the wait from 1 means this match must be
    // skipped.
    ring->append().value = 7; // before `from`: never seen
    // Another process appends one record every 10 ms.
    int reads = 0;
    auto read = [&](std::uint64_t from) {
        ++reads;
        // A record with index n appears once the clock reaches 10n ms, and since C++17 reads count
        // before append() runs, its value is n, so value 7 first appears at index 7, at 70 ms.
        if (clock.nowMs() >= 10.0 * static_cast<double>(ring->count))
            ring->append().value = static_cast<int>(ring->count);
        return ring->since(from);
    };
    auto isSeven = [](const platform::IndexedRecord<Record>& r) { return r.record.value == 7; };

    const auto found = platform::waitRecord(read, 1, isSeven, 1000, clock);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->index, 7u);
    EXPECT_GE(clock.nowMs(), 70.0);
    EXPECT_LT(clock.nowMs(), 72.0) << "polled about every millisecond";

    const double before = clock.nowMs();
    // A predicate that never matches makes waitRecord return an empty result once the 50 ms
    // timeout has passed.
    EXPECT_FALSE(platform::waitRecord(read, 0, [](const auto&) { return false; }, 50, clock));
    EXPECT_GE(clock.nowMs() - before, 50.0);
    EXPECT_LT(clock.nowMs() - before, 52.0) << "the wait is bounded";
}
