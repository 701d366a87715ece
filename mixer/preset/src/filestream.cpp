#include "qpnpreset/filestream.h"

#include <algorithm>
#include <limits>

#include "cfile.h"

namespace Kestrafin::Qpn {

namespace {

// Adds two positions, saturating instead of overflowing.
int64 addPositions(int64 a, int64 b) {
    if (b > 0 && a > std::numeric_limits<int64>::max() - b) return std::numeric_limits<int64>::max();
    if (b < 0 && a < std::numeric_limits<int64>::min() - b) return std::numeric_limits<int64>::min();
    return a + b;
}

}  // namespace

// ---- FileStream

FileStream::FileStream(std::FILE* file) : file(file) {}

FileStream::~FileStream() {
    if (file) std::fclose(file);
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

bool FileStream::flush() { return std::fflush(file) == 0 && !std::ferror(file); }

FileStream* openFileStream(const PathString& path, const char* mode) {
    if (!mode) return nullptr;
    std::FILE* file = cfile::open(path, mode);
    return file ? new FileStream(file) : nullptr;
}

// ---- ReadOnlyBStream

ReadOnlyBStream::ReadOnlyBStream(IBStream* source, int64 offset, int64 size)
    : source(source), sectionOffset(offset), sectionSize(std::max<int64>(size, 0)) {
    if (source) source->addRef();
}

ReadOnlyBStream::~ReadOnlyBStream() {
    if (source) source->release();
}

tresult XH_COMCALL ReadOnlyBStream::queryInterface(const TUID iid, void** obj) {
    if (!source) {
        if (obj) *obj = nullptr;
        return kNoInterface;
    }
    return source->queryInterface(iid, obj);
}

uint32 XH_COMCALL ReadOnlyBStream::addRef() { return uint32(++refCount); }

uint32 XH_COMCALL ReadOnlyBStream::release() {
    const int32 n = --refCount;
    if (n == 0) delete this;
    return uint32(n);
}

tresult XH_COMCALL ReadOnlyBStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (!source) return kUnexpected;
    const int64 left = sectionSize - position;
    const int32 count = int32(std::clamp<int64>(numBytes, 0, std::max<int64>(left, 0)));
    if (count == 0) return kResultOk;
    const tresult seeked = source->seek(addPositions(sectionOffset, position), kIBSeekSet, nullptr);
    if (seeked != kResultOk) return seeked;
    int32 moved = 0;
    const tresult result = source->read(buffer, count, &moved);
    moved = std::clamp(moved, 0, count);  // a misbehaving source cannot move us past the end
    position += moved;
    if (numBytesRead) *numBytesRead = moved;
    return result;
}

tresult XH_COMCALL ReadOnlyBStream::write(void*, int32, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    return kNotImplemented;
}

tresult XH_COMCALL ReadOnlyBStream::seek(int64 pos, int32 mode, int64* result) {
    int64 target;
    switch (mode) {
        case kIBSeekSet: target = pos; break;
        case kIBSeekCur: target = addPositions(position, pos); break;
        case kIBSeekEnd: target = addPositions(sectionSize, pos); break;
        default: return kInvalidArgument;
    }
    position = std::clamp<int64>(target, 0, sectionSize);
    if (result) *result = position;
    return kResultOk;
}

tresult XH_COMCALL ReadOnlyBStream::tell(int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

}  // namespace Kestrafin::Qpn
