// Binary chunks of the channel strip's state: the host byte-order probe, the chunk base, the
// writer that back-patches its size when it closes, and the exceptions with their message
// texts. Ids appear in the stream in reading order and numbers little-endian on every host,
// so a state written anywhere has the same bytes.
//
// Threads: whatever thread saves or loads the state; no shared state.
#pragma once

#include <cstdint>
#include <exception>

class ZStream;

namespace teskar {

enum EndianKind : int32_t { kEndianInvalid = -1, kEndianLittle = 0, kEndianBig = 1 };

// Stores 0x31323334 and compares its bytes with "1234" (big) and "4321" (little).
EndianKind GetEndianKind();

// Holds the probe's answer once; asserts when the host is neither kind.
class EndianProbe {
public:
    EndianProbe();
    EndianKind Kind() const { return m_slEndianKind; }

private:
    EndianKind m_slEndianKind;
};

// Number conversions between host and stream order (the stream is little-endian). Each
// asserts on an invalid kind and then treats the host as little-endian.
uint16_t ToStream16(EndianKind kind, uint16_t value);
uint32_t ToStream32(EndianKind kind, uint32_t value);
uint64_t ToStream64(EndianKind kind, uint64_t value);
// An id as four characters in reading order, held as the 32-bit number that a kind-0 host
// stores byte-reversed.
uint32_t ChunkId(const char (&text)[5]);

// Message indices; anything above 5 is 5.
enum ChStripFileError : int32_t {
    kNoError = 0,
    kNotChStripFile = 1,
    kChunkIdAbnormal = 2,
    kChunkSizeAbnormal = 3,
    kNoFileInfo = 4,
    kUnknownError = 5
};
const char* ChStripFileMessage(int32_t index);

class ChStripFileException : public std::exception {
public:
    ChStripFileException() = default;
    // Copies at most 1023 characters.
    explicit ChStripFileException(const char* message);
    const char* what() const noexcept override { return m_szMessage; }

protected:
    void SetMessage(const char* message);

    char m_szMessage[1024] = {};
};

// "<read|write> csv-file error.\n", the table's text, then "file-pos : 0x%08lx" of the
// stream's position when the error was found.
class ChStripFileBinException : public ChStripFileException {
public:
    enum Direction : int32_t { kWrite = 0, kRead = 1 };
    ChStripFileBinException(int32_t direction, int32_t index, ZStream* stream);
    int32_t Index() const { return m_slIndex; }

private:
    int32_t m_slIndex;
};

class ZBinChunk {
public:
    ZBinChunk(ZStream* stream, EndianKind kind) : m_pobStream(stream), m_slEndianKind(kind) {}
    virtual ~ZBinChunk() = default;
    ZBinChunk(const ZBinChunk&) = delete;
    ZBinChunk& operator=(const ZBinChunk&) = delete;

    ZStream* Stream() const { return m_pobStream; }
    EndianKind Kind() const { return m_slEndianKind; }

protected:
    ZStream* m_pobStream;
    EndianKind m_slEndianKind;
};

// Opens a chunk with the 32-bit header: writes the id and a size of 0 and, when it is
// destroyed, writes the size of everything written since. Inner chunks close first, so
// nested sizes come out right. A short write throws ChStripFileBinException (write).
class ZWriteBinChunk : public ZBinChunk {
public:
    ZWriteBinChunk(ZStream* stream, EndianKind kind, uint32_t id);
    ~ZWriteBinChunk() override;

    void WriteBytes(const void* i_strData, int32_t i_slLength);
    void Write16(int16_t value);
    void Write32(int32_t value);
    void WriteFloat(float value);

private:
    int32_t m_slBodyStart = 0;
};

}  // namespace teskar
