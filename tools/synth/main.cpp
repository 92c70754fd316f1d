// Pimko's sound synthesiser: builds every clip of the app from sines, noise,
// FM and a small formant voice, and writes them as 16-bit mono 44100 Hz WAV.
// Usage: pimko_synth <output folder> [--report]

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Clips.h"

namespace {

bool sameContent(const std::filesystem::path& p, const std::string& bytes) {
    std::error_code ec;
    if (std::filesystem::file_size(p, ec) != bytes.size() || ec) return false;
    std::ifstream in(p, std::ios::binary);
    std::string old(bytes.size(), '\0');
    in.read(old.data(), static_cast<std::streamsize>(old.size()));
    return in && old == bytes;
}

// Writes through a temporary file so a reader never sees half a clip; an
// unchanged clip is left alone, so its time stamp stays.
bool writeClip(const std::filesystem::path& p, const std::string& bytes, std::string& error) {
    if (sameContent(p, bytes)) return true;
    std::filesystem::path tmp = p;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            error = "cannot write " + tmp.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, p, ec);
    if (ec) {
        error = "cannot rename " + tmp.string() + " to " + p.string() + ": " + ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool report = argc == 3 && std::strcmp(argv[2], "--report") == 0;
    if (argc != 2 && !report) {
        std::fprintf(stderr, "usage: %s <output folder> [--report]\n", argc > 0 ? argv[0] : "pimko_synth");
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "pimko_synth: cannot create %s: %s\n", dir.c_str(),
                     ec ? ec.message().c_str() : "not a folder");
        return 1;
    }
    for (const synth::ClipSpec& clip : synth::allClips()) {
        synth::Track t = clip.make();
        const double limited = synth::master(t, synth::kTargetLufs, synth::kCeilingDb, clip.fadeIn, clip.fadeOut);
        if (report)
            std::printf("%-20s %6.3f s  peak %6.2f dBFS  loudness %6.2f LUFS  limited %4.1f dB\n", clip.name,
                        t.seconds(), synth::peakDb(t), synth::loudness(t), limited);
        std::string error;
        if (!writeClip(dir / (std::string(clip.name) + ".wav"), synth::wavBytes(t), error)) {
            std::fprintf(stderr, "pimko_synth: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
