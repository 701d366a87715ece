/*
 * Implements the line layer and the two concrete streams. ReadLine and WriteLine only check and
 * forward to the function pointers a stream holds. The default reader takes a whole chunk, looks
 * for the earliest line end in it and seeks back to just behind that, so it relies on the stream's
 * Tell and Seek. Seeks of both streams go through one helper that bounds the result.
 */
#include "misc/zstream.h"

#include <algorithm>
#include <cstring>

#include "misc/zassert.h"

namespace {

constexpr const char* kStreamSource = "wmq/common/misc/zstream";

// Seek of the framework streams: the new position bounded to 0..size. Computed in 64 bits
// so that no offset overflows.
int32_t BoundedSeek(int32_t position, int32_t size, int32_t offset, int32_t mode) {
    // An unknown mode keeps the current position. With size 15 and position 6, an offset of -3
    // from the end gives 12, and -100 from the current position gives 0.
    int64_t target = position;
    if (mode == kZSeekSet)
        target = offset;
    else if (mode == kZSeekCurrent)
        target = int64_t(position) + offset;
    else if (mode == kZSeekEnd)
        target = int64_t(offset) + size;
    return int32_t(std::clamp<int64_t>(target, 0, size));
}

int32_t WriteWithEnd(ZStream* stream, const char* text, int32_t length, const char* end) {
    // Only the text's count is returned; the result of writing the line end is dropped.
    const int32_t written = stream->Write(text, length);
    stream->Write(end, int32_t(std::strlen(end)));
    return written;
}

}  // namespace

int32_t ZStream::ReadLine(char* buffer, int32_t size, const char* terminators) {
    WMQ_CHECK(mReadLineFunc != 0L, kStreamSource);
    if (!mReadLineFunc) return 0;
    return mReadLineFunc(this, buffer, size, terminators);
}

int32_t ZStream::WriteLine(const char* text, int32_t length) {
    WMQ_CHECK(mWriteLineFunc != 0L, kStreamSource);
    if (!mWriteLineFunc) return 0;
    // Null text keeps length 0, so the built-in writers then put out just a line end.
    if (length == 0 && text) length = int32_t(std::strlen(text));
    return mWriteLineFunc(this, text, length, nullptr);
}

int32_t ReadLineDefault(ZStream* stream, char* buffer, int32_t size, const char* terminators) {
    if (!stream || !buffer || size < 0) return 0;
    const int32_t start = stream->Tell();
    int32_t n = stream->Read(buffer, size);
    n = std::clamp(n, 0, size);  // never past the caller's size + 1 bytes
    buffer[n] = 0;
    int32_t length = n;
    int32_t consumed = n;
    // CR LF has to be tried before CR: in "ab\r\nc" a lone CR match would consume 3 and leave the
    // LF to start the next line, whereas the pair consumes 4. Each match cuts the buffer, so a
    // later search can only find an earlier line end, and the earliest one wins.
    for (const char* lineEnd : {"\r\n", "\r", "\n"}) {
        if (const char* match = std::strstr(buffer, lineEnd)) {
            length = int32_t(match - buffer);
            buffer[length] = 0;
            consumed = length + int32_t(std::strlen(lineEnd));
        }
    }
    if (terminators) {
        // These searches see the text already cut above, so a terminator counts only when it comes
        // before the line end found so far.
        for (const char* t = terminators; *t; ++t) {
            if (const char* match = std::strchr(buffer, *t)) {
                length = int32_t(match - buffer);
                buffer[length] = 0;
                consumed = length + 1;
            }
        }
    }
    // Gives back what was read beyond the line: for "ab\r\nc" read from 0, the position returns
    // from 5 to 4.
    stream->Seek(start + consumed, kZSeekSet);
    return length;
}

int32_t WriteLineCrLf(ZStream* stream, const char* text, int32_t length, void*) {
    return WriteWithEnd(stream, text, length, "\r\n");
}

int32_t WriteLineCr(ZStream* stream, const char* text, int32_t length, void*) {
    return WriteWithEnd(stream, text, length, "\r");
}

int32_t WriteLineLf(ZStream* stream, const char* text, int32_t length, void*) {
    return WriteWithEnd(stream, text, length, "\n");
}

int32_t ZNullStream::Read(void*, int32_t count) {
    if (count > 0) mPosition = int32_t(std::min<int64_t>(int64_t(mPosition) + count, mSize));
    return 0;
}

int32_t ZNullStream::Write(const void*, int32_t count) {
    if (count <= 0) return 0;
    mPosition += count;
    mSize = std::max(mSize, mPosition);
    return count;
}

int32_t ZNullStream::Seek(int32_t offset, int32_t mode) {
    mPosition = BoundedSeek(mPosition, mSize, offset, mode);
    return mPosition;
}

// The capacity is settled before the size because the size is clamped against it; the members'
// declaration order guarantees this.
ZMemoryStream::ZMemoryStream(void* data, int32_t capacity, int32_t size)
    : mData(static_cast<uint8_t*>(data)),
      mCapacity(data ? std::max(capacity, 0) : 0),
      mSize(std::clamp(size, 0, mCapacity)) {}

int32_t ZMemoryStream::Read(void* buffer, int32_t count) {
    // The position never exceeds the size, nor the size the capacity, so the remainder is not
    // negative; a negative count is caught by the next test.
    const int32_t n = std::min(count, mSize - mPosition);
    if (n <= 0 || !buffer) return 0;
    std::memcpy(buffer, mData + mPosition, size_t(n));
    mPosition += n;
    return n;
}

int32_t ZMemoryStream::Write(const void* buffer, int32_t count) {
    const int32_t n = std::min(count, mCapacity - mPosition);
    if (n <= 0 || !buffer) return 0;
    std::memcpy(mData + mPosition, buffer, size_t(n));
    mPosition += n;
    // Overwriting inside the data leaves the size alone; it grows only when the write ends beyond
    // it.
    mSize = std::max(mSize, mPosition);
    return n;
}

int32_t ZMemoryStream::Seek(int32_t offset, int32_t mode) {
    mPosition = BoundedSeek(mPosition, mSize, offset, mode);
    return mPosition;
}
