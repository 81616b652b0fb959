#pragma once
// A ring of records that one process appends to and others read: every record
// appended gets the next index, and the ring keeps the last Capacity of them.
// Plain data that is valid when zeroed, so that it can sit in a block of shared
// memory; whoever appends or reads holds that block's lock. The reader copies
// records out under the lock and waits for one by polling.

#include <platform/clock.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

template <typename Record>
struct IndexedRecord {
    std::uint64_t index;
    Record record;
};

template <typename Record, std::uint32_t Capacity>
struct RecordRing {
    static_assert(std::is_trivially_copyable_v<Record>, "records are shared between processes");

    std::uint64_t count; // records ever appended; record i is in slot i % Capacity
    Record slots[Capacity];

    // The slot of the next record, already counted: fill it before the lock goes.
    Record& append()
    {
        Record& slot = slots[count % Capacity];
        ++count;
        return slot;
    }

    // The index of the oldest record the ring still holds.
    std::uint64_t oldest() const { return count > Capacity ? count - Capacity : 0; }

    // Record `index`, or null once it has been overwritten (or before it exists).
    Record* find(std::uint64_t index)
    {
        return index >= oldest() && index < count ? &slots[index % Capacity] : nullptr;
    }

    // Copies of the records from index `from` on that are still held, oldest first.
    std::vector<IndexedRecord<Record>> since(std::uint64_t from) const
    {
        std::vector<IndexedRecord<Record>> out;
        for (std::uint64_t i = std::max(from, oldest()); i < count; ++i)
            out.push_back({i, slots[i % Capacity]});
        return out;
    }
};

// The first entry at index `from` or later that matches, waiting up to
// timeoutMs for it. read(from) answers the entries (anything with an `index`)
// from index `from` on, copied under the ring's lock.
template <typename Read, typename Match>
auto waitRecord(Read&& read, std::uint64_t from, Match&& match, std::uint32_t timeoutMs, Clock& clock,
                std::uint32_t pollMs = 1) -> std::optional<typename decltype(read(from))::value_type>
{
    const double deadline = clock.nowMs() + timeoutMs;
    for (;;) {
        for (auto& entry : read(from)) {
            if (match(std::as_const(entry)))
                return std::move(entry);
            from = entry.index + 1;
        }
        if (clock.nowMs() >= deadline)
            return std::nullopt;
        clock.sleepMs(pollMs);
    }
}

} // namespace platform
