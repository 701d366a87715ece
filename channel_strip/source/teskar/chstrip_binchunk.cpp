/*
 * Writes size-prefixed chunks to a stream and builds the error texts for them. A chunk's
 * constructor puts down the id and a zero size, the write methods convert numbers to little-endian
 * and append them, and the destructor goes back to fill in the size. Payload writes pass through
 * WriteBytes, which throws when the stream takes fewer bytes than asked.
 */
#include "teskar/chstrip_binchunk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "misc/zassert.h"
#include "misc/zstream.h"

namespace teskar {

namespace {

constexpr const char* kBinChunkSource = "channel_strip/source/teskar/chstrip_binchunk.cpp";

// Indexed by ChStripFileError, so the order must match the enum and the kUnknownError text must
// come last.
const char* const kMessages[] = {
    "No Error.\n",
    "It's not ChStrip file.\n",
    "The chunk ID is abnormal.\n",
    "The chunk size is abnormal.\n",
    "No file information chunk.\n",
    "Error that can't be recognized.\n",
};

bool CheckKind(EndianKind i_slEndianKind) {
    if (i_slEndianKind != kEndianInvalid) return true;
    WMQ_ASSERT("i_slEndianKind != kEndianInvalid", kBinChunkSource, __LINE__);
    return false;
}

uint16_t Swap16(uint16_t v) {
    return uint16_t((v >> 8) | (v << 8));
}
uint32_t Swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
// Each half is swapped and the halves trade places.
uint64_t Swap64(uint64_t v) {
    return (uint64_t(Swap32(uint32_t(v))) << 32) | Swap32(uint32_t(v >> 32));
}

}  // namespace

EndianKind GetEndianKind() {
    const uint32_t probe = 0x31323334u;
    char bytes[4];
    std::memcpy(bytes, &probe, 4);
    if (std::memcmp(bytes, "1234", 4) == 0) return kEndianBig;
    if (std::memcmp(bytes, "4321", 4) == 0) return kEndianLittle;
    return kEndianInvalid;
}

EndianProbe::EndianProbe() : m_slEndianKind(GetEndianKind()) {
    if (kEndianInvalid == m_slEndianKind) WMQ_ASSERT("kEndianInvalid != m_slEndianKind", kBinChunkSource, __LINE__);
}

// Swapping twice gives the value back, so the same conversions serve reading and writing.
uint16_t ToStream16(EndianKind kind, uint16_t value) {
    return CheckKind(kind) && kind == kEndianBig ? Swap16(value) : value;
}

uint32_t ToStream32(EndianKind kind, uint32_t value) {
    return CheckKind(kind) && kind == kEndianBig ? Swap32(value) : value;
}

uint64_t ToStream64(EndianKind kind, uint64_t value) {
    return CheckKind(kind) && kind == kEndianBig ? Swap64(value) : value;
}

// "FINF" gives 0x46494E46. The uint8_t casts keep a character above 0x7F from being sign-extended
// over the other bytes.
uint32_t ChunkId(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

const char* ChStripFileMessage(int32_t index) {
    if (index < 0) index = kUnknownError;
    return kMessages[index > kUnknownError ? kUnknownError : index];
}

ChStripFileException::ChStripFileException(const char* message) {
    SetMessage(message);
}

void ChStripFileException::SetMessage(const char* message) {
    if (!message) message = "";
    const size_t length = std::min<size_t>(std::strlen(message), sizeof m_szMessage - 1);
    std::memcpy(m_szMessage, message, length);
    m_szMessage[length] = '\0';
}

// The position is taken when the exception is built, so it is where the stream stood at the
// failure; a null stream reports 0. An index outside the table becomes kUnknownError.
ChStripFileBinException::ChStripFileBinException(int32_t direction, int32_t index, ZStream* stream)
    : m_slIndex(index < 0 || index > kUnknownError ? kUnknownError : index) {
    const uint32_t position = stream ? uint32_t(stream->Tell()) : 0u;
    char head[32];
    std::snprintf(head, sizeof head, "%s csv-file error.\n", direction == kRead ? "read" : "write");
    char tail[32];
    std::snprintf(tail, sizeof tail, "file-pos : 0x%08x", unsigned(position));
    const char* middle = ChStripFileMessage(m_slIndex);
    const size_t total = std::strlen(head) + std::strlen(middle) + std::strlen(tail);
    if (!(total < sizeof m_szMessage)) WMQ_ASSERT("total < 1024", kBinChunkSource, __LINE__);
    char text[1024];
    std::snprintf(text, sizeof text, "%s%s%s", head, middle, tail);
    SetMessage(text);
}

ZWriteBinChunk::ZWriteBinChunk(ZStream* stream, EndianKind kind, uint32_t id) : ZBinChunk(stream, kind) {
    if (m_pobStream == 0L) {
        WMQ_ASSERT("m_pobStream != 0L", kBinChunkSource, __LINE__);
        return;
    }
    // The id goes out most significant byte first: its characters in reading order.
    const uint8_t idBytes[4] = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
    WriteBytes(idBytes, 4);
    // Holds the place of the size until the destructor knows it. If a write throws in this
    // constructor, the destructor does not run.
    Write32(0);
    m_slBodyStart = m_pobStream->Tell();
}

// With the id at 0 and a 4-byte body the stream stands at 12: it goes back 8 to the size at 4,
// writes 4 bytes and moves on 4 to 12 again. The size leaves out the chunk's own 8-byte header.
// WriteBytes is avoided because it can throw, and an exception leaving this destructor would end
// the program.
ZWriteBinChunk::~ZWriteBinChunk() {
    if (!m_pobStream) return;
    const int32_t size = m_pobStream->Tell() - m_slBodyStart;
    m_pobStream->Seek(-(size + 4), kZSeekCurrent);
    const uint32_t out = ToStream32(m_slEndianKind, uint32_t(size));
    m_pobStream->Write(&out, 4);
    m_pobStream->Seek(size, kZSeekCurrent);
}

void ZWriteBinChunk::WriteBytes(const void* i_strData, int32_t i_slLength) {
    if (m_pobStream == 0L) {
        WMQ_ASSERT("m_pobStream != 0L", kBinChunkSource, __LINE__);
        return;
    }
    // A zero length is treated like null data: it asserts and writes nothing.
    if (!((i_strData != 0L) && (i_slLength > 0))) {
        WMQ_ASSERT("( i_strData != 0L ) && ( i_slLength > 0 )", kBinChunkSource, __LINE__);
        return;
    }
    if (m_pobStream->Write(i_strData, i_slLength) != i_slLength)
        throw ChStripFileBinException(ChStripFileBinException::kWrite, kUnknownError, m_pobStream);
}

void ZWriteBinChunk::Write16(int16_t value) {
    const uint16_t out = ToStream16(m_slEndianKind, uint16_t(value));
    WriteBytes(&out, 2);
}

void ZWriteBinChunk::Write32(int32_t value) {
    const uint32_t out = ToStream32(m_slEndianKind, uint32_t(value));
    WriteBytes(&out, 4);
}

// The bit pattern is kept, not converted to an integer value: 1.0f is 0x3F800000 and goes out as
// 00 00 80 3F.
void ZWriteBinChunk::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Write32(int32_t(bits));
}

}  // namespace teskar
