/*
 * Keeps one DWORD registry value under a root key. The constructor splits the full path into
 * subkey and value name and reads at once. read() answers the stored number or the default, and
 * set() stores a new number through write(). ok_ records whether the last read or write succeeded.
 */
#include <app/win/registry_dword.h>

#include <app/core/registry_path.h>
#include <app/core/registry_value.h>

#include <platform/win/handles.h>

#include <array>

namespace app::win {

RegistryDword::RegistryDword(const std::string& fullPath, DWORD defaultValue, bool alwaysWrite, HKEY root)
    : root_(root), default_(defaultValue), alwaysWrite_(alwaysWrite)
{
    RegistryPath path = splitRegistryPath(fullPath);
    subkey_ = std::move(path.subkey);
    valueName_ = std::move(path.valueName);
    read();
}

DWORD RegistryDword::read()
{
    // Cleared first so that every early return leaves ok_ false. On failure value_ keeps its
    // previous number, and only the returned value falls back to default_.
    ok_ = false;
    platform::win::UniqueRegKey key;
    if (::RegOpenKeyExA(root_, subkey_.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return default_;
    // Four bytes at most: a longer value fails the read instead of overrunning.
    std::array<BYTE, 4> bytes{};
    DWORD size = static_cast<DWORD>(bytes.size());
    if (::RegQueryValueExA(key.get(), valueName_.c_str(), nullptr, nullptr, bytes.data(), &size) != ERROR_SUCCESS)
        return default_;
    const auto read = dwordFromValueBytes(value_, bytes.data(), size);
    if (!read)
        return default_;
    value_ = *read;
    ok_ = true;
    return value_;
}

void RegistryDword::set(DWORD value)
{
    // An unchanged value is written again only when alwaysWrite_ is set.
    if (value != value_ || alwaysWrite_) {
        value_ = value;
        write();
    }
}

void RegistryDword::write()
{
    ok_ = false;
    platform::win::UniqueRegKey key;
    // Creates the subkey when it is missing, so a first write also makes the key.
    if (::RegCreateKeyExA(root_, subkey_.c_str(), 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE, KEY_WRITE,
                          nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return;
    ok_ = ::RegSetValueExA(key.get(), valueName_.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value_),
                           sizeof value_) == ERROR_SUCCESS;
}

} // namespace app::win
