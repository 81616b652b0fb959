/*
 * Splits a registry path into a subkey and a value name at its last backslash, trimming stray
 * backslashes around both parts.
 */
#include <app/core/registry_path.h>

namespace app {

namespace {

std::string_view withoutLeading(std::string_view s, char c)
{
    const auto first = s.find_first_not_of(c);
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

std::string_view withoutTrailing(std::string_view s, char c)
{
    const auto last = s.find_last_not_of(c);
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

} // namespace

// Example: "\Software\App\Sel" loses its leading backslash and splits at the last one, giving
// subkey "Software\App" and value "Sel".
RegistryPath splitRegistryPath(std::string_view fullPath)
{
    const std::string_view path = withoutLeading(fullPath, '\\');
    const auto split = path.rfind('\\');
    // With no backslash left, the whole path is the value name and the subkey is empty.
    if (split == std::string_view::npos)
        return {std::string{}, std::string{path}};

    const std::string_view subkey = withoutTrailing(path.substr(0, split), '\\');
    // A trailing backslash is itself the last one, so "App\Sel\" splits there and the value name
    // comes out empty.
    const std::string_view value = withoutLeading(withoutTrailing(path.substr(split), '\\'), '\\');
    return {std::string{subkey}, std::string{value}};
}

} // namespace app
