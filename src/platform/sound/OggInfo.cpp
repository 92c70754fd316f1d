#include "platform/sound/OggInfo.h"

#include <array>
#include <cstring>
#include <fstream>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kPageHeader = 27;

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::int64_t le64(const unsigned char* p) {
    return static_cast<std::int64_t>(std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32);
}

// Ogg's page checksum: CRC-32, polynomial 0x04c11db7, unreflected, with the
// checksum field read as zero.
std::uint32_t pageCrc(const unsigned char* page, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = i >= 22 && i < 26 ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xff];
    }
    return crc;
}

// The size of the whole page starting at `at`, when one with a good checksum
// starts there; 0 otherwise.
std::size_t pageAt(const std::vector<unsigned char>& d, std::size_t at) {
    if (at + kPageHeader > d.size() || std::memcmp(&d[at], "OggS", 4) != 0 || d[at + 4] != 0) return 0;
    const std::size_t segments = d[at + 26];
    if (at + kPageHeader + segments > d.size()) return 0;
    std::size_t size = kPageHeader + segments;
    for (std::size_t i = 0; i < segments; ++i) size += d[at + kPageHeader + i];
    if (at + size > d.size()) return 0;
    return pageCrc(&d[at], size) == le32(&d[at + 22]) ? size : 0;
}

}  // namespace

std::int64_t OggInfo::durationMs() const {
    if (sampleRate <= 0) return 0;
    return (samples * 1000 + sampleRate - 1) / sampleRate;
}

std::optional<OggInfo> readOggInfo(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // The first page holds the identification header alone.
    const std::size_t first = pageAt(d, 0);
    if (first == 0) return std::nullopt;
    const std::size_t packet = kPageHeader + d[26];
    if (first < packet + 16 || d[packet] != 1 || std::memcmp(&d[packet + 1], "vorbis", 6) != 0) return std::nullopt;
    OggInfo info;
    info.channels = d[packet + 11];
    info.sampleRate = static_cast<int>(le32(&d[packet + 12]));
    if (info.channels == 0 || info.sampleRate <= 0) return std::nullopt;

    // The last good page of that stream that ends a packet tells the length.
    const std::uint32_t serial = le32(&d[14]);
    for (std::size_t at = d.size() >= kPageHeader ? d.size() - kPageHeader + 1 : 0; at-- > 0;) {
        if (d[at] != 'O' || pageAt(d, at) == 0 || le32(&d[at + 14]) != serial) continue;
        const std::int64_t granule = le64(&d[at + 6]);
        if (granule < 0) continue;  // -1: no packet ends on this page
        info.samples = granule;
        return info;
    }
    return std::nullopt;
}

}  // namespace platform
