// Files put in place only when whole: a user's output file, a saved preset, a store's record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace xhplat {

// Who may open a file that a ReplacingFile writes: as the umask says (a document, a render),
// or only its owner, whatever the umask (a store of the user's settings).
enum class FileAccess { Umask, OwnerOnly };

// The bytes through a ReplacingFile: a failed write leaves what was at path as it was.
bool WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error,
                    FileAccess access = FileAccess::Umask);

// A file written beside its final path and put in its place only when whole: until commit
// the bytes go to a temporary file in the same folder, which commit flushes to the disk and
// renames over the path. Destroyed without a commit (a failed write) it removes the
// temporary file, as does a signal that ends the run (a kill that cannot be caught leaves
// at most that file); never is a half-written file left at path.
// A link is followed (the file it names is replaced, the link stays), the replaced file's
// permissions carry over (a file this user may not write is not replaced), and a path naming
// a device or pipe is written in place. The temporary file's name is one nobody else holds:
// a name taken already (another thread's, another user's in a shared folder) is passed over.
// With FileAccess::OwnerOnly (off Windows) the file is made with mode 0600, and a file it
// replaces keeps only its owner's permissions.
// The path is the platform's own (wide on Windows), so every name a user can make is written.
class ReplacingFile {
public:
    explicit ReplacingFile(std::filesystem::path path, FileAccess access = FileAccess::Umask);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False with a message when the temporary file cannot be created, or the path names a
    // folder (which no rename would replace).
    bool open(std::string& error);
    std::FILE* file() const { return out; }
    // False with a message when anything written, the flush or the rename failed.
    bool commit(std::string& error);
    // Why open or commit failed, as the system said it (empty when it did not say).
    const std::error_code& failure() const { return cause; }
    // The path as messages show it ("cannot write NAME").
    const std::string& name() const { return shown; }
    // Whether the open file is this process's standard output (a path such as /dev/stdout
    // naming the pipe it goes to): what the program says then belongs on standard error.
    bool isStandardOutput() const;

private:
    std::filesystem::path path, target, temporary;
    std::string shown;  // the path in messages
    std::FILE* out = nullptr;
    FileAccess access;
    bool direct = false;  // a device or pipe, written in place
    int pending = -1;     // the temporary file's slot for removal at a signal
    std::error_code cause;
};

}  // namespace xhplat
