/*
 * Presents part of another stream as a stream of its own. The position is kept here and the source
 * is sought before each read that wants bytes, so moving the source in between does no harm; the
 * read in turn moves the source. seek keeps the position within 0..sectionSize, and read works out
 * from it what is left.
 */
#include "qpnpreset/sectionstream.h"

#include <algorithm>
#include <limits>

#include "stream_positions.h"

namespace Kestrafin::Qpn {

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
    // The reference this adds is the source's, so it is given back through the returned pointer,
    // not through the section.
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
    // The request is cut to 0..left: with 4 bytes left, 10 becomes 4, and a negative one becomes
    // 0. The cast loses nothing, as the count never exceeds a positive numBytes.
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
    // In a section of 5, moving by 3 from position 4 gives target 7 and lands on 5.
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
