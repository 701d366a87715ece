// What the DRIVE and LEAD engines share: a preamp section at the engine rate, then a middle
// section that runs twice per sample at 48 kHz and below (first on the mean of this and the
// previous preamp output, then on this one) with the 32-tap FIR bringing each pair back
// down, then the OUTPUT gain (smoother Engine::kSmOutput), the cabinet and the output level.
//
// The middle section is three parts joined by one-sample registers (State::mainReg and
// State::outReg), so each part of a run reads only what the part before it wrote in the run
// before: ProcessMainHead(x, n) up to the first register, ProcessMainBody(x, n, cur) up to
// the second and ProcessMainTail(x, n, cur) after it, with the run's noise n and the smoothed
// values cur of its sample. The engine also supplies ProcessPreampSection(x, n, cur) and
// keeps mRows (kChunk rows of SmootherBank<kSmootherCount>::kSize values), mFir and mS with
// prevP and fir besides the registers.
//
// Threads: as AmpEngine.
#pragma once

#include <cstdint>

#include "ampsim/dsp/primitives.h"
#include "ampsim/dsp/smoother.h"
#include "ampsim/engines/amp_engine.h"

namespace ampsim {

// The first-order section whose three values start at values[first].
inline FirstOrderSection SectionAt(const double* values, int32_t first) {
    return {values[first], values[first + 1], values[first + 2]};
}

template <typename Engine>
class OversampledAmpEngine : public AmpEngine<Engine> {
    using Base = AmpEngine<Engine>;

public:
    using Base::kChunk;

    // Block hooks of AmpEngine: the chain up to the cabinet, then the cabinet and the
    // output level. ProcessSample runs them one sample at a time with the smoothers' current
    // values; the block path (RunOversampledChunk) gives the same values.
    using Carry = typename Base::CabinetCarry;
    Carry ProcessFront(double x) {
        Engine& engine = static_cast<Engine&>(*this);
        const double* cur = engine.mSm.current;
        const double n = this->mNoise.Next();
        const double p = engine.ProcessPreampSection(x, n, cur);
        double y;
        if (this->mQ == 2) {
            const double m1 = ProcessMainSection((p + engine.mS.prevP) / 2, cur);
            const double m2 = ProcessMainSection(p, cur);
            y = ProcessFirPair32(m2, m1, engine.mFir, engine.mS.fir);
            engine.mS.prevP = p;
        } else {
            y = ProcessMainSection(p, cur);
        }
        return {sat(y * cur[Engine::kSmOutput] * 0.25), n};
    }
    double ProcessBack(const Carry& c) { return this->ProcessCabinetOutput(c); }
    double ProcessSample(double x) { return ProcessBack(ProcessFront(x)); }

    // Read-only views for tests, tools and benchmarks.
    int32_t Oversampling() const { return this->mQ; }
    double MasterTarget() const { return static_cast<const Engine&>(*this).mSm.target[Engine::kSmMaster]; }
    double OutputGainTarget() const { return static_cast<const Engine&>(*this).mSm.target[Engine::kSmOutput]; }
    // Number of middle-section runs since the last SetSampleRate.
    int64_t MainSectionRuns() const { return mMainRuns; }

protected:
    // The middle section on one run: its noise drawn, the three parts and their registers.
    double ProcessMainSection(double x, const double* cur) {
        Engine& engine = static_cast<Engine&>(*this);
        const double n = this->mNoise.Next();
        ++mMainRuns;
        const double a = engine.ProcessMainHead(x, n);
        const double g = engine.mS.mainReg;
        engine.mS.mainReg = a;
        const double b = engine.ProcessMainBody(g, n, cur);
        const double u = engine.mS.outReg;
        engine.mS.outReg = b;
        return engine.ProcessMainTail(u, n, cur);
    }

    // RunChunk of the engine: ProcessFront and ProcessBack over n samples, the same values
    // with the smoothers stepped per sample. One loop runs the preamp (its noise and the
    // middle section's drawn in the per-sample order, the smoothers' values kept in a row per
    // sample while they move) and, a sample behind it, the middle section, whose runs go
    // straight into the FIR's line; then the FIR over the chunk, then the cabinet.
    void RunOversampledChunk(const double* x, double* y, double* e, int32_t n) {
        if (this->mQ == 2)
            RunChunkAt<2>(x, y, e, n);
        else
            RunChunkAt<1>(x, y, e, n);
    }

    int64_t mMainRuns = 0;

private:
    template <int32_t Q>
    void RunChunkAt(const double* x, double* y, double* e, int32_t n) {
        Engine& engine = static_cast<Engine&>(*this);
        double own[kChunk], gain[kChunk], noise[Q * kChunk], in[Q * kChunk];
        double line[kFirHistory + 2 * kChunk];
        SmootherPlan<Engine::kSmootherCount> plan;
        const bool moving = this->StartSmoothing(plan);
        // The smoothed values of sample i: its row while the smoothers move, else the bank's.
        const double* rows = moving ? engine.mRows[0] : engine.mSm.current;
        const int32_t stride = moving ? SmootherBank<Engine::kSmootherCount>::kSize : 0;
        // Where the runs of sample i go: at Q = 2 the older of the pair to the line's older
        // half and the newer to its newer half, at Q = 1 to y.
        FirLine fir{};
        if constexpr (Q == 2) fir = StartFirLine(engine.mS.fir, line, n);
        double* const out[2] = {Q == 2 ? fir.older + FirLine::kHalf : y, Q == 2 ? fir.newer + FirLine::kHalf : y};
        double prevP = engine.mS.prevP, mainReg = engine.mS.mainReg, outReg = engine.mS.outReg;
        auto main = [&](int32_t i) {
            const double* cur = rows + i * stride;
            for (int32_t r = 0; r < Q; ++r) {
                const int32_t j = Q * i + r;
                const double h = engine.ProcessMainHead(in[j], noise[j]);
                const double g = mainReg;
                mainReg = h;
                const double b = engine.ProcessMainBody(g, noise[j], cur);
                const double u = outReg;
                outReg = b;
                out[r][i] = engine.ProcessMainTail(u, noise[j], cur);
            }
        };
        for (int32_t i = 0; i < n; ++i) {
            own[i] = this->mNoise.Next();
            for (int32_t r = 0; r < Q; ++r) noise[Q * i + r] = this->mNoise.Next();
            if (moving) StepSmoothersInto(engine.mSm, plan, engine.mRows[i]);
            const double* cur = rows + i * stride;
            const double p = engine.ProcessPreampSection(x[i], own[i], cur);
            if constexpr (Q == 2) {
                in[2 * i] = (p + prevP) / 2;
                in[2 * i + 1] = p;
                prevP = p;
            } else {
                in[i] = p;
            }
            gain[i] = cur[Engine::kSmOutput];
            e[i] = cur[Engine::kSmBypass];
            if (i > 0) main(i - 1);
        }
        if (n > 0) main(n - 1);
        engine.mS.prevP = prevP;
        engine.mS.mainReg = mainReg;
        engine.mS.outReg = outReg;
        mMainRuns += Q * n;
        if (moving && n > 0) FinishSmootherRows(engine.mSm, engine.mRows[n - 1]);
        this->FinishSmoothing(moving);

        if constexpr (Q == 2) {
            ProcessFirLine(engine.mFir, fir, y, n);
            FinishFirLine(fir, n, engine.mS.fir);
        }
        for (int32_t i = 0; i < n; ++i) y[i] = sat(y[i] * gain[i] * 0.25);
        this->ProcessCabinetOutputs(y, own, y, n);
    }
};

}  // namespace ampsim
