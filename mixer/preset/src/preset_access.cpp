#include "qpnpreset/preset_access.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "qpnpreset/presetfile.h"
#include "xhplat/replacing_file.h"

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

// errno for a failure the system reported, EIO for one it did not name.
int errnoOf(const std::error_code& failure) {
    if (!failure) return EIO;
    const std::error_condition condition = failure.default_error_condition();
    return condition.category() == std::generic_category() ? condition.value() : EIO;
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
    try {
        const fs::path target(path);
        std::error_code ec;
        if (fs::exists(fs::status(target, ec)) && refusesWrites(path, target)) return false;

        xhplat::ReplacingFile file(target);
        std::string error;
        if (!file.open(error)) {
            errno = errnoOf(file.failure());
            return false;
        }
        // Looking at the target leaves errno set; from here on it tells only of the file.
        errno = 0;
        bool written = false;
        {
            StreamRef stream(new FileStream(file.file(), false));
            written = PresetFile::writePresetFile(stream.stream, classId, component, nullptr) && stream.stream->flush();
        }
        if (!written) return false;
        if (!file.commit(error)) {
            errno = errnoOf(file.failure());
            return false;
        }
        errno = 0;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace mixer
