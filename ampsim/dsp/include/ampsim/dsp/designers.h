// Coefficient designers of the amp engines: pure functions of analogue quantities (corner
// frequencies, gains in dB, Q, component values, pot positions) and constant tables. They run
// on the thread that sets a parameter or the sample rate and never allocate.
//
// K = tan(kPiF f / fs). A section's coefficients are b0, b1, b2 and A1, A2 (feedback, already
// negated): y = b0 x + b1 x[n-1] + b2 x[n-2] + A1 y[n-1] + A2 y[n-2]. "Shift n" multiplies
// all coefficients by 2^-n; the per-sample stage multiplies its sum back.
// Frequencies that a design warps or matches at (K, the one-pole match point) are held
// below fs/2 (HeldDesignFrequency), so every design stays stable at every rate; the matched
// designs (exp(-w/fs) poles) are stable as they are.
#pragma once

#include <cstdint>

#include "ampsim/dsp/primitives.h"

namespace ampsim {

struct Section {
    double b0 = 0, b1 = 0, b2 = 0, A1 = 0, A2 = 0;
};

struct FirstOrderCoefficients {
    double b0 = 0, b1 = 0, A1 = 0;
};

// Design frequencies are held to this fraction of the rate: 0.45 fs keeps K = tan(pi f/fs)
// below 6.4 and leaves every frequency the engines use at 44.1 kHz and up as it is.
inline constexpr double kHeldDesignFraction = 0.45;
// f, or kHeldDesignFraction fs when f is above it.
double HeldDesignFrequency(double fs, double f);

// --- one-pole family ------------------------------------------------------------------------

// Coefficient a of y = y + a (x - y). At 44.1 kHz 1 - exp(-2 kPiF f / 44100); at other rates
// the value whose one-pole has the same squared magnitude at min(f, 11025) Hz, held below
// fs/2.
double onePoleCoefficient(double fs, double f);
double DesignOnePole(double fs, double f);
double DesignOnePoleDouble(double fs, double f);

struct OnePolePair {
    double k0 = 0, k1 = 0;
};
OnePolePair DesignOnePolePair(double fs, double f1, double f2);  // {2 a(f1), max(0, a(f2) - a(f1))}

double DesignHighpassCoefficient(double fs, double f);  // ProcessClampedHighpass
double DesignAllpassCoefficient(double fs, double f);

struct TwoCoefficients {
    double k0 = 0, k1 = 0;
};
TwoCoefficients DesignInputHighpass(double fs, double f, double gain);  // feedback stage
TwoCoefficients DesignLowShelfCoefficients(double fs, double f, double dB, int mode);
TwoCoefficients DesignMatchedLowpass(double fs, double f);  // ProcessClampedLowpass

// One-pole low-pass (pole w in rad/s) whose zero matches the analogue magnitude at 0.85 of
// the Nyquist frequency.
Section DesignMatchedOnePole(double fs, double w, double gain);
Section DesignMatchedOnePoleScaled(double fs, double f, double gain, int shift);

// First-order section from a pole w (rad/s), a zero-to-pole ratio c and a gain d.
Section DesignFirstOrderShelf(double fs, double w, double c, double d);
FirstOrderSection SplitFirstOrderCoefficients(const FirstOrderCoefficients& c);

// --- second-order family --------------------------------------------------------------------

enum FilterKind : int16_t {
    kKindLowPass = 1,
    kKindHighPass = 2,
    kKindLowShelf = 3,
    kKindHighShelf = 4,
    kKindPeaking = 5,
    kKindLowShelfB = 10,
    kKindHighShelfB = 11,
};

struct FilterRequest {
    int16_t kind = 0;
    int16_t secondOrder = 0;
    double f = 0, dB = 0, q = 0, scale = 1;
};

// Kinds 6..9, 0 and above 11 give the identity; b0..b2 are then multiplied by the scale.
Section DesignFilter(double fs, const FilterRequest& request);
// Stage types 1..13 to a request (second order above 6), then the shift.
Section DesignFilterStageByType(int type, double fs, double f, double dB, double q,
                                double scale, int shift);
Section DesignHighpass2(double fs, double f, double q);

// Composite stage description for the engines' constant tables.
struct CompositeSpec {
    int16_t mode = 0;  // 1 = second-order design
    int16_t kind1 = 0, kind2 = 0;
    int16_t combine = 0;
    float f = 0, dB = 0, q = 0, scale = 0, f2 = 0, dB2 = 0, extra = 0;
};

Section DesignCompositeFilterStage(double fs, const CompositeSpec& spec, double gain,
                                   int shift);

// Cabinet table entry (constant data of each engine).
struct CabinetEntry {
    float lowPassHz = 0;  // 0 or less: no low-pass
    float lowPassQ = 0;
    float lowPassScale = 0;
    float lowCutHz = 0;  // resonant low-cut
    float lowCutQ = 0;
    CompositeSpec first;
    CompositeSpec second;
    float tap1Ms = 0;
    float tap2Ms = 0;
    float reflectionHz = 0;
    float directGain = 0;  // used halved
    float tapGain = 0;     // times the tap-gain control and 0.25
};

// Fills everything except the all-pass coefficient and the write offset, which the engine
// sets.
void DesignCabinetStage(double fs, const CabinetEntry& entry, double tapGainControl,
                        CabinetStage& record);
void SetCabinetTapGain(const CabinetEntry& entry, double tapGainControl, CabinetStage& record);

// --- networks (network_designers.cpp) -------------------------------------------------------

struct ToneStackNetwork {
    float treblePot = 0, middlePot = 0, bassPot = 0;  // ohms
    int16_t trebleTaper = 0, middleTaper = 0, bassTaper = 0;  // polynomialCurve types
    float c1 = 0, c2 = 0, c3 = 0;  // farads
    float r1 = 0, r2 = 0;          // ohms
    int16_t topology = 0;          // 0, 1 or 2
    float outputScale = 0;
};

struct TonePositions {
    double bass = 0, middle = 0, treble = 0;  // 0..1
};

// l0..l8; the engine scales l0 and l1 before mapping.
struct ToneStackDesign {
    double l[9] = {};
};

ToneStackDesign DesignToneStack(double fs, const ToneStackNetwork& network,
                                const TonePositions& positions);
ToneStackCoefficients MapToneStackCoefficients(const ToneStackDesign& design);

// Pot network: resistances and capacitances p0..p5 in the order they enter the formulas.
struct PotNetwork {
    float p[6] = {};
};

struct TwoFirstOrderSections {
    FirstOrderCoefficients first, second;
};

TwoFirstOrderSections toneStackCoefficients(double fs, const PotNetwork& network,
                                            double position);

// RC network q0..q5; the gain variant also uses q6, q7 and the frequency factor q8.
struct RcNetwork {
    float q[9] = {};
};

Section DesignRcNetwork(double fs, const RcNetwork& network, double position);
FirstOrderCoefficients DesignRcNetworkSection(double fs, const RcNetwork& network,
                                              double position);

struct RcNetworkGain {
    double out[4] = {};
};

RcNetworkGain DesignRcNetworkGain(double fs, const RcNetwork& network, double position);

// --- table-driven amplifier stages ----------------------------------------------------------
// All take a bias beta in table units and a 257-entry table (centre 128); the operating point
// is r = 128 + round(beta * 128), held to 1..255.

constexpr int32_t kStageTableCount = 257;
constexpr int32_t kStageTableCentre = 128;

struct ShaperStageAParams {
    double G0 = 0, beta = 0, f = 0, dB = 0;
};
struct ShaperStageBParams {
    double G0 = 0, beta = 0, f1 = 0, f2 = 0;
};
struct ShaperStageCParams {
    double G0 = 0, beta = 0, h = 0, k = 0, f = 0;
};
struct StageTable {
    const int16_t* table = nullptr;  // 257 entries
    double betaT = 0;
};
struct EnvelopeGainParams {
    double f0 = 0, dB = 0, f1 = 0, ratio = 0, w = 0;
    int shift = 0;
};

void DesignShaperStageA(double fs, const ShaperStageAParams& p, const int16_t* table,
                        ShaperStageA& out);
void DesignShaperStageB(double fs, const ShaperStageBParams& p, const StageTable& t,
                        ShaperStageB& out);
void DesignShaperStageC(double fs, const ShaperStageCParams& p, const StageTable& t,
                        ShaperStageB& out);
// The table record of the balanced stages is set by the engine and left as it is.
void DesignBalancedShaperStage(double fs, const double (&r)[8], BalancedShaperStage& out);
void DesignBalancedShaperStageB(double fs, const double (&r)[5], BalancedShaperStageB& out);
void DesignEnvelopeGainStage(double fs, const EnvelopeGainParams& p, EnvelopeGainStage& out);

}  // namespace ampsim
