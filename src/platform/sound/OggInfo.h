#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// What an Ogg Vorbis file says about its clip, read without decoding: the
// sample rate from the identification header on the first page, the length
// from the granule position (samples so far) of the last page.
struct OggInfo {
    int channels = 0;
    int sampleRate = 0;
    std::int64_t samples = 0;

    // samples / rate, rounded up to whole milliseconds, as a WAV of the
    // same samples gives.
    std::int64_t durationMs() const;
};

// nullopt when the file cannot be read, is not Ogg Vorbis, or has no page
// with a good checksum that tells its length.
std::optional<OggInfo> readOggInfo(const std::filesystem::path& file);

}  // namespace platform
