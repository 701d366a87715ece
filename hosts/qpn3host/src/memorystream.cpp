/*
 * Keeps a byte vector and one position that reading, writing and seeking share, so plug-in state
 * can pass through memory. Bytes just written can be read back only once the position has been
 * moved back to them. Bad arguments are refused before the position or the bytes change.
 */
#include "qpn3host/memorystream.h"

#include <cstring>

namespace qpn3host {

tresult XH_COMCALL MemoryStream::queryInterface(const TUID iid, void** obj) {
    return answerOne<IBStream>(this, iid, obj);
}

tresult XH_COMCALL MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    // A seek may leave the position past the end; available is then 0 and the read succeeds with
    // zero bytes.
    const int64 available = pos < int64(data.size()) ? int64(data.size()) - pos : 0;
    const int32 n = int32(std::min<int64>(numBytes, available));
    if (n > 0) std::memcpy(buffer, data.data() + pos, size_t(n));
    pos += n;
    if (numBytesRead) *numBytesRead = n;
    return kResultOk;
}

tresult XH_COMCALL MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    const size_t end = size_t(pos) + size_t(numBytes);
    // Growing fills any gap with zeros: with 4 bytes stored and the position at 6, writing 2 gives
    // end 8, and bytes 4 and 5 become 0.
    if (end > data.size()) data.resize(end, 0);
    if (numBytes > 0) std::memcpy(data.data() + pos, buffer, size_t(numBytes));
    pos += numBytes;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult XH_COMCALL MemoryStream::seek(int64 offset, int32 mode, int64* result) {
    int64 target;
    switch (mode) {
        case kIBSeekSet: target = offset; break;
        case kIBSeekCur: target = pos + offset; break;
        case kIBSeekEnd: target = int64(data.size()) + offset; break;
        default: return kInvalidArgument;
    }
    if (target < 0) return kInvalidArgument;
    pos = target;
    if (result) *result = pos;
    return kResultOk;
}

tresult XH_COMCALL MemoryStream::tell(int64* position) {
    if (!position) return kInvalidArgument;
    *position = pos;
    return kResultOk;
}

}  // namespace qpn3host
