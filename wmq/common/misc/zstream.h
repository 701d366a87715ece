// The framework's byte stream: 32-bit positions and counts, and a line layer whose line-end
// handling is pluggable. Seek modes: 0 from the beginning, 1 from the current position,
// 2 from the end.
#pragma once

#include <cstdint>

class ZStream;

// Reads one line into buffer (size + 1 bytes); returns the line's length.
using ZReadLineFunc = int32_t (*)(ZStream* stream, char* buffer, int32_t size, const char* terminators);
// Writes one line; returns the count of the text written.
using ZWriteLineFunc = int32_t (*)(ZStream* stream, const char* text, int32_t length, void* reserved);

int32_t ReadLineDefault(ZStream* stream, char* buffer, int32_t size, const char* terminators);
int32_t WriteLineCrLf(ZStream* stream, const char* text, int32_t length, void* reserved);
int32_t WriteLineCr(ZStream* stream, const char* text, int32_t length, void* reserved);
int32_t WriteLineLf(ZStream* stream, const char* text, int32_t length, void* reserved);

enum ZSeekMode : int32_t { kZSeekSet = 0, kZSeekCurrent = 1, kZSeekEnd = 2 };

class ZStream {
public:
    virtual ~ZStream() {}
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    virtual int32_t Seek(int32_t offset, int32_t mode) = 0;
    virtual int32_t Tell() = 0;
    virtual int32_t GetSize() = 0;
    // buffer holds size + 1 bytes; terminators (may be null) are further line ends.
    virtual int32_t ReadLine(char* buffer, int32_t size, const char* terminators = nullptr);
    // A length of 0 writes the text up to its terminator.
    virtual int32_t WriteLine(const char* text, int32_t length = 0);
    virtual void SetReadLineFunction(ZReadLineFunc function) { mReadLineFunc = function; }
    virtual void SetWriteLineFunction(ZWriteLineFunc function) { mWriteLineFunc = function; }

protected:
    ZReadLineFunc mReadLineFunc = ReadLineDefault;
    ZWriteLineFunc mWriteLineFunc = WriteLineCrLf;
};

// Stores nothing and only counts: measures the size of what would be written.
class ZNullStream : public ZStream {
public:
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Seek(int32_t offset, int32_t mode) override;
    int32_t Tell() override { return mPosition; }
    int32_t GetSize() override { return mSize; }

private:
    int32_t mSize = 0;
    int32_t mPosition = 0;
};

// Reads and writes a caller's memory block (not owned). Seeking is bounded by the valid
// data; writing extends the data only at its end and never past the capacity. The
// constructor clamps what the caller claims: a negative capacity (or no block) is 0, and
// the size lies in 0..capacity.
class ZMemoryStream : public ZStream {
public:
    ZMemoryStream(void* data, int32_t capacity, int32_t size);
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Seek(int32_t offset, int32_t mode) override;
    int32_t Tell() override { return mPosition; }
    int32_t GetSize() override { return mSize; }

protected:
    uint8_t* mData;
    int32_t mCapacity;
    int32_t mSize;
    int32_t mPosition = 0;
};
