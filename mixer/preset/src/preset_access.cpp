#include "qpnpreset/preset_access.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "qpnpreset/presetfile.h"

namespace mixer {

using namespace Kestrafin;
using namespace Kestrafin::Qpn;
namespace fs = std::filesystem;

namespace {

// Releases a stream when leaving the scope.
struct StreamRef {
    explicit StreamRef(FileStream* s) : stream(s) {}
    ~StreamRef() {
        if (stream) stream->release();
    }
    StreamRef(const StreamRef&) = delete;
    StreamRef& operator=(const StreamRef&) = delete;
    FileStream* stream;
};

PathString toPathString(const fs::path& p) {
#if defined(_WIN32)
    return p.u16string();
#else
    return p.native();
#endif
}

// A file is read-only when nobody may write it, or when we cannot open it for writing. The
// bits are checked as well because root opens read-only files for writing all the same.
bool refusesWrites(const PathString& path, const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (ec) return false;
    if ((st.permissions() & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
        fs::perms::none) {
        errno = EACCES;
        return true;
    }
    // Opening for update neither truncates nor changes the file.
    if (FileStream* s = openFileStream(path, "r+b")) {
        s->release();
        return false;
    }
    return true;
}

// A name beside the target that no other file has; the ".tmp" ending keeps it out of the
// preset lists.
fs::path temporaryBeside(const fs::path& target) {
    static std::atomic<uint32> counter{0};
    const uint64 seed = uint64(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        (uint64(reinterpret_cast<uintptr_t>(&counter)) << 16);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const uint64 n = seed + (uint64(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".~%08X.tmp", unsigned(n ^ (n >> 32)));
        fs::path candidate = target;
        candidate += suffix;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
    return {};
}

void removeQuietly(const fs::path& p) {
    const int saved = errno;
    std::error_code ec;
    fs::remove(p, ec);
    errno = saved;
}

}  // namespace

int checkPresetClassId(const PathString& path, const FUID& classId) {
    try {
        StreamRef file(openFileStream(path, "rb"));
        if (!file.stream) return -1;
        PresetFile pf(file.stream);
        if (!pf.loadChunkTable()) return -1;
        return pf.presetClassId() == classId ? 1 : 0;
    } catch (...) {
        return -1;
    }
}

bool PresetFileAccess::load(const PathString& path, const FUID& classId) {
    errno = 0;
    try {
        StreamRef file(openFileStream(path, "rb"));
        if (!file.stream) return false;
        return PresetFile::readPresetFile(file.stream, classId, component, nullptr);
    } catch (...) {
        return false;
    }
}

bool PresetFileAccess::save(const PathString& path, const FUID& classId) {
    errno = 0;
    fs::path temp;
    try {
        fs::path target(path);
        std::error_code ec;
        // Replace what a link points to, not the link.
        if (fs::is_symlink(fs::symlink_status(target, ec))) {
            const fs::path resolved = fs::weakly_canonical(target, ec);
            if (ec) return false;
            target = resolved;
        }
        const PathString targetText = toPathString(target);
        const bool replacing = fs::exists(fs::status(target, ec));
        if (replacing && refusesWrites(targetText, target)) return false;

        temp = temporaryBeside(target);
        if (temp.empty()) {
            errno = EEXIST;
            return false;
        }
        // Looking for a free name leaves errno set; from here on it tells only of the file.
        errno = 0;
        bool written = false;
        {
            StreamRef file(openFileStream(toPathString(temp), "wb"));
            if (!file.stream) return false;
            written = PresetFile::writePresetFile(file.stream, classId, component, nullptr) && file.stream->flush();
        }
        if (!written) {
            removeQuietly(temp);
            return false;
        }
        if (replacing) fs::permissions(temp, fs::status(target, ec).permissions(), ec);
        fs::rename(temp, target, ec);
        if (ec) {
            errno = ec.category() == std::generic_category() ? ec.value() : EIO;
            removeQuietly(temp);
            return false;
        }
        return true;
    } catch (...) {
        if (!temp.empty()) removeQuietly(temp);
        return false;
    }
}

}  // namespace mixer
