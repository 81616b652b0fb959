#pragma once
// HID interfaces present on the system, through SetupAPI and hid.dll.

#include <platform/win/handles.h>

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cmhid::win {

struct HidCaps {
    USHORT usagePage = 0;
    USHORT usage = 0;
    USHORT inputLength = 0;   // including the report number byte
    USHORT outputLength = 0;
    USHORT featureLength = 0;
};

enum class Access {
    ReadWrite, // opened shared for reading and writing: usable
    ZeroOnly,  // only opens with access 0 (held exclusively by the system): not usable
    None,      // does not open at all
};

struct HidDevice {
    std::wstring path;
    USHORT vendorId = 0;
    USHORT productId = 0;
    USHORT version = 0;
    std::optional<HidCaps> caps;
    Access access = Access::None;
};

// Every present HID interface, or only those with the given vendor and
// product. Each is opened briefly to learn its attributes, capabilities and access.
std::vector<HidDevice> listHidDevices();
std::vector<HidDevice> findHidDevices(USHORT vendorId, USHORT productId);

// Opened as the chip needs it: read/write, shared, overlapped.
platform::win::UniqueFile openReadWrite(const std::wstring& path);

std::string narrow(const std::wstring& text);

} // namespace cmhid::win
