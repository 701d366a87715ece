// A read-only window onto a section of another stream: what a preset file hands an object's
// state reader. Used on the caller's thread only; its reference count changes atomically.
#pragma once

#include <atomic>

#include "interfaces/ibstream.h"

namespace Kestrafin::Qpn {

inline constexpr tresult kUnexpected = static_cast<tresult>(0x8000FFFFu);

// A section [offset, offset + size) of a source stream, read-only, positions relative to the
// section. Holds a reference to the source.
class ReadOnlyBStream final : public IBStream {
public:
    ReadOnlyBStream(IBStream* source, int64 offset, int64 size);

    // Passed on to the source: the answer is the source's.
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override;
    uint32 XH_COMCALL release() override;

    // Reads at most the bytes left in the section and returns the source's result (0 when
    // nothing is left; kUnexpected without a source).
    tresult XH_COMCALL read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    // Always refused: 0 bytes, kNotImplemented.
    tresult XH_COMCALL write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    // From the start (0), the position (1) or the section's end (2), clamped to 0..size.
    tresult XH_COMCALL seek(int64 pos, int32 mode, int64* result) override;
    tresult XH_COMCALL tell(int64* pos) override;

private:
    ~ReadOnlyBStream();

    std::atomic<int32> refCount{1};
    IBStream* source;
    int64 sectionOffset;
    int64 sectionSize;
    int64 position = 0;
};

}  // namespace Kestrafin::Qpn
