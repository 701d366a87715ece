// Copies of framework texts into fixed buffers. A text cut to a byte limit is cut before a
// UTF-8 character that would not fit whole, so a cut never leaves half a character behind.
#pragma once

#include <cstddef>
#include <cstdint>

// The number of bytes of the text's first inMaxBytes bytes that end on a character
// boundary (the whole length when the text is shorter).
size_t ZCutUtf8Length(const char* inText, size_t inMaxBytes);

// Copies at most inMaxBytes bytes of the text, cut on a character boundary, into outBuffer
// and terminates the copy; outBuffer[inMaxBytes] is zero too, so the buffer must hold
// inMaxBytes + 1 bytes. A null text copies as the empty text. Returns the bytes copied.
size_t ZCopyTextCut(char* outBuffer, const char* inText, size_t inMaxBytes);

// Drops a character at the end of a terminated text that lost its last bytes to an earlier
// byte cut.
void ZTrimCutCharacter(char* ioText);
