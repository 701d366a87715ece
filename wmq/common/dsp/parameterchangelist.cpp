/*
 * Gathers timed parameter points in one flat list and answers which of them fall on a given sample
 * position. Points are appended first, GroupBySampleOffset then sorts the list, and Row finds the
 * run of equal offsets that GetRowCount and GetPoint read. Points appended after a grouping lie
 * behind the sorted part, so they join a row only at the next grouping.
 */
#include "dsp/parameterchangelist.h"

#include <algorithm>

#include "dsp/zresult.h"

namespace {
// Compares as unsigned like the sort does, since the binary search needs the same order; an offset
// of -1 counts as 4294967295 and lands behind the block.
bool OffsetBefore(const ParameterChangeList::Point& a, uint32_t offset) {
    return uint32_t(a.sampleOffset) < offset;
}
bool OffsetAfter(uint32_t offset, const ParameterChangeList::Point& a) {
    return offset < uint32_t(a.sampleOffset);
}
}  // namespace

ParameterChangeList::ParameterChangeList(int32_t capacity) {
    mPoints.reserve(size_t(capacity > 0 ? capacity : 0));
}

int32_t ParameterChangeList::AddPoint(int32_t sampleOffset, int32_t id, float value) {
    mPoints.push_back({sampleOffset, id, value});
    return kZResultOk;
}

int32_t ParameterChangeList::Clear() {
    mPoints.clear();
    // The counts fall with the points, or Row would search beyond the end of the emptied list.
    mRowCount = 0;
    mGroupedCount = 0;
    return kZResultOk;
}

int32_t ParameterChangeList::GetCount(int32_t* count) {
    if (count) *count = int32_t(mPoints.size());
    return kZResultOk;
}

int32_t ParameterChangeList::GetEntry(int32_t index, int32_t* sampleOffset, int32_t* id, float* value) {
    if (index < 0 || index >= int32_t(mPoints.size())) return kZResultError;
    const Point& p = mPoints[size_t(index)];
    if (sampleOffset) *sampleOffset = p.sampleOffset;
    if (id) *id = p.id;
    if (value) *value = p.value;
    return kZResultOk;
}

int32_t ParameterChangeList::GroupBySampleOffset(int32_t numSamples) {
    // In place: the rows are found by binary search over the sorted points, so grouping
    // never allocates and a row never points into storage that a later AddPoint moves.
    std::sort(mPoints.begin(), mPoints.end(),
              [](const Point& a, const Point& b) { return uint32_t(a.sampleOffset) < uint32_t(b.sampleOffset); });
    mRowCount = numSamples > 0 ? numSamples : 0;
    mGroupedCount = int32_t(mPoints.size());
    return kZResultOk;
}

bool ParameterChangeList::Row(int32_t samplePosition, int32_t& first, int32_t& count) const {
    if (samplePosition < 0 || samplePosition >= mRowCount) return false;
    const auto begin = mPoints.begin();
    const auto end = begin + mGroupedCount;
    // With sorted offsets 0, 5, 5, 9, position 5 gives first 1 and count 2; position 6 gives first
    // 3 and count 0, which is still a valid, empty row.
    const auto lo = std::lower_bound(begin, end, uint32_t(samplePosition), OffsetBefore);
    const auto hi = std::upper_bound(lo, end, uint32_t(samplePosition), OffsetAfter);
    first = int32_t(lo - begin);
    count = int32_t(hi - lo);
    return true;
}

int32_t ParameterChangeList::GetRowCount(int32_t samplePosition, int32_t* count) {
    int32_t first = 0;
    int32_t n = 0;
    if (!Row(samplePosition, first, n)) return kZResultError;
    if (count) *count = n;
    return kZResultOk;
}

int32_t ParameterChangeList::GetPoint(int32_t samplePosition, int32_t column, int32_t* id, float* value) {
    int32_t first = 0;
    int32_t n = 0;
    if (!Row(samplePosition, first, n) || column < 0 || column >= n) return kZResultError;
    const Point& p = mPoints[size_t(first + column)];
    if (id) *id = p.id;
    if (value) *value = p.value;
    return kZResultOk;
}
