#pragma once
// Which HID interface the library uses, decided after each enumeration. Any
// device change leads to an enumeration, so only a real change of what is
// present opens or closes the handset.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cmhid {

struct FoundInterface {
    std::wstring path;
    bool usable = false; // reports of the chip's length
};

struct ScanDecision {
    bool closeOpen = false;              // the open interface is no longer present
    std::vector<std::wstring> tryToOpen; // in order; the first that opens is used
    // A present handset held back after failing; it may be tried this much later.
    std::optional<std::uint32_t> heldBackMs;
};

// After an arrival the interface may refuse to open for a moment.
constexpr std::uint32_t kOpenRetryMs[] = {10, 50, 100, 250, 500};
// A handset that opened and then failed while still present (its read, a
// stalled transfer) is opened again after these pauses, the last one repeated
// for as long as it keeps failing: each opening is an arrival for the
// library's users, so a broken handset must not make a stream of them.
constexpr std::uint32_t kFailedRetryMs[] = {1000, 2000, 5000, 10000, 30000, 60000};
// Open this long, a handset that fails is taken for having worked: its pauses
// start again from the first.
constexpr double kWorkedForMs = 60000;

class Presence {
public:
    ScanDecision afterScan(const std::vector<FoundInterface>& found, double nowMs);
    // The outcome of the decision's opens: the path that opened, or none.
    // Answers how long to wait before scanning again, when it is worth it.
    std::optional<std::uint32_t> afterOpen(const ScanDecision& decision, const std::optional<std::wstring>& opened,
                                           double nowMs);
    // The open handset is no longer present.
    void closed() { open_.reset(); }
    // The open handset was closed for an error while it may still be present.
    // Answers how long to wait before scanning again.
    std::uint32_t failed(double nowMs);
    bool isOpen() const { return open_.has_value(); }

private:
    struct Failing {
        std::wstring path;
        std::size_t failures = 0;
        double retryAtMs = 0;
    };

    std::optional<std::wstring> open_;
    double openedAtMs_ = 0;
    std::size_t retries_ = 0;
    std::optional<Failing> failing_;
};

// Device paths differ in case between the system's notifications and SetupAPI.
bool samePath(const std::wstring& a, const std::wstring& b);

} // namespace cmhid
