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
};

// After an arrival the interface may refuse to open for a moment.
constexpr std::uint32_t kOpenRetryMs[] = {10, 50, 100, 250, 500};

class Presence {
public:
    ScanDecision afterScan(const std::vector<FoundInterface>& found) const;
    // The outcome of the decision's opens: the path that opened, or none.
    // Answers how long to wait before scanning again, when it is worth it.
    std::optional<std::uint32_t> afterOpen(const std::optional<std::wstring>& opened, bool hadCandidates);
    void closed() { open_.reset(); }
    bool isOpen() const { return open_.has_value(); }

private:
    std::optional<std::wstring> open_;
    std::size_t retries_ = 0;
};

// Device paths differ in case between the system's notifications and SetupAPI.
bool samePath(const std::wstring& a, const std::wstring& b);

} // namespace cmhid
