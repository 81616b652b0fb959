#pragma once
// The notifications that the control window's own forwarder has posted to it,
// oldest first. Any program can post the same registered messages to the
// window; it acts on a message only when it is the oldest one its forwarder
// posted and it has not yet taken, so that a copy from elsewhere changes
// nothing: no key is read again, no arrival runs twice.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvex {

struct PostedMessage {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;

    friend bool operator==(const PostedMessage& a, const PostedMessage& b)
    {
        return a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
    }
};

// Not locked: the forwarder records and posts under one lock, so that the
// order here is the order of the window's queue, and the window takes under it.
class PostedMessages {
public:
    // Far beyond what a window that keeps up leaves pending; a window that has
    // stopped taking its messages loses the newest, as a full queue would.
    static constexpr std::size_t kCapacity = 1024;

    // Made before the post; false when full, and the post is not made then.
    bool record(const PostedMessage& m);
    // Undoes the newest record, for a post that failed.
    void dropNewest();
    // True when m is the oldest message recorded, which is then taken.
    bool take(const PostedMessage& m);
    void clear() { count_ = 0; }
    std::size_t size() const { return count_; }

private:
    std::array<PostedMessage, kCapacity> ring_{};
    std::size_t oldest_ = 0;
    std::size_t count_ = 0;
};

} // namespace quorvex
