// Output files of the programs, put in place only when whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace xh::tool {

// The bytes through a ReplacingFile: a failed write leaves what was at path as it was.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// A file written beside its final path and put in its place only when whole: until commit
// the bytes go to a temporary file in the same folder, which commit flushes to the disk and
// renames over the path. Destroyed without a commit (a failed write) it removes the
// temporary file, as does a signal that ends the run (a kill that cannot be caught leaves
// at most that file); never is a half-written file left at path.
// A link is followed (the file it names is replaced, the link stays), the replaced file's
// permissions carry over (a file this user may not write is not replaced), and a path naming
// a device or pipe is written in place.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False with a message when the temporary file cannot be created.
    bool open(std::string& error);
    std::FILE* file() const { return out; }
    // False with a message when anything written, the flush or the rename failed.
    bool commit(std::string& error);

private:
    std::string path, target, temporary;
    std::FILE* out = nullptr;
    bool direct = false;  // a device or pipe, written in place
    int pending = -1;     // the temporary file's slot for removal at a signal
};

}  // namespace xh::tool
