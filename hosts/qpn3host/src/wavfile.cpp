/*
 * Connects the host's Audio type and its error strings to the xhwav reader and writer, and guards
 * what is read from disk. Whole files go through readFile into memory and then parseWav, while
 * WavInput reads a file block by block. Both ways check the path with checkInputFile before
 * opening it, and both ask the parser to refuse cut data and to check the block alignment.
 */
#include "qpn3host/wavfile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "wav_file.h"

namespace qpn3host {

using Kestrafin::uint8;
using Kestrafin::uint64;

bool parseWav(const std::vector<uint8>& bytes, Audio& audio, std::string& error) {
    audio = Audio{};
    xhwav::WavData read;
    const bool ok = xhwav::ParseWav(bytes.data(), bytes.size(), read, error,
                                    {.blockAlignChecked = true, .cutDataRefused = true});
    // Audio may be filled even when parsing failed, so the return value decides whether it counts.
    if (!read.channels.empty()) {
        audio.sampleRate = read.sampleRate;
        audio.channels = std::move(read.channels);
    }
    return ok;
}

std::vector<uint8> makeWav(const Audio& audio, int bitsPerSample) {
    // Any depth other than 64 gives 32-bit float.
    return xhwav::EncodeWav(audio.sampleRate, audio.channels,
                            bitsPerSample == 64 ? xhwav::WavSampleFormat::kFloat64 : xhwav::WavSampleFormat::kFloat32);
}

bool checkInputFile(const std::string& path, uint64 maxBytes, std::string& error) {
    std::error_code failed;
    const std::filesystem::path name(path);
    const std::filesystem::file_status status = std::filesystem::status(name, failed);
    if (failed || !std::filesystem::exists(status)) {
        error = "cannot open " + path;
        return false;
    }
    // Tested before anything is opened, since opening a pipe, for example, could block.
    if (!std::filesystem::is_regular_file(status)) {
        error = path + " is not a regular file";
        return false;
    }
    const uintmax_t size = std::filesystem::file_size(name, failed);
    if (failed) {
        error = "cannot open " + path;
        return false;
    }
    if (size > maxBytes) {
        error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    return true;
}

bool readFile(const std::string& path, std::vector<uint8>& bytes, std::string& error, uint64 maxBytes) {
    if (!checkInputFile(path, maxBytes, error)) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    bytes.clear();
    uint8 buffer[65536];
    size_t n;
    // The file may have grown since it was looked at: the limit holds for what is read.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() + n <= maxBytes)
        bytes.insert(bytes.end(), buffer, buffer + n);
    // When the limit stops the loop, n still holds the size of the chunk that was not added, so
    // only a read that reached the end of the file leaves n at 0.
    const bool ok = !std::ferror(f) && n == 0;
    std::fclose(f);
    if (!ok) error = "cannot read " + path;
    return ok;
}

bool WavInput::open(const std::string& path, std::string& error) {
    // A RIFF file holds at most 4 GiB after its first 8 bytes.
    if (!checkInputFile(path, 0xFFFFFFFFull + 8, error) || !source.Open(path, error)) return false;
    return reader.Open(source, error, {.blockAlignChecked = true, .cutDataRefused = true}) && !reader.IsCut();
}

bool WavInput::read(std::vector<std::vector<double>>& block, size_t frames, std::string& error) {
    // A short block counts as a failure, so the caller must not ask for more frames than remain.
    if (reader.ReadFrames(block, frames, error) == frames) return true;
    if (error.empty()) error = "the data ended early";
    return false;
}

}  // namespace qpn3host
