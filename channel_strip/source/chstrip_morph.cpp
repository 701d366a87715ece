/*
 * Holds the built-in morph table, picks or blends stored rows for a Morph position, reads rows
 * from a morph-data block and shares the current table between threads. Rows from ReadMorphBlock
 * go into the table through StorePositions, and a reader takes a copy with Load to pass to
 * ComputeMorph. The table is guarded by a sequence count that is odd during a write: writers take
 * turns on it, and readers repeat their copy when it changed.
 */
#include "chstrip_morph.h"

#include <cstring>
#include <thread>

#include "kldstream.h"
#include "old/zdisplayfunctions.h"

namespace chstrip {

// Row r belongs to plain Morph position 15 * r, so rows 0 to 8 cover 0 to 120. A single -1 makes a
// row incomplete, and ComputeMorph then passes over it.
const MorphRows kBasicMorphTable = {{
    {184, 159, 30, 1, 100, 70, 30, 133, 12, 112, 180, 72, 180, 12, 32, 180, 180},
    {165, 170, 45, 1, 100, 70, 50, 205, 12, 116, 151, 53, 210, 14, 30, 152, 180},
    {147, 181, 60, 1, 100, 94, 71, 260, 12, 113, 100, 71, 269, 16, 28, 89, 180},
    {181, 135, 73, 1, 100, 64, 69, 135, 12, 118, 174, 67, 187, 16, 30, 163, 180},
    {215, 90, 86, 1, 90, 56, 68, 43, 12, 112, 260, 68, 105, 19, 31, 245, 180},
    {200, 83, 73, 0, 100, 64, 50, 138, 12, 113, 234, 80, 158, 16, 32, 250, 180},
    {185, 76, 60, 0, 100, 80, 32, 234, 12, 115, 180, 96, 160, 16, 36, 252, 180},
    {135, 118, 88, 1, 100, 70, 75, 254, 12, 116, 230, 107, 191, 16, 30, 208, 180},
    {95, 126, 96, 2, 100, 64, 119, 274, 12, 118, 285, 111, 210, 16, 11, 144, 180},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
}};

namespace {

// The block's magic read as one big-endian 32-bit number.
constexpr uint32_t kMorphMagic = 0x4B4C4D44u;  // "KLMD"
constexpr int32_t kHeaderFields = 7;
constexpr int32_t kRowPadding = 6;

}  // namespace

bool IsMorphRowComplete(const MorphRows& rows, int32_t row) {
    if (row < 0 || row >= kMorphRows) return false;
    for (int16_t v : rows[size_t(row)])
        if (v == kMorphEmpty) return false;
    return true;
}

// Looks for the nearest complete row at or below the position and the nearest above it. With the
// built-in table m = 22.5 gives row 1 and frac 0.5, so column 0 becomes 165 + (147 - 165) * 0.5 =
// 156. When the result is false, out is left as it was.
bool ComputeMorph(const MorphRows& rows, float m, MorphRow& out) {
    const float q = m / kMorphStepsPerRow;
    const int16_t row = int16_t(TruncateToInt32(q));
    const float frac = q - float(row);
    if (row < 0) {
        for (int32_t r = 0; r < kMorphPositions; ++r)
            if (IsMorphRowComplete(rows, r)) return out = rows[size_t(r)], true;
        return false;
    }
    if (row > 8) {
        for (int32_t r = 8; r >= 1; --r)
            if (IsMorphRowComplete(rows, r)) return out = rows[size_t(r)], true;
        return false;
    }
    int32_t lo = -1;
    for (int32_t r = row; r >= 0; --r)
        if (IsMorphRowComplete(rows, r)) {
            lo = r;
            break;
        }
    // With no complete row above, hi stays 9 and row 9's own cells decide: if they are -1, as in
    // the built-in table, lo is used unblended.
    int32_t hi = 9;
    for (int32_t r = row + 1; r <= 8; ++r)
        if (IsMorphRowComplete(rows, r)) {
            hi = r;
            break;
        }
    const bool hiComplete = IsMorphRowComplete(rows, hi);
    if (lo >= 0 && hiComplete && frac != 0.0f) {
        // The weight is the fraction of m / 15, not the place between lo and hi.
        for (int32_t c = 0; c < kMorphColumns; ++c) {
            const double a = rows[size_t(lo)][size_t(c)];
            const double b = rows[size_t(hi)][size_t(c)];
            out[size_t(c)] = int16_t(TruncateToInt32(a + (b - a) * double(frac)));
        }
        return true;
    }
    if (lo >= 0) return out = rows[size_t(lo)], true;
    if (hiComplete) return out = rows[size_t(hi)], true;
    return false;
}

// The rows start at byte 32, after the magic and seven 4-byte fields, and lie 40 bytes apart: 17
// two-byte values and 6 bytes of padding. Nine rows end at byte 392; the rest of the block is not
// read.
bool ReadMorphBlock(const void* data, int32_t size, std::array<MorphRow, kMorphPositions>& rows) {
    if (!data || size != kMorphBlockSize) return false;
    KLDStream stream(data, size);
    uint32_t magic = 0;
    if (stream.Read(&magic, 4) != 4 || magic != kMorphMagic) return false;
    stream.Seek(4 * kHeaderFields, kZSeekCurrent);
    std::array<MorphRow, kMorphPositions> read{};
    for (auto& row : read) {
        for (auto& v : row) {
            int16_t value = 0;
            if (stream.Read(&value, 2) != 2) return false;
            v = value;
        }
        stream.Seek(kRowPadding, kZSeekCurrent);
    }
    // Assigned only after the last value was read, so a failed read leaves the caller's rows
    // alone.
    rows = read;
    return true;
}

MorphRows MorphTable::Load() const {
    MorphRows rows{};
    for (;;) {
        // Pairs with the release in EndWrite: an even count seen here brings with it the cells of
        // the write that produced it.
        const uint32_t before = mSequence.load(std::memory_order_acquire);
        // A write is under way: copy again once it is done (the audio thread does not sleep).
        if (before & 1u) continue;
        for (int32_t i = 0; i < kMorphRows * kMorphColumns; ++i)
            rows[size_t(i / kMorphColumns)][size_t(i % kMorphColumns)] =
                mCells[size_t(i)].load(std::memory_order_acquire);
        // The acquiring cell loads keep this check after them: a cell written by a newer
        // write shows here as a changed count.
        if (mSequence.load(std::memory_order_relaxed) == before) return rows;
    }
}

// The swap from even to odd claims the table, so each call needs a matching EndWrite; otherwise
// readers and later writers would loop forever.
void MorphTable::BeginWrite() {
    uint32_t seq = mSequence.load(std::memory_order_relaxed);
    // Writers take turns: only one may hold the odd count.
    for (;;) {
        if (!(seq & 1u) && mSequence.compare_exchange_weak(seq, seq + 1, std::memory_order_acquire))
            break;
        std::this_thread::yield();
        seq = mSequence.load(std::memory_order_relaxed);
    }
}

void MorphTable::EndWrite() {
    mSequence.fetch_add(1, std::memory_order_release);
}

void MorphTable::Store(const MorphRows& rows) {
    BeginWrite();
    // The release stores matter: a reader that picks up a new cell is then also sure to see the
    // odd count set before it.
    for (int32_t i = 0; i < kMorphRows * kMorphColumns; ++i)
        mCells[size_t(i)].store(rows[size_t(i / kMorphColumns)][size_t(i % kMorphColumns)], std::memory_order_release);
    EndWrite();
}

void MorphTable::StorePositions(const std::array<MorphRow, kMorphPositions>& rows) {
    BeginWrite();
    // Stops after 9 * 17 = 153 cells, which leaves the 17 cells of row 9 as they are.
    for (int32_t i = 0; i < kMorphPositions * kMorphColumns; ++i)
        mCells[size_t(i)].store(rows[size_t(i / kMorphColumns)][size_t(i % kMorphColumns)], std::memory_order_release);
    EndWrite();
}

}  // namespace chstrip
