#include "xhplat/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

// No other part of the layer: the art generator, a build-machine tool, builds this file alone.
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace xhplat {

namespace fs = std::filesystem;

namespace {

// The temporary files being written, removed by a signal that ends the run (Ctrl+C, a kill):
// a cut run leaves neither a half-written file at the path nor one beside it. Fixed slots, so
// the handler only reads memory and unlinks. A slot is taken atomically (files are written
// from more than one thread: a preset, the registry store) and read only once filled.
constexpr int kPendingSlots = 4;
constexpr size_t kPendingPath = 4096;
enum : int { kSlotFree, kSlotFilling, kSlotFilled };
fs::path::value_type pendingPaths[kPendingSlots][kPendingPath];
std::atomic<int> pendingUsed[kPendingSlots];
// Each file's descriptor while it is open: Windows removes no file that is open, so there the
// handler closes it first.
std::atomic<int> pendingFds[kPendingSlots];
static_assert(std::atomic<int>::is_always_lock_free);

void RemovePending() {
    for (int i = 0; i < kPendingSlots; ++i) {
        if (pendingUsed[i].load() != kSlotFilled) continue;
#if defined(_WIN32)
        if (const int fd = pendingFds[i].exchange(-1); fd >= 0) _close(fd);
        _wunlink(pendingPaths[i]);
#else
        unlink(pendingPaths[i]);
#endif
    }
}

// Only signals that would end the run as they are: one ignored, or handled by the program
// itself, stays so. The hook is put in once and never swapped out again, so a signal arriving
// meanwhile always finds the program's handler or this one that passes it on.
#if defined(_WIN32)
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGBREAK};
using Action = void (*)(int);
std::atomic<Action> programActions[NSIG];

void RemovePendingAndEnd(int sig) {
    const Action program = programActions[sig].load();
    if (program == SIG_DFL) {
        RemovePending();
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    } else if (program == SIG_IGN) {
        std::signal(sig, RemovePendingAndEnd);  // the runtime reset it to the default for this call
    } else {
        program(sig);  // with the default in place, as the runtime calls a handler
    }
}

void CatchEndingSignals() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (int sig : kEndingSignals) {
            // The hook passes signals on as the program's action until it knows that action.
            programActions[sig].store(SIG_IGN);
            const Action before = std::signal(sig, RemovePendingAndEnd);
            if (before == SIG_ERR) continue;
            programActions[sig].store(before);
        }
    });
}
#else
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction programActions[NSIG];
std::atomic<bool> passOn[NSIG];

void RemovePendingAndEnd(int sig, siginfo_t* info, void* context) {
    if (passOn[sig].load()) {
        // The program put in its own action while this one went in: it gets the signal.
        const struct sigaction& program = programActions[sig];
        if (program.sa_flags & SA_SIGINFO)
            program.sa_sigaction(sig, info, context);
        else if (program.sa_handler != SIG_IGN)
            program.sa_handler(sig);
        return;
    }
    RemovePending();
    // Blocked until this handler returns, then the default action ends the run.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void CatchEndingSignals() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (int sig : kEndingSignals) {
            // Looked at first and changed only from the default: the program's own action is
            // never swapped out, not even for a moment.
            struct sigaction now {};
            if (::sigaction(sig, nullptr, &now) != 0) continue;
            if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) continue;
            struct sigaction ours {};
            ours.sa_sigaction = RemovePendingAndEnd;
            ours.sa_flags = SA_SIGINFO | SA_RESTART;
            sigemptyset(&ours.sa_mask);
            struct sigaction before {};
            if (::sigaction(sig, &ours, &before) != 0) continue;
            if ((before.sa_flags & SA_SIGINFO) || before.sa_handler != SIG_DFL) {
                programActions[sig] = before;
                passOn[sig].store(true);
            }
        }
    });
}
#endif

