/*
 * Adapts a host byte stream to the framework's stream interface, holding one reference from
 * construction to destruction. Every call first reports a null stream, then returns 0 without
 * touching it.
 */
#include "zqpn3stream.h"

#include "misc/zassert.h"

using Kestrafin::IBStream;

namespace {
constexpr const char* kQpn3StreamSource = "wmq/qpn3/source/zqpn3stream";
}

ZQpn3Stream::ZQpn3Stream(IBStream* inQpn3Stream) : mQpn3Stream(inQpn3Stream) {
    WMQ_CHECK(inQpn3Stream != 0, kQpn3StreamSource);
    if (mQpn3Stream) mQpn3Stream->addRef();
}

ZQpn3Stream::~ZQpn3Stream() {
    WMQ_CHECK(mQpn3Stream != 0, kQpn3StreamSource);
    if (mQpn3Stream) mQpn3Stream->release();
    mQpn3Stream = nullptr;
}

int32_t ZQpn3Stream::Read(void* buffer, int32_t count) {
    WMQ_CHECK(mQpn3Stream != 0, kQpn3StreamSource);
    if (!mQpn3Stream) return 0;
    // Starts at 0 so that a host call that fails without setting the count reads as nothing
    // transferred.
    Kestrafin::int32 done = 0;
    mQpn3Stream->read(buffer, count, &done);
    return done;
}

int32_t ZQpn3Stream::Write(const void* buffer, int32_t count) {
    WMQ_CHECK(mQpn3Stream != 0, kQpn3StreamSource);
    if (!mQpn3Stream) return 0;
    Kestrafin::int32 done = 0;
    // The cast is needed because the host's write takes a non-const pointer.
    mQpn3Stream->write(const_cast<void*>(buffer), count, &done);
    return done;
}

int32_t ZQpn3Stream::Seek(int32_t offset, int32_t mode) {
    WMQ_CHECK(mQpn3Stream != 0, kQpn3StreamSource);
    if (!mQpn3Stream) return 0;
    if (mode != IBStream::kIBSeekSet && mode != IBStream::kIBSeekCur && mode != IBStream::kIBSeekEnd)
        mode = IBStream::kIBSeekSet;
    Kestrafin::int64 position = 0;
    mQpn3Stream->seek(Kestrafin::int64(offset), mode, &position);
    // Only the low 32 bits survive: position 0x100000005 is returned as 5.
    return int32_t(uint32_t(uint64_t(position)));
}

int32_t ZQpn3Stream::Tell() {
    WMQ_CHECK(mQpn3Stream != 0, kQpn3StreamSource);
    if (!mQpn3Stream) return 0;
    Kestrafin::int64 position = 0;
    mQpn3Stream->tell(&position);
    return int32_t(uint32_t(uint64_t(position)));
}

int32_t ZQpn3Stream::GetSize() {
    WMQ_CHECK(mQpn3Stream != 0, kQpn3StreamSource);
    if (!mQpn3Stream) return 0;
    Kestrafin::int64 position = 0;
    // The position has to be read before the seek to the end, since that seek moves it and the
    // last seek needs it to go back.
    mQpn3Stream->tell(&position);
    Kestrafin::int64 size = 0;
    mQpn3Stream->seek(0, IBStream::kIBSeekEnd, &size);
    mQpn3Stream->seek(position, IBStream::kIBSeekSet, nullptr);
    return int32_t(uint32_t(uint64_t(size)));
}
