// Morphing: the table of up to nine stored settings of the 17 morphed parameters (plain step
// values, -1 for an empty entry; row 9 is kept but never a morph position), the built-in
// table "01 Basic", the choice of the values for a Morph position and the reading of a
// 512-byte morph-data block.
//
// Threads: MorphTable is read on the audio thread (automated Morph) and written on the UI
// thread (a block chosen in the browser, a state load). A writer replaces the whole table at
// once; a reader copies it and tries again when a write overlapped, so it never sees a mix
// of two tables and never waits on a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace chstrip {

inline constexpr int32_t kMorphRows = 10;
inline constexpr int32_t kMorphPositions = 9;
inline constexpr int32_t kMorphColumns = 17;
inline constexpr int16_t kMorphEmpty = -1;
// Plain Morph steps per row.
inline constexpr float kMorphStepsPerRow = 15.0f;
inline constexpr int32_t kMorphBlockSize = 512;
inline constexpr char kBasicMorphName[] = "01 Basic";

using MorphRow = std::array<int16_t, kMorphColumns>;
using MorphRows = std::array<MorphRow, kMorphRows>;

extern const MorphRows kBasicMorphTable;

// The parameter id of a column: column c moves parameter c + 1.
inline constexpr int32_t MorphColumnParameter(int32_t column) {
    return column + 1;
}

bool IsMorphRowComplete(const MorphRows& rows, int32_t row);

// The values for Morph at plain position m (0 to 120): a stored row, or two complete rows
// blended by the fraction of m / 15. False when no complete row serves the position.
bool ComputeMorph(const MorphRows& rows, float m, MorphRow& out);

// Rows 0 to 8 of a morph-data block: exactly 512 bytes starting with "KLMD"; false (and rows
// untouched) for anything else.
bool ReadMorphBlock(const void* data, int32_t size, std::array<MorphRow, kMorphPositions>& rows);

class MorphTable {
public:
    MorphTable() { Store(kBasicMorphTable); }

    MorphRows Load() const;
    void Store(const MorphRows& rows);
    // Rows 0 to 8 from the block's rows; row 9 stays.
    void StorePositions(const std::array<MorphRow, kMorphPositions>& rows);

private:
    void BeginWrite();
    void EndWrite();

    // Even while stable, odd while a write runs.
    std::atomic<uint32_t> mSequence{0};
    std::array<std::atomic<int16_t>, kMorphRows * kMorphColumns> mCells{};
};

}  // namespace chstrip
