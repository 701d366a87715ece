// The audio path must not allocate: a counting allocator watches one thread while blocks
// with meters, MIDI and a full parameter-change list run through the effect.
#include <gtest/gtest.h>

#include <vector>

#include "dsp/parameterchangelist.h"
#include "dsp/wmqprocessblock.h"
#include "dsp/zmidievent.h"
#include "dsp/zvubuffer.h"
#include "alloc_counter.h"
#include "effect_fixture.h"

namespace {

using namespace wmqtest;

// Writes a meter value and reads the MIDI state, as a product core would.
class MeteringCore : public ZOldPluginCore {
public:
    using ZOldPluginCore::ZOldPluginCore;
    void ProcessBuffers(float** inputs, float** outputs, int32_t n) override {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i) outputs[c][i] = inputs[c][i] * 0.5f;
        if (mMidiEvent) mMidiEvent->GetVelocityAt(60, n / 2);
        if (mVuBuffer) mVuBuffer->PutValue(0, outputs[0][0], n - 1);
    }
};

// Answers without recording, so the double itself allocates nothing.
struct QuietWrapper : RecordingWrapper {
    bool SendToEditor(int32_t, void*) override { return false; }
};

TEST(AudioPath, ProcessAllocatesNothing) {
    QuietWrapper wrapper;
    ZOldEffect effect(&wrapper);
    effect.AttachParameterStorage(new ZParameterStorageBase, kTable, kBanks, 2, kParameterCount);
    effect.CreateVuBuffer(2);
    effect.CreateMidiEvent();
    effect.AttachPluginCore(new MeteringCore(&effect));
    effect.SetMeterOffset(32);
    ParameterChangeList list(64);
    std::vector<float> in[2] = {std::vector<float>(512, 0.25f), std::vector<float>(512, -0.25f)};
    std::vector<float> out[2] = {std::vector<float>(512), std::vector<float>(512)};
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};

    xhalloc::CountingScope counting;
    for (int block = 0; block < 8; ++block) {
        list.Clear();
        for (int32_t p = 0; p < 64; ++p) list.AddPoint(p, p % kParameterCount, float(p) / 64.0f);
        effect.AddMidiMessage(0x90, 60, 100, 3);
        effect.AddMidiMessage(0xB0, 7, 90, 5);
        effect.AddMidiMessage(0xE0, 0, 70, 9);
        WMQ_ProcessData data = WMQ_MakeProcessData(inputs, 2, outputs, 2, 512);
        data.silenceFlags = block % 2;
        data.parameterChanges = &list;
        data.applyChanges = true;
        effect.SetBypass(block == 5);
        effect.PreProcess();
        effect.Process(data);
        effect.PostProcess(data);
        list.GroupBySampleOffset(512);
    }
    EXPECT_EQ(counting.Count(), 0);
    effect.Terminate();
}

}  // namespace
