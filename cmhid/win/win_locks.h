#pragma once
// The chip-access logic's locks over slim reader/writer locks.

#include <cmhid/core/chip_session.h>

#include <platform/win/sync.h>

namespace cmhid::win {

class SrwLock final : public Lock {
public:
    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }

private:
    platform::win::SrwMutex mutex_;
};

} // namespace cmhid::win
