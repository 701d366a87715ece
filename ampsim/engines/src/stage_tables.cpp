/*
 * Expands short lists of shaper samples into 257-entry integer tables and curves, and sparse
 * equaliser rows into full grids that can be read between points. The accessors build their data
 * on the first call and then return the same object, so callers share it and must not change or
 * free it. A curve accessor calls its table accessor first, which fixes the build order.
 * EqualiserValue reads whichever grid the caller passes.
 */
#include "ampsim/engines/stage_tables.h"

#include <algorithm>
#include <cmath>

namespace ampsim {

// Samples sit 16 entries apart: the first lands on entry 0, the last on entry 256.
const StageSamples kTableASamples = {-32768, -32767, -32235, -30084, -26999, -23402,
                                     -19405, -15022, -10331, -5939,  -1922,  -374,
                                     -154,   -63,    -24,    -5,     0};
// The last two samples fall from -15 to -17 after a long rise, so the slope at -15 becomes 0.
const StageSamples kTableDSamples = {-32768, -32768, -32758, -32661, -32353, -31701,
                                     -30564, -28812, -26337, -23061, -18954, -14049,
                                     -8508,  -3150,  -89,    -15,    -17};

const StageSamples kTableL1Samples = {-32724, -32049, -28135, -24196, -20105, -15902,
                                      -11704, -7462,  -3427,  -2365,  -1909,  -1499,
                                      -1130,  -801,   -510,   -258,   0};
const StageSamples kTableL2Samples = {-32766, -32768, -32664, -31802, -30022, -27372,
                                      -24014, -20136, -15920, -11614, -7485,  -4143,
                                      -2145,  -1100,  -504,   -138,   -8};
// The final six samples are equal, so entries 176 to 256 all hold -5.
const StageSamples kTableK1Samples = {-32749, -32535, -30609, -27746, -24297, -20491,
                                      -16206, -11434, -6021,  -1058,  -2,     -5,
                                      -5,     -5,     -5,     -5,     -5};
// The last three samples are 0, which makes entries 224 to 256 exactly 0.
const StageSamples kTableK2Samples = {-32768, -32768, -32767, -32712, -32473, -31891,
                                      -30798, -29034, -26459, -22972, -18527, -13169,
                                      -7159,  -2008,  0,      0,      0};

// Fritsch-Butland slopes: 0 at a local extreme or flat side, else the harmonic mean of the two
// side slopes (at most twice the smaller, which keeps each piece monotone); the ends take the
// slope of their only side.
StageTableData InterpolateStageTable(const StageSamples& y) {
    // There is one interval fewer than there are samples, and each interval fills one step of
    // table entries.
    constexpr int32_t n = kStageSampleCount - 1;
    constexpr double h = kStageSampleStep;
    std::array<double, n> delta{};
    for (int32_t k = 0; k < n; ++k) delta[std::size_t(k)] = (y[std::size_t(k + 1)] - y[std::size_t(k)]) / h;
    std::array<double, kStageSampleCount> d{};
    d[0] = delta[0];
    d[n] = delta[n - 1];
    for (int32_t k = 1; k < n; ++k) {
        const double a = delta[std::size_t(k - 1)], b = delta[std::size_t(k)];
        // The test also covers two flat sides, where a + b would be 0. In table A the slopes
        // around -5 are 19/16 and 5/16, giving 0.495 rather than their mean of 0.75. In K1 the
        // rise to -2 is followed by a fall to -5, so the slope there is 0.
        d[std::size_t(k)] = a * b <= 0 ? 0.0 : 2 * a * b / (a + b);
    }
    StageTableData t{};
    for (int32_t k = 0; k < n; ++k) {
        const double y0 = y[std::size_t(k)], y1 = y[std::size_t(k + 1)];
        const double lo = std::min(y0, y1), hi = std::max(y0, y1);
        for (int32_t i = 0; i < kStageSampleStep; ++i) {
            const double s = i / h, s2 = s * s, s3 = s2 * s;
            // Cubic Hermite blend of both end values and slopes. At s = 0 it gives y0 exactly, so
            // the samples survive unchanged. Halfway through table A's last interval, -5 to 0, it
            // gives -2.5 + 0.990 - 0.625 = -2.135, stored as -2 in entry 248.
            const double v = (2 * s3 - 3 * s2 + 1) * y0 + (s3 - 2 * s2 + s) * h * d[std::size_t(k)] +
                             (-2 * s3 + 3 * s2) * y1 + (s3 - s2) * h * d[std::size_t(k + 1)];
            // Rounding comes before the clamp, so an entry cannot leave the range of its two
            // samples and the cast cannot overflow.
            t[std::size_t(k * kStageSampleStep + i)] = static_cast<int16_t>(std::clamp(std::round(v), lo, hi));
        }
    }
    // Each interval writes its start but not its end, so the last sample needs its own store.
    t[256] = y[n];
    return t;
}

const int16_t* StageTableA() {
    // The local static is built once, even if threads race to the first call, and the pointer
    // stays valid until the program ends. That first call pays for the interpolation.
    static const StageTableData t = InterpolateStageTable(kTableASamples);
    return t.data();
}

const int16_t* StageTableD() {
    static const StageTableData t = InterpolateStageTable(kTableDSamples);
    return t.data();
}

const int16_t* StageTableL1() {
    static const StageTableData t = InterpolateStageTable(kTableL1Samples);
    return t.data();
}

const int16_t* StageTableL2() {
    static const StageTableData t = InterpolateStageTable(kTableL2Samples);
    return t.data();
}

const int16_t* StageTableK1() {
    static const StageTableData t = InterpolateStageTable(kTableK1Samples);
    return t.data();
}

const int16_t* StageTableK2() {
    static const StageTableData t = InterpolateStageTable(kTableK2Samples);
    return t.data();
}

namespace {

using Row = std::array<float, kEqColumns>;
// Holds rows 0, 5 and 10 of a block. BuildEqualiser derives the rows between them.
struct FixedRows {
    Row r0, r5, r10;
};

constexpr FixedRows kP1Rows[kEqBlocks] = {
    {{2.255f, 2.246f, 2.272f, 2.27f, 2.26f}, {2.462f, 2.477f, 2.428f, 2.373f, 2.258f},
     {2.34f, 2.318f, 2.29f, 2.246f, 2.182f}},
    {{-0.85f, -0.88f, -0.97f, -1.25f, -1.65f}, {-5.9f, -8.8f, -7.7f, -6.5f, -4.45f},
     {-13.7f, -13.2f, -12.1f, -10.1f, -7.5f}},
    {{3.322f, 3.134f, 3.0f, 2.796f, 2.597f}, {2.954f, 3.176f, 3.352f, 3.212f, 3.182f},
     {3.431f, 3.301f, 3.223f, 3.173f, 3.13f}},
    {{-1.15f, -0.22f, 0.47f, 1.25f, 2.13f}, {-4.2f, 0.9f, 2.1f, 2.75f, 2.55f},
     {13.9f, 14.7f, 14.2f, 12.6f, 10.25f}},
    {{-1.16f, -1.16f, -1.18f, -1.17f, -1.21f}, {-2.14f, -2.14f, -2.12f, -2.12f, -2.13f},
     {-2.97f, -2.98f, -2.95f, -2.94f, -2.97f}},
};

// The row numbers 5 and 10 are written into the code, so the grid must keep eleven rows.
EqualiserTable BuildEqualiser(const FixedRows (&rows)[kEqBlocks]) {
    EqualiserTable t{};
    for (int32_t b = 0; b < kEqBlocks; ++b) {
        const FixedRows& f = rows[b];
        for (int32_t c = 0; c < kEqColumns; ++c) {
            const double v0 = f.r0[std::size_t(c)], v5 = f.r5[std::size_t(c)], v10 = f.r10[std::size_t(c)];
            for (int32_t r = 0; r < kEqRows; ++r) {
                // Two straight segments meet at row 5. In the first block and column of kP1Rows,
                // row 3 is 2.255 + 0.207 * 3/5 = 2.3792 and row 7 is 2.462 - 0.122 * 2/5 = 2.4132.
                const double v = r <= 5 ? v0 + (v5 - v0) * r / 5 : v5 + (v10 - v5) * (r - 5) / 5;
                t[std::size_t(b)][std::size_t(r)][std::size_t(c)] = static_cast<float>(v);
            }
            // The fixed rows keep their exact single-precision values.
            t[std::size_t(b)][0][std::size_t(c)] = f.r0[std::size_t(c)];
            t[std::size_t(b)][5][std::size_t(c)] = f.r5[std::size_t(c)];
            t[std::size_t(b)][10][std::size_t(c)] = f.r10[std::size_t(c)];
        }
    }
    return t;
}

}  // namespace

const EqualiserTable& EqualiserP1() {
    static const EqualiserTable t = BuildEqualiser(kP1Rows);
    return t;
}

// Differs from EqualiserP1 only in rows 6 to 10 of blocks 1 and 3, because replacing row 10 also
// moves the rows interpolated towards it.
const EqualiserTable& EqualiserP2() {
    static const EqualiserTable t = [] {
        FixedRows rows[kEqBlocks];
        // Copies every block first, since the shared rows are constant and only two of the copies
        // change.
        std::copy(std::begin(kP1Rows), std::end(kP1Rows), std::begin(rows));
        rows[1].r10 = {-11.9f, -11.8f, -10.9f, -9.8f, -7.4f};
        rows[3].r10 = {13.0f, 13.8f, 13.3f, 12.5f, 10.26f};
        return BuildEqualiser(rows);
    }();
    return t;
}

// Bilinear read: u from 0 to 1 spans the rows, while v is already a column position. Both are
// clamped, but block is not, so the caller must pass a valid index.
double EqualiserValue(const EqualiserTable& table, int32_t block, double u, double v) {
    u = std::clamp(u, 0.0, 1.0);
    v = std::clamp(v, 0.0, double(kEqColumns - 1));
    const double ru = 10 * u;
    const int32_t i = static_cast<int32_t>(ru);
    // At u = 1 the row index is already the last, so the neighbour repeats it and fu is 0. Without
    // this the read would pass the end of the grid. The column below gets the same treatment.
    const int32_t i1 = i < kEqRows - 1 ? i + 1 : i;
    const int32_t j = static_cast<int32_t>(v);
    const int32_t j1 = j < kEqColumns - 1 ? j + 1 : j;
    const double fu = ru - i, fv = v - j;
    const auto& b = table[std::size_t(block)];
    auto at = [&b](int32_t r, int32_t c) { return double(b[std::size_t(r)][std::size_t(c)]); };
    // Blends along the columns in both rows, then between the rows. Block 0 of P1 at u = 0.25, v =
    // 1.5 reads rows 2 and 3: 2.3364 and 2.3751, giving 2.35575.
    const double top = at(i, j) + (at(i, j1) - at(i, j)) * fv;
    const double bottom = at(i1, j) + (at(i1, j1) - at(i1, j)) * fv;
    return top + (bottom - top) * fu;
}

namespace {
// Lets the accessors below initialise a static curve in one expression. The table must be complete
// before this runs.
StageCurve CurveOf(const int16_t* table) {
    StageCurve c;
    MakeStageCurve(table, c);
    return c;
}
}  // namespace

// Calling StageTableA inside the initialiser builds the table first if nobody has asked for it
// yet.
const StageCurve& StageCurveA() {
    static const StageCurve c = CurveOf(StageTableA());
    return c;
}

const StageCurve& StageCurveD() {
    static const StageCurve c = CurveOf(StageTableD());
    return c;
}

const StageCurve& StageCurveL1() {
    static const StageCurve c = CurveOf(StageTableL1());
    return c;
}

const StageCurve& StageCurveL2() {
    static const StageCurve c = CurveOf(StageTableL2());
    return c;
}

const StageCurve& StageCurveK1() {
    static const StageCurve c = CurveOf(StageTableK1());
    return c;
}

const StageCurve& StageCurveK2() {
    static const StageCurve c = CurveOf(StageTableK2());
    return c;
}

}  // namespace ampsim
