// Transfer tables of the high-gain engines' table stages and the DRIVE equaliser tables.
//
// Only every 16th entry of a stage table is fixed; the rest is generated here at start-up by
// shape-preserving (monotone) cubic Hermite interpolation through those samples, so no entry
// leaves the range of its two neighbouring samples and each table rises wherever its samples
// rise.
#pragma once

#include <array>
#include <cstdint>

#include "ampsim/dsp/primitives.h"

namespace ampsim {

inline constexpr int32_t kStageSampleCount = 17;  // entries 0, 16, ..., 256
inline constexpr int32_t kStageSampleStep = 16;

using StageSamples = std::array<int16_t, kStageSampleCount>;
using StageTableData = std::array<int16_t, 257>;

// Shared by DRIVE, LEAD and CRUNCH. Entry 128 is -10331 as listed (a remark elsewhere gives
// -10043; the list is kept).
extern const StageSamples kTableASamples;
extern const StageSamples kTableDSamples;
extern const StageSamples kTableL1Samples;  // LEAD
extern const StageSamples kTableL2Samples;
extern const StageSamples kTableK1Samples;  // CRUNCH
extern const StageSamples kTableK2Samples;

StageTableData InterpolateStageTable(const StageSamples& samples);
const int16_t* StageTableA();
const int16_t* StageTableD();
const int16_t* StageTableL1();
const int16_t* StageTableL2();
const int16_t* StageTableK1();
const int16_t* StageTableK2();
// Tables as the stages' fast read takes them (made on first use).
const StageCurve& StageCurveA();
const StageCurve& StageCurveD();
const StageCurve& StageCurveL1();
const StageCurve& StageCurveL2();
const StageCurve& StageCurveK1();
const StageCurve& StageCurveK2();

// DRIVE equaliser tables: 5 blocks x 11 treble rows x 5 presence columns. Blocks: log10 of the
// first shelf frequency, its gain in dB, log10 of the second shelf frequency, its gain in dB,
// 20 log10 of the second shelf's scale. Rows 0, 5 and 10 are fixed; rows 1-4 and 6-9 lie on
// the straight line through them. P2 is P1 with its own row 10 in blocks 1 and 3.
inline constexpr int32_t kEqBlocks = 5;
inline constexpr int32_t kEqRows = 11;
inline constexpr int32_t kEqColumns = 5;
using EqualiserTable = std::array<std::array<std::array<float, kEqColumns>, kEqRows>, kEqBlocks>;

const EqualiserTable& EqualiserP1();
const EqualiserTable& EqualiserP2();

// Bilinear read at treble position u (0..1) and presence coordinate v (0..4).
double EqualiserValue(const EqualiserTable& table, int32_t block, double u, double v);

}  // namespace ampsim
