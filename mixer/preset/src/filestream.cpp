/*
 * Wraps a C FILE as a reference-counted stream. Reads and writes move the runtime's own file
 * position, so none is kept here; seeks and tells go through cfile for 64-bit offsets. A transfer
 * reports the bytes moved and answers kResultOk only when that is the full request. The last
 * release destroys the object, which closes the FILE only if it was told to.
 */
#include "qpnpreset/filestream.h"

#include <algorithm>
#include <limits>

#include "cfile.h"
#include "stream_positions.h"

namespace Kestrafin::Qpn {

// ---- FileStream

FileStream::FileStream(std::FILE* file, bool closes) : file(file), closes(closes) {}

// With closes false the FILE stays open for its owner, as when a save goes through this stream and
// is committed afterwards.
FileStream::~FileStream() {
    if (file && closes) std::fclose(file);
}

tresult XH_COMCALL FileStream::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (FUnknown::iid == iid || IBStream::iid == iid) {
        addRef();
        *obj = static_cast<IBStream*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 XH_COMCALL FileStream::addRef() { return uint32(++refCount); }

uint32 XH_COMCALL FileStream::release() {
    // The count is copied because the object may be gone before the return.
    const int32 n = --refCount;
    if (n == 0) delete this;
    return uint32(n);
}

tresult XH_COMCALL FileStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    const size_t moved = numBytes > 0 ? std::fread(buffer, 1, size_t(numBytes), file) : 0;
    if (numBytesRead) *numBytesRead = int32(moved);
    return moved == size_t(numBytes) ? kResultOk : kResultFalse;
}

tresult XH_COMCALL FileStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    const size_t moved = numBytes > 0 ? std::fwrite(buffer, 1, size_t(numBytes), file) : 0;
    if (numBytesWritten) *numBytesWritten = int32(moved);
    return moved == size_t(numBytes) ? kResultOk : kResultFalse;
}

tresult XH_COMCALL FileStream::seek(int64 pos, int32 mode, int64* result) {
    // Every mode becomes a position from the start, so that a target before the start is
    // refused the same way by every C runtime (some move anyway).
    int64 target = pos;
    if (mode == kIBSeekCur || mode == kIBSeekEnd) {
        const int64 current = cfile::tell(file);
        if (current < 0) return kResultFalse;
        int64 base = current;
        if (mode == kIBSeekEnd) {
            // The end is found by going there and back, so a refused target leaves the position
            // where it was. In a 10-byte file, -4 from the end gives base 10 and target 6.
            if (cfile::seek(file, 0, SEEK_END) != 0) return kResultFalse;
            base = cfile::tell(file);
            cfile::seek(file, current, SEEK_SET);
            if (base < 0) return kResultFalse;
        }
        target = addPositions(base, pos);
    } else if (mode != kIBSeekSet) {
        return kResultFalse;
    }
    if (target < 0 || cfile::seek(file, target, SEEK_SET) != 0) return kResultFalse;
    if (result) *result = cfile::tell(file);
    return kResultOk;
}

tresult XH_COMCALL FileStream::tell(int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = cfile::tell(file);
    return *pos < 0 ? kResultFalse : kResultOk;
}

// fflush reports on the data still buffered; ferror also catches an earlier write that failed.
bool FileStream::flush() { return std::fflush(file) == 0 && !std::ferror(file); }

FileStream* openFileStream(const PathString& path, const char* mode) {
    if (!mode) return nullptr;
    std::FILE* file = cfile::open(path, mode);
    return file ? new FileStream(file) : nullptr;
}

}  // namespace Kestrafin::Qpn
