// The stored selection: a registry path and a value of any length and type,
// read as a DWORD and restored as the selection at start.

#include <app/core/registry_path.h>
#include <app/core/registry_value.h>
#include <app/core/softphone_selection.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t valueSize = std::min<std::size_t>(data[0] % 9, size - 1);
    const std::uint8_t* value = data + 1;
    const std::string_view path(reinterpret_cast<const char*>(data + 1 + valueSize), size - 1 - valueSize);

    const app::RegistryPath split = app::splitRegistryPath(path);
    if (split.subkey.size() + split.valueName.size() > path.size())
        std::abort();

    const auto read = app::dwordFromValueBytes(0, valueSize > 0 ? value : nullptr, valueSize);
    if (read.has_value() != (valueSize <= 4))
        std::abort();
    const app::SelectionChange change = app::restoreSelection({}, read.value_or(0), (data[0] & 0x80) != 0);
    // A stored value outside 0..5 selects nothing and is written back as it was.
    if (change.stored != read.value_or(0))
        std::abort();
    const app::SoftphoneIndex index = change.state.selectedSoftphone;
    if (!app::isSoftphone(index) && index != app::kSkype)
        std::abort();
    app::softphoneName(change.state.trayPopupIndex);
    return 0;
}
