// Key report words to key codes, and the codes through the main window's
// routing for a selection from the first byte; the adapters only count.

#include <app/core/key_routing.h>
#include <handsetlib/core/key_table.h>

#include "virtual_clock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class Host final : public app::KeyRoutingHost {
public:
    int owned = 0;
    void turnOnBuzzer(int) override {}
    bool acquireScanWindow(std::uint32_t) override { return ++owned == 1; }
    void releaseScanWindow() override { --owned; }
    app::SkypeCallFlags skypeCallFlags() override { return {}; }
    app::WindowHandle targetWindow() override { return nullptr; }
    void skypeKey(int, bool, const app::SkypeCallFlags&) override {}
    void net2PhoneKey(int, bool) override { check(); }
    void msnMessengerKey(int, bool) override { check(); }
    void sjPhoneKey(int, bool) override { check(); }
    void xLiteKey(int, bool, app::WindowHandle) override { check(); }
    void eyeBeamKey(int, bool, app::WindowHandle) override { check(); }

private:
    // No adapter runs without the scan-window mutex.
    void check() const
    {
        if (owned != 1)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto selected = static_cast<app::SoftphoneIndex>(static_cast<std::int8_t>(data[0]));
    Host host;
    testing_support::VirtualClock clock;
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        const auto scan = static_cast<std::uint16_t>(data[i] | (data[i + 1] << 8));
        const quorvex::KeyEvent key = quorvex::translateKeyScan(scan);
        if (key.code < 0 || key.code > 21 || (key.code == 0 && key.pressed))
            std::abort();
        if (key.code != 0)
            app::routeKey(host, clock, key.pressed ? app::KeyDirection::Down : app::KeyDirection::Up, key.code,
                          selected);
        if (host.owned != 0)
            std::abort(); // the mutex is always released
    }
    return 0;
}
