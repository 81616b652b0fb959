/*
 * Finds HID interfaces through SetupAPI and describes each: its path, vendor and product IDs,
 * version, capabilities and whether it opens for read and write. Both public lookups share
 * enumerate, which with filter set drops any interface whose IDs differ. An interface that cannot
 * be described is skipped, so one bad entry never hides the rest.
 */
#include <cmhid/win/hid_devices.h>

#include <cmhid/win/hid_api.h>

namespace cmhid::win {

namespace {

// Lets UniqueResource destroy the list; INVALID_HANDLE_VALUE is what SetupDiGetClassDevsW returns
// on failure, so a failed call holds nothing to free.
struct DevInfoTraits {
    using pointer = HDEVINFO;
    static pointer invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(pointer h) noexcept { ::SetupDiDestroyDeviceInfoList(h); }
};
using UniqueDevInfo = platform::UniqueResource<DevInfoTraits>;

// A generous bound: the loop ends at ERROR_NO_MORE_ITEMS long before.
constexpr DWORD kMaxInterfaces = 1024;

platform::win::UniqueFile openWith(const std::wstring& path, DWORD access, DWORD flags)
{
    return platform::win::UniqueFile(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, OPEN_EXISTING, flags, nullptr));
}

std::optional<HidCaps> capsOf(HANDLE h)
{
    PHIDP_PREPARSED_DATA data = nullptr;
    if (!::HidD_GetPreparsedData(h, &data))
        return std::nullopt;
    HIDP_CAPS caps{};
    const NTSTATUS status = ::HidP_GetCaps(data, &caps);
    ::HidD_FreePreparsedData(data);
    if (status != HIDP_STATUS_SUCCESS)
        return std::nullopt;
    return HidCaps{caps.UsagePage, caps.Usage, caps.InputReportByteLength, caps.OutputReportByteLength,
                   caps.FeatureReportByteLength};
}

std::optional<std::wstring> interfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& itf)
{
    DWORD required = 0;
    ::SetupDiGetDeviceInterfaceDetailW(set, &itf, nullptr, 0, &required, nullptr);
    // The first call only sizes the detail; sizes below the fixed header or above 64 KiB are
    // rejected before allocating.
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || required > 64 * 1024)
        return std::nullopt;
    // 8-byte units keep the structure aligned.
    std::vector<std::uint64_t> storage((required + 7) / 8 + 1);
    // Rounding up plus one word: required 100 gives 107 / 8 + 1 = 14 words, 112 bytes.
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!::SetupDiGetDeviceInterfaceDetailW(set, &itf, detail, required, nullptr, nullptr))
        return std::nullopt;
    // Bounding wcsnlen by the bytes the call filled keeps a path without a terminator inside the
    // buffer.
    const std::size_t maxChars = (required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
    return std::wstring(detail->DevicePath, wcsnlen(detail->DevicePath, maxChars));
}

std::vector<HidDevice> enumerate(bool filter, USHORT vendorId, USHORT productId)
{
    std::vector<HidDevice> found;
    GUID hidGuid;
    ::HidD_GetHidGuid(&hidGuid);
    UniqueDevInfo set(::SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set)
        return found;
    for (DWORD i = 0; i < kMaxInterfaces; ++i) {
        SP_DEVICE_INTERFACE_DATA itf{};
        itf.cbSize = sizeof(itf);
        // Any failure ends the walk, normally ERROR_NO_MORE_ITEMS past the last index.
        if (!::SetupDiEnumDeviceInterfaces(set.get(), nullptr, &hidGuid, i, &itf))
            break;
        auto path = interfacePath(set.get(), itf);
        if (!path)
            continue;
        HidDevice dev;
        dev.path = *path;
        // Access 0 is enough for attributes and capabilities, on every collection.
        auto query = openWith(dev.path, 0, 0);
        if (!query)
            continue;
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof(attributes);
        if (!::HidD_GetAttributes(query.get(), &attributes))
            continue;
        dev.vendorId = attributes.VendorID;
        dev.productId = attributes.ProductID;
        dev.version = attributes.VersionNumber;
        // Filtering comes before the caps query and the read/write probe, so a non-matching device
        // costs one open.
        if (filter && (dev.vendorId != vendorId || dev.productId != productId))
            continue;
        // Empty when the capabilities cannot be read; callers check it before use.
        dev.caps = capsOf(query.get());
        // The probe handle is a temporary closed at once; any failure to open for read and write
        // shows as ZeroOnly.
        dev.access = openReadWrite(dev.path) ? Access::ReadWrite : Access::ZeroOnly;
        found.push_back(std::move(dev));
    }
    return found;
}

} // namespace

std::vector<HidDevice> listHidDevices()
{
    return enumerate(false, 0, 0);
}

std::vector<HidDevice> findHidDevices(USHORT vendorId, USHORT productId)
{
    return enumerate(true, vendorId, productId);
}

platform::win::UniqueFile openReadWrite(const std::wstring& path)
{
    return openWith(path, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
}

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

} // namespace cmhid::win
