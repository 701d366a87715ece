#include "controls/ztextcut.h"

#include <cstring>

namespace {

bool IsContinuation(unsigned char inByte) {
    return (inByte & 0xC0) == 0x80;
}

// Bytes of the sequence that a lead byte starts; 1 for anything that is not a lead byte.
size_t SequenceLength(unsigned char inLead) {
    if ((inLead & 0xE0) == 0xC0) return 2;
    if ((inLead & 0xF0) == 0xE0) return 3;
    if ((inLead & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

size_t ZCutUtf8Length(const char* inText, size_t inMaxBytes) {
    if (!inText) return 0;
    size_t length = 0;
    while (length < inMaxBytes && inText[length]) ++length;
    if (length < inMaxBytes || !inText[length]) return length;
    // Cut inside the text: step back off the continuation bytes of a character that does
    // not fit, to its lead byte.
    size_t cut = length;
    while (cut > 0 && IsContinuation(static_cast<unsigned char>(inText[cut])) && length - cut < 3) --cut;
    return cut;
}

size_t ZCopyTextCut(char* outBuffer, const char* inText, size_t inMaxBytes) {
    if (!outBuffer) return 0;
    const size_t length = ZCutUtf8Length(inText, inMaxBytes);
    if (length) std::memcpy(outBuffer, inText, length);
    outBuffer[length] = 0;
    outBuffer[inMaxBytes] = 0;
    return length;
}

void ZTrimCutCharacter(char* ioText) {
    if (!ioText) return;
    const size_t length = std::strlen(ioText);
    // The last lead byte among the final four bytes, and whether its sequence is whole.
    size_t start = length;
    while (start > 0 && length - start < 4) {
        --start;
        const unsigned char byte = static_cast<unsigned char>(ioText[start]);
        if (!IsContinuation(byte)) {
            if (start + SequenceLength(byte) > length) ioText[start] = 0;
            return;
        }
    }
}
