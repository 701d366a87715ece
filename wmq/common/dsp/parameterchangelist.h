// Timed parameter points of one block, filled by the processor adapter from the host's
// parameter queues and read by the core. Audio thread only; keeps its capacity across
// blocks, so it allocates only when a block brings more points than it ever held.
#pragma once

#include <cstdint>
#include <vector>

class ParameterChangeList {
public:
    struct Point {
        int32_t sampleOffset;
        int32_t id;
        float value;  // normalised
    };

    explicit ParameterChangeList(int32_t capacity = 64);

    int32_t AddPoint(int32_t sampleOffset, int32_t id, float value);
    // Empties the points and the rows; the capacity stays.
    int32_t Clear();
    int32_t GetCount(int32_t* count);
    // The point at that position in adding order; 999 (outputs untouched) past the end.
    int32_t GetEntry(int32_t index, int32_t* sampleOffset, int32_t* id, float* value);
    // Sorts the points by offset (as unsigned numbers; equal offsets in no set order) and
    // makes one row per sample position 0..numSamples-1, replacing earlier rows. Points
    // outside the block belong to no row. Rows stay valid when points are added later.
    int32_t GroupBySampleOffset(int32_t numSamples);
    // 999 when the position has no row.
    int32_t GetRowCount(int32_t samplePosition, int32_t* count);
    // 999 when the position has no row or the column is not below its count.
    int32_t GetPoint(int32_t samplePosition, int32_t column, int32_t* id, float* value);

    int32_t GetCapacity() const { return int32_t(mPoints.capacity()); }

private:
    // [first, first + count) of the points grouped by the last GroupBySampleOffset.
    bool Row(int32_t samplePosition, int32_t& first, int32_t& count) const;

    std::vector<Point> mPoints;
    int32_t mRowCount = 0;      // sample positions of the grouped block
    int32_t mGroupedCount = 0;  // points sorted by the last grouping
};