// The slot now holding path (open as fd), or -1 when none is free or the path is too long.
int AddPending(const fs::path& path, int fd) {
    const auto& text = path.native();
    if (text.size() >= kPendingPath) return -1;
    CatchEndingSignals();
    for (int i = 0; i < kPendingSlots; ++i) {
        int free = kSlotFree;
        if (!pendingUsed[i].compare_exchange_strong(free, kSlotFilling)) continue;
        std::memcpy(pendingPaths[i], text.c_str(), (text.size() + 1) * sizeof(fs::path::value_type));
        pendingFds[i].store(fd);
        pendingUsed[i].store(kSlotFilled);
        return i;
    }
    return -1;
}

// Before the file is closed: the handler no longer closes its descriptor, which the system
// may give to another file from then on.
void ForgetDescriptor(int slot) {
    if (slot >= 0) pendingFds[slot].store(-1);
}

void DropPending(int& slot) {
    if (slot >= 0) pendingUsed[slot].store(kSlotFree);
    slot = -1;
}

std::string Shown(const fs::path& path) {
#if defined(_WIN32)
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.native();
#endif
}

void RemoveQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::error_code LastError() { return std::error_code(errno ? errno : EIO, std::generic_category()); }

bool MayWrite(const fs::path& file) {
#if defined(_WIN32)
    return _waccess(file.c_str(), 2) == 0;
#else
    return ::access(file.c_str(), W_OK) == 0;
#endif
}

// Names tried for the temporary file before open gives up: the process's own first, then
// ones with a random part, so that a name made first by someone else only costs a try.
constexpr int kTemporaryNames = 16;

fs::path TemporaryName(const fs::path& target, int attempt) {
    fs::path name = target;
#if defined(_WIN32)
    const int pid = _getpid();
#else
    const int pid = ::getpid();
#endif
    // Appended, not "." + text: GCC 12 at -O2 warns of an overlap in that operator+.
    std::string suffix(1, '.');
    suffix += std::to_string(pid);
    if (attempt) {
        static std::atomic<uint64_t> counter{0};
        std::random_device random;
        const uint64_t part = (uint64_t(random()) << 32 ^ random()) + counter.fetch_add(1);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(part));
        suffix += std::string("-") + hex;
    }
    name += suffix + ".part";
    return name;
}

}  // namespace

ReplacingFile::ReplacingFile(fs::path path_, FileAccess access_)
    : path(std::move(path_)), shown(Shown(path)), access(access_) {
    // A link is followed: the file it names is replaced, beside itself, and the link stays.
    std::error_code failed;
    target = path;
    const fs::file_status named = fs::status(path, failed);
    // A link to a device or pipe (/dev/stdout) is written through as it is, in open.
    const bool file = !fs::exists(named) || fs::is_regular_file(named);
    if (file && fs::is_symlink(fs::symlink_status(path, failed))) {
        // Followed link by link: one to no file yet names the file to make, which resolving
        // the whole path would leave as the link itself.
        fs::path at = path;
        for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, failed)); ++hops) {
            const fs::path to = fs::read_symlink(at, failed);
            if (failed) break;
            at = to.is_absolute() ? to : at.parent_path() / to;
        }
        const fs::path resolved = fs::weakly_canonical(at, failed);
        if (!failed) target = resolved;
    }
    temporary = TemporaryName(target, 0);
}

ReplacingFile::~ReplacingFile() {
    if (!out) return;
    ForgetDescriptor(pending);
    std::fclose(out);
    if (!direct) RemoveQuietly(temporary);
    DropPending(pending);
}

