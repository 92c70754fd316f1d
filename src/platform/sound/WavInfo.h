#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// What a RIFF/WAVE header says about its clip; read without an audio device.
struct WavInfo {
    int format = 0;  // 1: PCM
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::uint32_t byteRate = 0;
    std::uint32_t dataBytes = 0;  // as far as the file really goes

    // data size / byte rate, rounded up to whole milliseconds.
    std::int64_t durationMs() const;
};

// nullopt when the file cannot be read or is not a RIFF/WAVE file with a
// "fmt " chunk before its "data" chunk.
std::optional<WavInfo> readWavInfo(const std::filesystem::path& file);

}  // namespace platform
