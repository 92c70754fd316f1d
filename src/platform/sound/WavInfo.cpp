/*
 * Reads a WAV file's format and data size from its chunk headers, leaving the samples unread.
 * After the 12-byte RIFF header it walks from chunk to chunk, skipping unknown ones, and returns
 * at the first data chunk. Any malformed or truncated step on the way gives nullopt. The duration
 * is then worked out from the byte rate alone.
 */
#include "platform/sound/WavInfo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace platform {

namespace {

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

int le16(const unsigned char* p) { return int(p[0]) | int(p[1]) << 8; }

bool readBytes(std::ifstream& in, unsigned char* out, std::size_t n) {
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

}  // namespace

std::int64_t WavInfo::durationMs() const {
    if (byteRate == 0) return 0;
    // Rounds up, in 64 bits because the product can exceed 32: 100 bytes at 88200 bytes per second
    // last 1.13 ms and give 2.
    return (std::int64_t(dataBytes) * 1000 + byteRate - 1) / byteRate;
}

std::optional<WavInfo> readWavInfo(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::int64_t fileSize = in.tellg();
    in.seekg(0);

    std::array<unsigned char, 12> riff{};
    if (!readBytes(in, riff.data(), riff.size())) return std::nullopt;
    if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) return std::nullopt;

    WavInfo info;
    bool haveFmt = false;
    std::int64_t pos = 12;
    for (;;) {
        std::array<unsigned char, 8> head{};
        if (!readBytes(in, head.data(), head.size())) return std::nullopt;
        // pos now marks the start of the chunk's body and stays there while fmt is read, so the
        // later seek also skips any bytes of fmt beyond the first 16.
        pos += 8;
        const std::uint32_t size = le32(head.data() + 4);
        if (std::memcmp(head.data(), "fmt ", 4) == 0) {
            if (size < 16) return std::nullopt;
            std::array<unsigned char, 16> fmt{};
            if (!readBytes(in, fmt.data(), fmt.size())) return std::nullopt;
            info.format = le16(fmt.data());
            info.channels = le16(fmt.data() + 2);
            info.sampleRate = static_cast<int>(le32(fmt.data() + 4));
            info.byteRate = le32(fmt.data() + 8);
            info.bitsPerSample = le16(fmt.data() + 14);
            if (info.byteRate == 0) return std::nullopt;
            haveFmt = true;
        } else if (std::memcmp(head.data(), "data", 4) == 0) {
            // The format has to come before the data, or there would be no byte rate to return
            // with the size.
            if (!haveFmt) return std::nullopt;
            // Streaming writers leave the size open; trust the file's real end.
            info.dataBytes = static_cast<std::uint32_t>(std::min<std::int64_t>(size, fileSize - pos));
            return info;
        }
        // Chunks are padded to an even length.
        pos += std::int64_t(size) + (size & 1);
        // Checked against the size because a file stream may seek past its end without failing. A
        // chunk of 5 bytes has moved pos by 6 here.
        if (pos > fileSize) return std::nullopt;
        in.seekg(pos);
        if (!in) return std::nullopt;
    }
}

}  // namespace platform