bool ReplacingFile::open(std::string& error) {
    std::error_code failed;
    cause.clear();
    const fs::file_status existing = fs::status(target, failed);
    // No file is renamed over a folder: refused here, before anything is written.
    if (fs::is_directory(existing)) {
        cause = std::make_error_code(std::errc::is_a_directory);
        error = "cannot write " + shown;
        return false;
    }
    // Something that is not a file (a device such as /dev/null, a pipe) is written as it is:
    // renaming over it would put a file in its place.
    direct = fs::exists(existing) && !fs::is_regular_file(existing) && !fs::is_directory(existing);
    if (direct) {
        errno = 0;
#if defined(_WIN32)
        out = _wfopen(path.c_str(), L"wb");
#else
        out = std::fopen(path.c_str(), "wb");
#endif
        if (!out) cause = LastError();
    } else if (fs::is_regular_file(existing) && !MayWrite(target)) {
        // A file made read-only stays so: the rename would replace it all the same.
        cause = std::make_error_code(std::errc::permission_denied);
        error = "cannot write " + shown;
        return false;
    } else {
        // Created afresh, never through whatever is at the name: a name held already (another
        // thread's file beside the same path, one left by a run that ended before its rename,
        // another user's) is passed over.
        constexpr fs::perms kNewFile = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                       fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
        fs::perms mode = fs::is_regular_file(existing) ? existing.permissions() & fs::perms::all : kNewFile;
        if (access == FileAccess::OwnerOnly) mode &= fs::perms::owner_all;
        int fd = -1;
        for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
            if (attempt) temporary = TemporaryName(target, attempt);
            errno = 0;
#if defined(_WIN32)
            fd = _wopen(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
            // Made with the mode of the file it replaces: one made open to all and closed
            // after could be opened by another user meanwhile, and read as it is written.
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
#endif
            if (fd >= 0 || errno != EEXIST) break;
        }
        if (fd < 0) cause = LastError();
#if defined(_WIN32)
        out = fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
        out = fd < 0 ? nullptr : fdopen(fd, "wb");
#endif
        if (fd >= 0 && !out) cause = LastError();
        if (out) pending = AddPending(temporary, fd);
        if (fd >= 0 && !out) {
#if defined(_WIN32)
            _close(fd);
#else
            ::close(fd);
#endif
            RemoveQuietly(temporary);
        }
        // The file it replaces keeps its permissions (a private state stays private), and an
        // owner-only one has them whatever the umask.
        if (out && (fs::is_regular_file(existing) || access == FileAccess::OwnerOnly))
            fs::permissions(temporary, mode, failed);
    }
    if (!out) error = "cannot create " + shown;
    return out != nullptr;
}

bool ReplacingFile::commit(std::string& error) {
    if (!out) {
        error = "cannot write " + shown;
        return false;
    }
    errno = 0;
    bool ok = !std::ferror(out) && std::fflush(out) == 0;
    if (!direct) {
#if defined(_WIN32)
        ok = ok && _commit(_fileno(out)) == 0;
#else
        ok = ok && fsync(fileno(out)) == 0;
#endif
    }
    if (!ok) cause = LastError();
    ForgetDescriptor(pending);
    const bool closed = std::fclose(out) == 0;
    if (ok && !closed) cause = LastError();
    out = nullptr;
    std::error_code failed;
    DropPending(pending);
    if (ok && closed && !direct) {
        fs::rename(temporary, target, failed);
        if (failed) cause = failed;
    }
    if (!ok || !closed || failed) {
        if (!direct) RemoveQuietly(temporary);
        error = "cannot write " + shown;
        return false;
    }
    return true;
}

bool ReplacingFile::isStandardOutput() const {
    // A temporary file is never standard output; Windows names no standard output by a path.
#if defined(_WIN32)
    return false;
#else
    struct stat file {}, standard {};
    return out && direct && ::fstat(fileno(out), &file) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 &&
           file.st_dev == standard.st_dev && file.st_ino == standard.st_ino;
#endif
}

bool WriteWholeFile(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error,
                    FileAccess access) {
    ReplacingFile file(path, access);
    if (!file.open(error)) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.file()) != bytes.size()) {
        error = "cannot write " + file.name();
        return false;
    }
    return file.commit(error);
}

}  // namespace xhplat
