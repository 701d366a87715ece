/*
 * Provides module loading, child processes, a per-name instance lock, shared counters, folder
 * lookup and text output on POSIX and Linux calls. UTF-16 arguments pass through Narrow on their
 * way to the system. The instance lock and the counters both start at OpenLockFile, which turns a
 * name into a file of the private folder, and both keep the open descriptor in native_ because
 * closing it gives up their flock. Process keeps a heap-allocated Child behind native_, filled by
 * Start and updated by Wait. Resources are found through a symbol that the module itself exports.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "../process_internal.h"
#include "private_folder.h"
#include "xhplat/errors.h"
#include "xhplat/sync.h"
#include "xhplat/text.h"
#include "xhplat/thread.h"

extern char** environ;

namespace xhplat {

namespace {

std::string Narrow(std::u16string_view s) { return Utf16ToUtf8(s); }

// Sits behind Process::native_. status is the raw word from waitpid and has a meaning only once
// ended is true; from then on pid must not be waited for again, as the system may have given the
// number to another process.
struct Child {
    pid_t pid;
    bool ended;
    int status;
};

// The file of a lock or of shared counters in the private folder; its name comes from a hash,
// so any text (a program path, say) can name one. Empty with *error set without a folder.
std::string LockFileName(const char* kind, std::u16string_view name, uint32_t* error) {
    uint64_t h = 0xcbf29ce484222325ull;
    // The byte is XORed in first and then multiplied, with the product wrapping modulo 2^64.
    // Without the unsigned cast a UTF-8 byte of 0x80 or more could be sign-extended and change the
    // upper bits too, so the file name would depend on whether char is signed.
    for (char c : Narrow(name)) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    const std::string folder = posix::PrivateFolderPath(error);
    if (folder.empty()) return {};
    // kind keeps an instance lock and a counter file of the same name apart.
    return folder + "/xhplat-" + kind + "-" + std::to_string(::geteuid()) + "-" + FormatHex(h, 16);
}

// Opens the lock or counter file of `name`; -1 with *error set.
int OpenLockFile(const char* kind, std::u16string_view name, uint32_t* error) {
    const std::string file = LockFileName(kind, name, error);
    return file.empty() ? -1 : posix::OpenPrivateFile(file, error);
}

// HOME, else the home of the user's account.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with found still null when the account has no entry, so both are
    // tested. pw_dir points into buffer and must be copied before this function returns.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return found->pw_dir[0] == '/' ? found->pw_dir : std::string();
}

// The first variable that is set and not empty wins, then the home folder. With neither variable
// set and HOME=/home/u, AppData gives /home/u/.config. The folder is only named here, not created.
std::u16string EnvFolder(const char* override, const char* xdg, const char* fallback) {
    if (const char* v = std::getenv(override); v && *v) return Utf8ToUtf16(v);
    if (xdg)
        if (const char* v = std::getenv(xdg); v && *v) return Utf8ToUtf16(v);
    if (const std::string home = HomeFolder(); !home.empty()) return Utf8ToUtf16(home + "/" + fallback);
    // No home at all: this user's private folder, never one under /tmp that anyone may make.
    const std::string folder = posix::PrivateFolderPath(nullptr);
    return folder.empty() ? std::u16string() : Utf8ToUtf16(folder + "/" + fallback);
}

}  // namespace

// Compares code units exactly: /a/B and /a/b differ, and so do /a/b and /a//b, since nothing is
// normalised.
bool SamePath(std::u16string_view a, std::u16string_view b) { return a == b; }

std::u16string ModuleFilePath(const void* address) {
    if (!address) {
        char buffer[PATH_MAX];
        // readlink writes no terminating zero, so the string is built from the length it returns.
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return n > 0 ? Utf8ToUtf16(std::string(buffer, static_cast<size_t>(n))) : std::u16string();
    }
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname) return {};
    std::error_code ec;
    // The loader may report the name as it was passed to dlopen, with links or relative parts in
    // it. When it cannot be resolved, that name is returned as it is.
    const auto canonical = std::filesystem::canonical(info.dli_fname, ec);
    return Utf8ToUtf16(ec ? std::string(info.dli_fname) : canonical.string());
}

ModuleHandle ModuleLoad(std::u16string_view path, uint32_t* error) {
    // RTLD_NOW makes a library with unresolved functions fail here and not at its first call;
    // RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    void* h = ::dlopen(Narrow(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (error) *error = h ? ERROR_SUCCESS : ERROR_MOD_NOT_FOUND;
    return h;
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
    return module ? ::dlsym(module, name) : nullptr;
}

bool ModuleFree(ModuleHandle module) { return module && ::dlclose(module) == 0; }

bool ModuleIsLoaded(std::u16string_view path) {
    // RTLD_NOLOAD gives a handle only if the module is already in memory, but it also adds a
    // reference, which the dlclose below gives back.
    void* h = ::dlopen(Narrow(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return false;
    ::dlclose(h);
    return true;
}

Process::~Process() {
    if (auto* c = static_cast<Child*>(native_)) {
        if (!c->ended) ::waitpid(c->pid, &c->status, WNOHANG);  // never left as a zombie we know of
        delete c;
    }
}

bool Process::Start(std::u16string_view program, const std::vector<std::u16string>& args,
                    std::u16string_view folder, uint32_t* error) {
    // One object starts at most one child: native_ stays set even after Wait has seen the end.
    if (native_) return false;
    std::vector<std::string> strings{Narrow(program)};
    for (const auto& a : args) strings.push_back(Narrow(a));
    std::vector<char*> argv;
    // Pointers are taken only once strings is complete: a later push_back could move the strings
    // and leave earlier pointers dangling.
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string dir = Narrow(folder);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, strings[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error) *error = rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        return false;
    }
    if (error) *error = ERROR_SUCCESS;
    native_ = new Child{pid, false, 0};
    return true;
}

uint32_t Process::Wait(uint32_t timeoutMs, uint32_t* exitCode) {
    auto* c = static_cast<Child*>(native_);
    if (!c) return kWaitFailed;
    // A child's end cannot be waited for with a time-out here; poll in short steps.
    constexpr uint32_t kPollMs = 2;
    const uint32_t start = TickCount32();
    while (!c->ended) {
        // waitpid gives 0 while the child runs. It is asked before the time-out is tested, so a
        // timeoutMs of 0 is a plain check of the state.
        const pid_t r = ::waitpid(c->pid, &c->status, WNOHANG);
        if (r == c->pid) {
            // A child's end can be collected only once. With ended set, a later Wait skips the
            // loop and takes the exit code from the stored status.
            c->ended = true;
            break;
        }
        if (r < 0) return kWaitFailed;
        if (timeoutMs != kInfinite && TickElapsed(start, TickCount32()) >= timeoutMs) return kWaitTimeout;
        SleepMs(kPollMs);
    }
    // An exit with 3 gives 3; a child ended by signal 9 gives 0xC0000009, so the two kinds do not
    // overlap.
    if (exitCode)
        *exitCode = WIFEXITED(c->status) ? static_cast<uint32_t>(WEXITSTATUS(c->status))
                                         : 0xC0000000u | static_cast<uint32_t>(WTERMSIG(c->status));
    return kWaitObject0;
}

bool SingleInstanceLock::Acquire(std::u16string_view name) { return Acquire(name, nullptr); }

bool SingleInstanceLock::Acquire(std::u16string_view name, uint32_t* error) {
    uint32_t ignored = 0;
    if (!error) error = &ignored;
    *error = ERROR_SUCCESS;
    if (native_) return true;
    const int fd = OpenLockFile("instance", name, error);
    if (fd < 0) return false;
    // The flock belongs to the opened file, not to the process, so a second lock object of the
    // same name is refused within this process too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        *error = ERROR_ALREADY_EXISTS;
        return false;
    }
    // Descriptor 0 is valid but would be stored as null, which means not held. One is added here
    // and taken off again on closing.
    native_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
    return true;
}

void SingleInstanceLock::Release() {
    if (native_) {
        ::close(static_cast<int>(reinterpret_cast<intptr_t>(native_) - 1));
        native_ = nullptr;
    }
}

// A file in the private folder, mapped shared. Every user holds a shared lock on it; one that
// gets the exclusive lock first is the only user and clears what ended users left behind.
bool SharedCounters::Open(std::u16string_view name, uint32_t count) {
    Close();
    if (count == 0 || count > 1024) return false;
    uint32_t error = ERROR_SUCCESS;
    const int fd = OpenLockFile("counters", name, &error);
    if (fd < 0) return false;
    const off_t bytes = static_cast<off_t>(count * sizeof(int32_t));
    bool ok = true;
    // Cutting the file to 0 drops old counts, and growing it again fills it with zeros. If others
    // hold their shared lock, the file is left as it is.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ok = ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, bytes) == 0;
    // Turning the exclusive lock into a shared one may let another first user clear the file
    // meanwhile; nobody has counted anything yet then.
    ok = ok && ::flock(fd, LOCK_SH) == 0;
    struct stat st {};
    // Measured under the shared lock, when no first user can still be resizing. A file made for
    // fewer counters is refused, as touching pages past its end raises SIGBUS: 16 counters need 64
    // bytes.
    ok = ok && ::fstat(fd, &st) == 0 && st.st_size >= bytes;
    void* view = ok ? ::mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (view == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    // The mapping would survive closing the descriptor, but the shared lock that marks this user
    // as present would not.
    native_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
    values_ = static_cast<int32_t*>(view);
    count_ = count;
    return true;
}

// munmap needs the length, so count_ is reset only afterwards. Calling this on a closed object
// does nothing.
void SharedCounters::Close() {
    if (values_) ::munmap(values_, count_ * sizeof(int32_t));
    if (native_) ::close(static_cast<int>(reinterpret_cast<intptr_t>(native_) - 1));
    values_ = nullptr;
    native_ = nullptr;
    count_ = 0;
}

std::u16string GetSpecialFolder(SpecialFolder folder) {
    switch (folder) {
        case SpecialFolder::CommonDocuments:
            return EnvFolder("XH_FOLDER_COMMON_DOCUMENTS", "XDG_DOCUMENTS_DIR", "Documents");
        case SpecialFolder::AppData: return EnvFolder("XH_FOLDER_APPDATA", "XDG_CONFIG_HOME", ".config");
        case SpecialFolder::LocalAppData:
            return EnvFolder("XH_FOLDER_LOCAL_APPDATA", "XDG_DATA_HOME", ".local/share");
        case SpecialFolder::CommonAppData:
            return EnvFolder("XH_FOLDER_COMMON_APPDATA", "XDG_DATA_HOME", ".local/share");
    }
    return {};
}

// Does not wait for an answer: a yes/no question counts as answered with yes, anything else with
// OK.
int NativeMessageBox(void*, std::u16string_view text, std::u16string_view caption, uint32_t flags) {
    std::fprintf(stderr, "[%s] %s\n", Narrow(caption).c_str(), Narrow(text).c_str());
    return (flags & 0xF) == kMbYesNo ? kIdYes : kIdOk;
}

void NativeDebugOutput(std::u16string_view text) {
    std::fputs(Narrow(text).c_str(), stderr);
}

std::span<const uint8_t> ModuleResource(const void* address, std::u16string_view name,
                                               bool* found) {
    if (found) *found = false;
    void* module = nullptr;
    if (address) {
        Dl_info info{};
        if (!::dladdr(address, &info) || !info.dli_fname) return {};
        module = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    } else {
        module = ::dlopen(nullptr, RTLD_NOW);
    }
    if (!module) return {};
    const auto* table =
        static_cast<const ModuleResourceEntry*>(::dlsym(module, kModuleResourceTable));
    ::dlclose(module);  // the caller's address keeps the module loaded
    // An entry with a null name ends the table. The returned span points into the module's own
    // data and is valid only while that module stays loaded; found tells an empty resource from a
    // missing one.
    for (; table && table->name; ++table) {
        if (std::u16string_view(table->name) != name) continue;
        if (found) *found = true;
        return {table->data, table->size};
    }
    return {};
}

}  // namespace xhplat
