#include "qpn3host/wavfile.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "wav_file.h"
#include "xhplat/thread.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qpn3host {

using Kestrafin::uint8;
using Kestrafin::uint64;

bool parseWav(const std::vector<uint8>& bytes, Audio& audio, std::string& error) {
    audio = Audio{};
    xhwav::WavData read;
    const bool ok = xhwav::ParseWav(bytes.data(), bytes.size(), read, error,
                                    {.blockAlignChecked = true, .cutDataRefused = true});
    if (!read.channels.empty()) {
        audio.sampleRate = read.sampleRate;
        audio.channels = std::move(read.channels);
    }
    return ok;
}

std::vector<uint8> makeWav(const Audio& audio, int bitsPerSample) {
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
    const bool ok = !std::ferror(f) && n == 0;
    std::fclose(f);
    if (!ok) error = "cannot read " + path;
    return ok;
}

bool writeFile(const std::string& path, const std::vector<uint8>& bytes, std::string& error) {
    ReplacingFile file(path);
    if (!file.open(error)) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.file()) != bytes.size()) {
        error = "cannot write " + path;
        return false;
    }
    return file.commit(error);
}

namespace {

// The temporary files being written, removed by a signal that ends the run (Ctrl+C, a kill):
// a cut run leaves neither a half-written file at the path nor one beside it. Fixed slots, so
// the handler only reads memory and unlinks.
constexpr int kPendingSlots = 4;
constexpr size_t kPendingPath = 4096;
char pendingPaths[kPendingSlots][kPendingPath];
volatile std::sig_atomic_t pendingUsed[kPendingSlots];

void RemovePendingAndEnd(int sig) {
    for (int i = 0; i < kPendingSlots; ++i) {
        if (!pendingUsed[i]) continue;
#if defined(_WIN32)
        _unlink(pendingPaths[i]);
#else
        unlink(pendingPaths[i]);
#endif
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void CatchEndingSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
#if defined(_WIN32)
    const int signals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
#endif
    for (int sig : signals)
        if (std::signal(sig, RemovePendingAndEnd) == SIG_IGN) std::signal(sig, SIG_IGN);  // an ignored one stays so
}

// The slot now holding path, or -1 when none is free or the path is too long.
int AddPending(const std::string& path) {
    if (path.size() >= kPendingPath) return -1;
    CatchEndingSignals();
    for (int i = 0; i < kPendingSlots; ++i) {
        if (pendingUsed[i]) continue;
        std::memcpy(pendingPaths[i], path.c_str(), path.size() + 1);
        pendingUsed[i] = 1;
        return i;
    }
    return -1;
}

void DropPending(int& slot) {
    if (slot >= 0) pendingUsed[slot] = 0;
    slot = -1;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path_) : path(std::move(path_)) {
    // A link is followed: the file it names is replaced, beside itself, and the link stays.
    namespace fs = std::filesystem;
    std::error_code failed;
    target = path;
    const fs::file_status named = fs::status(fs::path(path), failed);
    // A link to a device or pipe (/dev/stdout) is written through as it is, in open.
    const bool file = !fs::exists(named) || fs::is_regular_file(named);
    if (file && fs::is_symlink(fs::symlink_status(fs::path(path), failed))) {
        const fs::path resolved = fs::weakly_canonical(fs::path(path), failed);
        if (!failed) target = resolved.string();
    }
    temporary = target + "." + std::to_string(xhplat::CurrentProcessId()) + ".part";
}

ReplacingFile::~ReplacingFile() {
    if (!out) return;
    std::fclose(out);
    if (!direct) std::remove(temporary.c_str());
    DropPending(pending);
}

bool ReplacingFile::open(std::string& error) {
    namespace fs = std::filesystem;
    std::error_code failed;
    const fs::file_status existing = fs::status(fs::path(target), failed);
    // Something that is not a file (a device such as /dev/null, a pipe) is written as it is:
    // renaming over it would put a file in its place.
    direct = fs::exists(existing) && !fs::is_regular_file(existing) && !fs::is_directory(existing);
    if (direct) {
        out = std::fopen(path.c_str(), "wb");
    } else {
        // A file of this process's name is left from a run that ended before its rename; the
        // new one is created afresh, never through whatever is at the name.
        fs::remove(fs::path(temporary), failed);
#if defined(_WIN32)
        const int fd = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        out = fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        out = fd < 0 ? nullptr : fdopen(fd, "wb");
#endif
        if (out) pending = AddPending(temporary);
        if (fd >= 0 && !out) {
#if defined(_WIN32)
            _close(fd);
#else
            ::close(fd);
#endif
            std::remove(temporary.c_str());
        }
        // The file it replaces keeps its permissions (a private state stays private).
        if (out && fs::is_regular_file(existing)) fs::permissions(fs::path(temporary), existing.permissions(), failed);
    }
    if (!out) error = "cannot create " + path;
    return out != nullptr;
}

bool ReplacingFile::commit(std::string& error) {
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    bool ok = !std::ferror(out) && std::fflush(out) == 0;
    if (!direct) {
#if defined(_WIN32)
        ok = ok && _commit(_fileno(out)) == 0;
#else
        ok = ok && fsync(fileno(out)) == 0;
#endif
    }
    const bool closed = std::fclose(out) == 0;
    out = nullptr;
    std::error_code failed;
    DropPending(pending);
    if (ok && closed && !direct)
        std::filesystem::rename(std::filesystem::path(temporary), std::filesystem::path(target), failed);
    if (!ok || !closed || failed) {
        if (!direct) std::remove(temporary.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool WavInput::open(const std::string& path, std::string& error) {
    // A RIFF file holds at most 4 GiB after its first 8 bytes.
    if (!checkInputFile(path, 0xFFFFFFFFull + 8, error) || !source.Open(path, error)) return false;
    return reader.Open(source, error, {.blockAlignChecked = true, .cutDataRefused = true}) && !reader.IsCut();
}

bool WavInput::read(std::vector<std::vector<double>>& block, size_t frames, std::string& error) {
    if (reader.ReadFrames(block, frames, error) == frames) return true;
    if (error.empty()) error = "the data ended early";
    return false;
}

}  // namespace qpn3host
