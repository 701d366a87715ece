// Equaliser band of the channel strip: one second-order section that moves to new
// coefficients with a 10 ms logistic crossfade, and its three designs (first-order low and
// high shelves, a peaking filter with a bandwidth corrected by rate and frequency).
//
// A band belongs to one thread at a time; ProcessSample never allocates or locks.
#pragma once

#include <cstdint>
#include <vector>

namespace chstrip {

// b0, b1, b2, a1, a2; the feedback terms are stored with the sign with which they are added.
struct ChStripCoefficients {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// Design constants the strip uses: shelves (0.32, 18.0), peaking bands (0.70, 18.0).
inline constexpr double kShelfD = 0.32;
inline constexpr double kPeakD = 0.70;
inline constexpr double kDesignE = 18.0;

// Pure designs: each returns the target set for (fs, f, gain dB, ...).
ChStripCoefficients DesignLowShelfCoefficients(double fs, double f, double gainDb, double d, double e);
ChStripCoefficients DesignHighShelfCoefficients(double fs, double f, double gainDb, double d, double e);
ChStripCoefficients DesignPeakingCoefficients(double fs, double f, double gainDb, double q, double d, double e);
// The Q the peaking design uses after its correction for rate and frequency.
double CorrectedPeakingQ(double fs, double f, double q);
// 10 log10 |H|^2 at f, -100 when |H|^2 <= 0.
double MagnitudeDb(const ChStripCoefficients& c, double f, double fs);

class ChStripEqBand {
public:
    ChStripEqBand();

    void SetSampleRate(double fs);
    double ProcessSample(double x) {
        if (mChangePending && mCounter >= int32_t(mLength)) StartCrossfade();
        if (mCounter < int32_t(mLength)) return CrossfadeSample(x);
        return Run(mTarget, mLive, x);
    }
    // ProcessSample over n samples in place; with no crossfade running or due, the section
    // runs over the block with its state in locals.
    void ProcessBlock(double* y, int32_t n);
    double GetMagnitudeDb(double f, double fs) const { return MagnitudeDb(mTarget, f, fs); }

    void DesignShelf(double fs, double f, double gainDb, double d, double e) {
        SetTarget(DesignLowShelfCoefficients(fs, f, gainDb, d, e));
    }
    void DesignHighShelf(double fs, double f, double gainDb, double d, double e) {
        SetTarget(DesignHighShelfCoefficients(fs, f, gainDb, d, e));
    }
    void DesignPeaking(double fs, double f, double gainDb, double q, double d, double e) {
        SetTarget(DesignPeakingCoefficients(fs, f, gainDb, q, d, e));
    }
    void SetTarget(const ChStripCoefficients& c) {
        mTarget = c;
        mChangePending = true;
    }

    // False once a live or outgoing state value is infinite or NaN.
    bool IsStateFinite() const;
    // Zeroes both filter states; coefficients and a running crossfade stay.
    void ClearState() {
        mLive = {};
        mOutgoing = {};
    }

    const ChStripCoefficients& GetTarget() const { return mTarget; }
    int32_t GetOrder() const { return mOrder; }
    int32_t GetCounter() const { return mCounter; }
    double GetCrossfadeLength() const { return mLength; }
    bool IsChangePending() const { return mChangePending; }

private:
    struct State {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    static double Run(const ChStripCoefficients& c, State& s, double x) {
        const double y = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 + c.a1 * s.y1 + c.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }
    void StartCrossfade();
    double CrossfadeSample(double x);
    // Weight of the new coefficients at a crossfade step, computed.
    double CrossfadeWeight(int32_t counter) const;

    // Fades of up to this many steps (rates up to 409.6 kHz) read their weights from a
    // table made with the rate in room reserved at construction; longer ones compute each
    // weight.
    static constexpr int32_t kMaxWeightTable = 4096;

    int32_t mOrder = 2;
    ChStripCoefficients mTarget, mCurrent, mOld;
    State mLive, mOutgoing;
    bool mChangePending = true;
    int32_t mCounter = 442;
    double mLength = 441.0;
    std::vector<double> mWeights;  // CrossfadeWeight of each step, or empty
};

}  // namespace chstrip
