#include "private_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "xhplat/errors.h"
#include "xhplat/process.h"
#include "xhplat/text.h"

namespace xhplat::posix {

namespace {

std::string Octal(mode_t mode) {
    std::string out = "0";
    for (int shift = 6; shift >= 0; shift -= 3) out += static_cast<char>('0' + ((mode >> shift) & 7));
    return out;
}

// Why the folder at `path` may not be used; empty when it may. The folder of the environment
// is followed through a link (its parents are the system's); ours under /tmp is not.
std::string FolderDistrust(const std::string& path, bool followLink) {
    struct stat st {};
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return std::string("it cannot be read (") + std::strerror(errno) + ")";
    return Distrust(st, S_IFDIR);
}

}  // namespace

std::string Distrust(const struct stat& st, mode_t type) {
    if ((st.st_mode & S_IFMT) != type) return type == S_IFDIR ? "it is not a folder" : "it is not a plain file";
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return "it is not this user's own (owner " + std::to_string(st.st_uid) + ", mode " +
               Octal(st.st_mode & 0777) + ")";
    return {};
}

void ReportUntrusted(const std::string& path, const std::string& why) {
    static std::mutex lock;
    static std::set<std::string> said;
    {
        std::lock_guard guard(lock);
        if (!said.insert(path + '\n' + why).second) return;
    }
    DebugOutput(Utf8ToUtf16("xhplat: " + path + " is not used: " + why + "\n"));
}

std::string PrivateFolderPath(uint32_t* error) {
    if (error) *error = ERROR_SUCCESS;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        // A relative one would name another folder in every working folder.
        const std::string why = runtime[0] != '/' ? "it is not an absolute path" : FolderDistrust(runtime, true);
        if (why.empty()) return runtime;
        ReportUntrusted(runtime, why);
    }
    // /tmp is everyone's: the folder is made here with mode 0700, or taken only when it is
    // already this user's own.
    const std::string folder = "/tmp/xhplat-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);  // whatever the umask
    const std::string why = FolderDistrust(folder, false);
    if (why.empty()) return folder;
    ReportUntrusted(folder, why);
    if (error) *error = ERROR_ACCESS_DENIED;
    return {};
}

int OpenPrivateFile(const std::string& path, uint32_t* error) {
    if (error) *error = ERROR_SUCCESS;
    for (;;) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);  // whatever the umask
            return fd;
        }
        if (errno == EEXIST) {
            fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) continue;  // removed meanwhile: make it anew
        }
        if (fd < 0) {
            const int cause = errno;
            if (cause == ELOOP) ReportUntrusted(path, "it is a link");
            if (cause == EISDIR) ReportUntrusted(path, "it is not a plain file");
            if (cause == ENXIO) ReportUntrusted(path, "it is a socket");
            if (error) *error = cause == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
            return -1;
        }
        struct stat st {};
        std::string why = ::fstat(fd, &st) == 0 ? Distrust(st, S_IFREG) : "it cannot be read";
        if (why.empty()) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        ::close(fd);
        ReportUntrusted(path, why);
        if (error) *error = ERROR_ACCESS_DENIED;
        return -1;
    }
}

}  // namespace xhplat::posix

namespace xhplat {

std::u16string PrivateFolder(uint32_t* error) { return Utf8ToUtf16(posix::PrivateFolderPath(error)); }

}  // namespace xhplat
