#pragma once
// Reads the frames of a classic pcap file (either byte order), for tests and
// the benchmark. Bounded: a record that claims more than the file holds ends
// the reading.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sipwatch_tests {

struct PcapFile {
    int linkType = -1;
    std::vector<std::vector<std::uint8_t>> frames;
};

inline PcapFile readPcap(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PcapFile file;
    if (b.size() < 24)
        return file;
    const bool swapped = b[0] == 0xD4 && b[1] == 0xC3;
    auto u32 = [&](std::size_t at) {
        return swapped ? std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
                             std::uint32_t{b[at + 3]} << 24
                       : std::uint32_t{b[at + 3]} | std::uint32_t{b[at + 2]} << 8 | std::uint32_t{b[at + 1]} << 16 |
                             std::uint32_t{b[at]} << 24;
    };
    file.linkType = static_cast<int>(u32(20) & 0x0FFFFFFF);
    std::size_t at = 24;
    while (at + 16 <= b.size()) {
        const std::size_t caplen = u32(at + 8);
        at += 16;
        if (caplen > b.size() - at)
            break;
        file.frames.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at),
                                 b.begin() + static_cast<std::ptrdiff_t>(at + caplen));
        at += caplen;
    }
    return file;
}

} // namespace sipwatch_tests
