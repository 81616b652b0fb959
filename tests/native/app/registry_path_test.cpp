/*
 * Checks how a registry path splits into subkey and value name, and how the stored value's raw
 * bytes become a DWORD. PrintTo lets gtest print a RegistryPath when a comparison fails.
 */
#include <app/core/registry_path.h>
#include <app/core/registry_value.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using app::RegistryPath;

namespace app {

void PrintTo(const RegistryPath& p, std::ostream* os)
{
    *os << "{subkey \"" << p.subkey << "\", value \"" << p.valueName << "\"}";
}

} // namespace app

// The last backslash separates the value name; leading backslashes and runs of them before the
// value name are dropped, but a double backslash inside the subkey stays, as in A\\B.
TEST(RegistryPath, Splitting)
{
    struct Row {
        const char* path;
        RegistryPath expected;
    };
    const Row rows[] = {
        {"Software\\Torvel\\Subkey\\type", {"Software\\Torvel\\Subkey", "type"}},
        {"\\\\Software\\Torvel\\type", {"Software\\Torvel", "type"}},
        {"type", {"", "type"}},
        {"\\type", {"", "type"}},
        {"Software\\\\\\type", {"Software", "type"}},
        {"A\\\\B\\C", {"A\\\\B", "C"}},
        // A path ending in a backslash names the key's default value.
        {"Software\\Sub\\", {"Software\\Sub", ""}},
        {"Software\\Sub\\\\", {"Software\\Sub", ""}},
        {"\\\\\\", {"", ""}},
        {"", {"", ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(app::splitRegistryPath(row.path), row.expected);
    }
}

TEST(RegistryPath, TheSelectionValue)
{
    EXPECT_EQ(app::splitRegistryPath(app::kSelectionValuePath), (RegistryPath{"Software\\Torvel\\Subkey", "type"}));
}

// Bytes overwrite the previous value from its lowest byte up: "3" with its NUL sets 0x33 and then
// 0x00, leaving 0xAABB0033. More than four bytes, or a null pointer with a size, gives no value.
TEST(RegistryValue, BytesOfAnyTypeLaidOverThePreviousValue)
{
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint32_t> expected;
    };
    const std::uint32_t previous = 0xAABBCCDD;
    const Row rows[] = {
        {"a DWORD", {3, 0, 0, 0}, 3u},
        {"minus one", {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu},
        {"empty: nothing changes", {}, previous},
        {"one byte: only the lowest changes", {0x04}, 0xAABBCC04u},
        {"a string \"3\" with its NUL", {'3', 0}, 0xAABB0033u},
        {"five bytes: refused", {1, 2, 3, 4, 5}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(app::dwordFromValueBytes(previous, row.bytes.data(), row.bytes.size()), row.expected);
    }
    EXPECT_EQ(app::dwordFromValueBytes(previous, nullptr, 2), std::nullopt);
}
