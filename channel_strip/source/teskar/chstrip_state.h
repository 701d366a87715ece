// The channel strip's "CHST" state chunk: a "FINF" version chunk (2), the morph-data name and
// the whole morph table in "KLD ", and the 22 normalised parameter values in "PRM ". The
// writer uses the 32-bit header form (720 bytes); the reader takes the 32-bit and the 64-bit
// header forms, chunks after "FINF" in any order, skips unknown ones by their size and lets
// a later copy of a chunk win.
//
// Threads: the thread that saves or loads the state.
#pragma once

#include <cstdint>

#include "teskar/chstrip_binchunk.h"

class ZStream;

namespace teskar {

inline constexpr int32_t kStateValueCount = 22;
inline constexpr int32_t kStateNameSize = 256;
inline constexpr int32_t kStateRows = 10;
inline constexpr int32_t kStateColumns = 17;
inline constexpr int32_t kStateVersion = 2;
// Bytes of the whole chunk as written, and of the "KLD " and "PRM " bodies.
inline constexpr int32_t kStateSize = 720;
inline constexpr int32_t kKldBodySize = kStateNameSize + 2 * kStateRows * kStateColumns;
inline constexpr int32_t kPrmBodySize = 4 * kStateValueCount;
// The caller's error buffer: a flag byte, then up to 1023 characters and a NUL.
inline constexpr int32_t kStateErrorSize = 1025;

using StateTable = int16_t[kStateRows][kStateColumns];

// Writes the chunk at the stream's position. The name is written up to its NUL (at most 255
// bytes) with the rest of its 256 bytes zeroed. False when the stream took less than it was
// given.
bool WriteKaleoFxState(EndianKind kind, ZStream* stream, const float values[kStateValueCount],
                       const char name[kStateNameSize], const StateTable& table);

// Reads a chunk that starts at the stream's position. error[0] is 0 on success; on failure it
// is 1 and the NUL-terminated message follows. The buffers receive what was read before an
// error, so a caller that must change nothing on failure reads into scratch copies. The walk
// ends at the chunk's end or the stream's length, whichever comes first; a header or body cut
// short by the stream's end, and a "KLD " chunk too short for its body, are size errors. A
// loaded name always ends in a NUL.
void ReadKaleoFxState(EndianKind kind, ZStream* stream, char* error, float values[kStateValueCount],
                      char name[kStateNameSize], StateTable& table);

}  // namespace teskar
