// The plug-in core of the amp models: one template over the engine, instantiated for each
// model (`TubelineClean` over `QpnTubelineClean`, `TubelineDrive` over `QpnTubelineDrive`...).
// It routes plain parameter values to the
// engine, runs 32-bit blocks (64-bit requests answer 999), the host-bypass path and the
// tail, and turns the engine's four levels into meter steps.
//
// Threads: SetParameter may come from the controller thread and from the audio thread (the
// block's change list). Values are posted lock-free (one atomic per control and a dirty
// mask) and the audio thread applies them before the next block; while the core is not
// active they are applied at once. Sample rate, reinitialise and reset come on the control
// thread while no block runs. No call here locks; only set-up allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "amp_model.h"
#include "ampsim/engines/clean_engine.h"
#include "ampsim/engines/crunch_engine.h"
#include "ampsim/engines/drive_engine.h"
#include "ampsim/engines/lead_engine.h"
#include "old/zoldplugincore.h"

namespace ampsim {

// Owns the engine of one core.
template <typename Engine>
class TubelineImp {
public:
    TubelineImp() : mEngine(new Engine) {}
    ~TubelineImp() { delete mEngine; }
    TubelineImp(const TubelineImp&) = delete;
    TubelineImp& operator=(const TubelineImp&) = delete;
    Engine& engine() { return *mEngine; }
    const Engine& engine() const { return *mEngine; }

private:
    Engine* mEngine;
};

using TubelineCleanImp = TubelineImp<QpnTubelineClean>;
using TubelineDriveImp = TubelineImp<QpnTubelineDrive>;
using TubelineLeadImp = TubelineImp<QpnTubelineLead>;
using TubelineCrunchImp = TubelineImp<QpnTubelineCrunch>;

// Tail length: fs 0.332517 (single precision) truncated.
uint32_t TubelineTailSamples(double fs);

template <typename Engine, AmpModel kModel>
class TubelineCore : public ZOldPluginCore {
public:
    static constexpr int32_t kControlCount = 16;

    explicit TubelineCore(ZEffect* effect);
    ~TubelineCore() override;

    int32_t Process(WMQ_ProcessData& data) override;
    // The host's bypass: each input to its own output, the engine paused.
    int32_t ProcessBypassed(WMQ_ProcessData& data) override;
    uint32_t GetTailSamples() override { return TubelineTailSamples(mSampleRate); }
    int32_t GetMaxInputChannels() override { return kAmpChannels; }
    int32_t GetMaxOutputChannels() override { return kAmpChannels; }
    void DoProcessReplacing(float** inputs, float** outputs, int32_t count) override;
    void DoSetParameter(int32_t index, float plainValue) override;
    void DoSetSampleRate(double rate) override;
    void DoActivate() override;
    void DoDeactivate() override;

    void SetMode(int32_t a, int32_t b) { mModeA = a, mModeB = b; }
    void Reinitialize();
    void Reset();

    // Read-only views for tests and tools.
    bool OwnsEngine() const { return mOwned; }
    const Engine& GetEngine() const { return mImp->engine(); }
    double GetSampleRate() const { return mSampleRate; }

private:
    // One host block through the engine, or past it when bypassed.
    int32_t RunBlock(WMQ_ProcessData& data, bool bypassed);
    void ApplyPending();
    void ReportMeters();
    static int32_t ToControl(float value);

    TubelineImp<Engine>* mImp;
    bool mOwned = true;
    double mSampleRate = 44100.0;
    int32_t mModeA = 1, mModeB = 1;
    std::atomic<bool> mActive{false};
    std::array<std::atomic<int32_t>, kControlCount> mPending{};
    std::atomic<float> mPendingBypass{0.0f};
    std::atomic<uint32_t> mDirty{0};  // bit i: control i; kBypassBit: the bypass target
    static constexpr uint32_t kBypassBit = 1u << 31;
};

using TubelineClean = TubelineCore<QpnTubelineClean, kAmpClean>;
extern template class TubelineCore<QpnTubelineClean, kAmpClean>;
using TubelineDrive = TubelineCore<QpnTubelineDrive, kAmpDrive>;
extern template class TubelineCore<QpnTubelineDrive, kAmpDrive>;
using TubelineLead = TubelineCore<QpnTubelineLead, kAmpLead>;
extern template class TubelineCore<QpnTubelineLead, kAmpLead>;
using TubelineCrunch = TubelineCore<QpnTubelineCrunch, kAmpCrunch>;
extern template class TubelineCore<QpnTubelineCrunch, kAmpCrunch>;

}  // namespace ampsim
