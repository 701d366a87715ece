// Cost of the framework's block frame around a trivial core: meter and MIDI buffers, a
// 64-point parameter-change list applied by the core, a stereo block. The time column is
// nanoseconds per block; the label gives the real-time factor at 48 kHz (processing time
// divided by the duration of the audio, below 1 is faster than real time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "dsp/wmqprocessblock.h"
#include "dsp/zquietwrapper.h"
#include "dsp/parameterchangelist.h"
#include "dsp/zmidievent.h"
#include "dsp/zvubuffer.h"
#include "old/zoldeffect.h"
#include "old/zoldplugincore.h"
#include "old/zparameterstoragebase.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kParameters = 8;

using NullWrapper = ZQuietWrapper;

// Halves the signal, reads the MIDI state and meters the first sample.
class TrivialCore : public ZOldPluginCore {
public:
    using ZOldPluginCore::ZOldPluginCore;
    void ProcessBuffers(float** inputs, float** outputs, int32_t n) override {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i) outputs[c][i] = inputs[c][i] * 0.5f;
        benchmark::DoNotOptimize(mMidiEvent->GetVelocityAt(60, n / 2));
        mVuBuffer->PutValue(0, outputs[0][0], 0);
        mVuBuffer->PutValue(1, outputs[1][0], n - 1);
    }
};

const ZDisplayFunctions kLinear = {nullptr, nullptr, nullptr};

void Block(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    std::vector<ZParameterTableEntry> table(
        kParameters, {kZParameterContinuous, 0.0f, 1.0f, 0.0f, "P", "", &kLinear, nullptr, 0, 0});
    std::vector<float> values(kParameters, 0.5f);
    const ZBankTableEntry bank = {"Default", values.data()};

    NullWrapper wrapper;
    ZOldEffect effect(&wrapper);
    effect.AttachParameterStorage(new ZParameterStorageBase, table.data(), &bank, 1, kParameters);
    effect.CreateVuBuffer(2);
    effect.CreateMidiEvent();
    effect.AttachPluginCore(new TrivialCore(&effect));
    ParameterChangeList list(64);
    std::vector<float> in[2] = {std::vector<float>(size_t(n), 0.25f), std::vector<float>(size_t(n), -0.25f)};
    std::vector<float> out[2] = {std::vector<float>(size_t(n)), std::vector<float>(size_t(n))};
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        list.Clear();
        for (int32_t p = 0; p < 64; ++p) list.AddPoint(p % n, p % kParameters, float(p) / 64.0f);
        effect.AddMidiMessage(0x90, 60, 100, 0);
        effect.AddMidiMessage(0x80, 60, 0, n / 2);
        effect.AddMidiMessage(0xB0, 1, 64, 1);
        WMQ_ProcessData data = WMQ_MakeProcessData(inputs, 2, outputs, 2, n);
        data.parameterChanges = &list;
        data.applyChanges = true;
        effect.PreProcess();
        benchmark::DoNotOptimize(effect.Process(data));
        effect.PostProcess(data);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double audio = double(state.iterations()) * n / kRate;
    char label[64];
    std::snprintf(label, sizeof label, "real-time factor %.2e at 48 kHz", elapsed / audio);
    state.SetLabel(label);
    state.SetItemsProcessed(state.iterations() * n);
    effect.Terminate();
}
BENCHMARK(Block)->Arg(64)->Arg(512)->Unit(benchmark::kNanosecond);

}  // namespace
