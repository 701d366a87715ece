#include "replacing_file.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "xhplat/thread.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace xh::tool {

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

bool MayWrite(const std::string& file) {
#if defined(_WIN32)
    return _access(file.c_str(), 2) == 0;
#else
    return ::access(file.c_str(), W_OK) == 0;
#endif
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
        // Followed link by link: one to no file yet names the file to make, which resolving
        // the whole path would leave as the link itself.
        fs::path at(path);
        for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, failed)); ++hops) {
            const fs::path to = fs::read_symlink(at, failed);
            if (failed) break;
            at = to.is_absolute() ? to : at.parent_path() / to;
        }
        const fs::path resolved = fs::weakly_canonical(at, failed);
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
    } else if (fs::is_regular_file(existing) && !MayWrite(target)) {
        // A file made read-only stays so: the rename would replace it all the same.
        error = "cannot write " + path;
        return false;
    } else {
        // A file of this process's name is left from a run that ended before its rename; the
        // new one is created afresh, never through whatever is at the name.
        fs::remove(fs::path(temporary), failed);
#if defined(_WIN32)
        const int fd = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        out = fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
        // Made with the mode of the file it replaces: one made open to all and closed after
        // could be opened by another user meanwhile, and read from as it is written.
        const mode_t mode = fs::is_regular_file(existing) ? static_cast<mode_t>(existing.permissions()) & 0777 : 0666;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    ReplacingFile file(path);
    if (!file.open(error)) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.file()) != bytes.size()) {
        error = "cannot write " + path;
        return false;
    }
    return file.commit(error);
}

}  // namespace xh::tool
