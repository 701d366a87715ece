// The C runtime file stream that the mixer reads and writes preset files through (the
// section stream comes along).
//
// Used on the caller's thread only; the reference count changes atomically.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "interfaces/ibstream.h"
#include "qpnpreset/sectionstream.h"

namespace Kestrafin::Qpn {

// A file path in the platform's own text: UTF-8 on Linux, UTF-16 on Windows. Never a narrow
// code page, so every file name the user can create can be opened.
#if defined(_WIN32)
using PathChar = char16_t;
#else
using PathChar = char;
#endif
using PathString = std::basic_string<PathChar>;

// IBStream over an open C runtime file. Reference count 1 at creation; releasing the last
// reference closes the file unless its owner closes it.
class FileStream final : public IBStream {
public:
    // Takes over the open file, or with closes false only writes and reads it.
    explicit FileStream(std::FILE* file, bool closes = true);

    // Answers FUnknown and IBStream with itself (one reference added); kNoInterface else.
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override;
    uint32 XH_COMCALL release() override;

    // kResultOk only when every requested byte moved, else kResultFalse; the bytes that did
    // move are reported either way. A negative count moves nothing (kInvalidArgument).
    tresult XH_COMCALL read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult XH_COMCALL write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    // Full 64-bit positions; kResultFalse when the runtime refuses the seek.
    tresult XH_COMCALL seek(int64 pos, int32 mode, int64* result) override;
    tresult XH_COMCALL tell(int64* pos) override;

    // Pushes buffered bytes to the file; false when any write to the file has failed.
    bool flush();

private:
    ~FileStream();

    std::atomic<int32> refCount{1};
    std::FILE* file;
    bool closes;
};

// Opens path with the C runtime mode text ("rb", "wb", ...). Null when the file cannot be
// opened; errno then tells why.
FileStream* openFileStream(const PathString& path, const char* mode);

}  // namespace Kestrafin::Qpn
