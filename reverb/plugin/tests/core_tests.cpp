#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dsp/wmqprocessblock.h"
#include "dsp/zquietwrapper.h"
#include "dsp/zvubuffer.h"
#include "old/zoldeffect.h"
#include "sreverb_core.h"
#include "sreverb_params.h"
#include "sreverb_storage.h"
#include "xhreverb/coef_functions.h"
#include "xhreverb/dither.h"
#include "../../../wmq/common/misc/tests/assert_capture.h"

namespace {

using sreverb::CSReverb;

using QuietWrapper = ZQuietWrapper;

struct Rig {
    QuietWrapper wrapper;
    ZOldEffect effect{&wrapper};
    ZVuBuffer* vu = new ZVuBuffer(2, 0.0f);  // owned by the effect
    std::unique_ptr<CSReverb> core;

    explicit Rig(int16_t type = 0) {
        effect.SetVuBuffer(vu);
        core = std::make_unique<CSReverb>(&effect, type);
    }
    ~Rig() { effect.SetVuBuffer(nullptr); }

    template <typename T>
    int32_t Run(std::vector<std::vector<T>>& in, std::vector<std::vector<T>>& out, int32_t sampleSize,
                int32_t numInputs = -1) {
        std::vector<T*> ip, op;
        for (auto& c : in) ip.push_back(c.data());
        for (auto& c : out) op.push_back(c.data());
        WMQ_ProcessData d = WMQ_MakeProcessData(ip.data(), numInputs >= 0 ? numInputs : int32_t(in.size()), op.data(),
                                                int32_t(out.size()), int32_t(in.empty() ? 0 : in[0].size()));
        d.symbolicSampleSize = sampleSize;
        d.silenceFlags = 3;
        const int32_t result = core->Process(d);
        lastSilenceFlags = d.silenceFlags;
        return result;
    }
    float Meter(int32_t channel) {
        vu->Flush();
        return vu->GetValue(channel);
    }
    uint64_t lastSilenceFlags = 0;
};

template <typename T>
std::vector<std::vector<T>> Noise(int channels, int frames, uint32_t seed) {
    std::vector<std::vector<T>> v(static_cast<size_t>(channels), std::vector<T>(static_cast<size_t>(frames)));
    for (auto& c : v)
        for (T& s : c) {
            seed = seed * 1664525u + 1013904223u;
            s = static_cast<T>((static_cast<int32_t>(seed >> 8) - (1 << 23)) / double(1 << 24));
        }
    return v;
}

TEST(ReverbCore, ParameterRoundingAndBypassSwitch) {
    Rig rig;
    struct Case {
        int32_t index;
        float value;
        int32_t stored;
    } cases[] = {{0, 21.4f, 21}, {0, 21.5f, 22}, {11, 0.7f, 0}, {11, 1.0f, 1}, {10, 63.6f, 64}, {3, 0.49f, 0}};
    for (const Case& c : cases) {
        rig.core->SetParameter(c.index, c.value);
        EXPECT_EQ(rig.core->GetStoredValue(c.index), c.stored) << c.index << " " << c.value;
    }
    EXPECT_EQ(rig.core->Calculator().GetValueA(0), 22);
    rig.core->SetParameter(12, 5.0f);  // no such parameter
    rig.core->SetParameter(-1, 5.0f);
}

TEST(ReverbCore, BypassFadesToTheDryInputAndLandsExactly) {
    Rig rig;
    rig.core->SetParameter(10, 127);
    // 1 - exp(-(1/44100)/0.01): a 10 ms time constant.
    EXPECT_DOUBLE_EQ(rig.core->GetBypassCoefficient(), 1.0 - std::exp(-1.0 / 441.0));
    rig.core->SetParameter(11, 1.0f);
    auto in = Noise<float>(2, 441, 7);
    auto out = Noise<float>(2, 441, 8);
    ASSERT_EQ(rig.Run(in, out, kWMQ_Sample32), 0);
    // After 441 frames (one time constant) the mix is 1 - (1 - c)^441 = 1 - e^-1, plus at most
    // 441 snaps of 1.2e-7.
    EXPECT_NEAR(rig.core->GetBypassMix(), 1.0 - std::exp(-1.0), 6e-5);
    for (int block = 0; block < 40; ++block) rig.Run(in, out, kWMQ_Sample32);
    EXPECT_EQ(rig.core->GetBypassMix(), 1.0);
    in = Noise<float>(2, 256, 9);
    out = Noise<float>(2, 256, 10);
    rig.Run(in, out, kWMQ_Sample32);
    EXPECT_EQ(out, in);

    // Back to the reverb the same way: exactly 0 after a finite time.
    rig.core->SetParameter(11, 0.0f);
    for (int block = 0; block < 40; ++block) rig.Run(in, out, kWMQ_Sample32);
    EXPECT_EQ(rig.core->GetBypassMix(), 0.0);
}

TEST(ReverbCore, MonoBlocksAndBadRecords) {
    Rig rig;
    auto in = Noise<float>(1, 512, 3);
    std::vector<std::vector<float>> out(2, std::vector<float>(512, 7.0f));
    ASSERT_EQ(rig.Run(in, out, kWMQ_Sample32), 0);
    EXPECT_NE(out[0], std::vector<float>(512, 7.0f));
    EXPECT_EQ(out[1], std::vector<float>(512, 7.0f));  // only channel 0 is written
    EXPECT_GT(rig.Meter(0), 0.0f);
    EXPECT_EQ(rig.Meter(1), 0.0f);
    EXPECT_EQ(rig.lastSilenceFlags, 0u);

    // After stereo blocks a mono one still shows 0 on the right.
    auto loud = Noise<float>(2, 512, 5);
    std::vector<std::vector<float>> out2(2, std::vector<float>(512));
    ASSERT_EQ(rig.Run(loud, out2, kWMQ_Sample32), 0);
    EXPECT_GT(rig.Meter(1), 0.0f);
    ASSERT_EQ(rig.Run(in, out, kWMQ_Sample32), 0);
    EXPECT_EQ(rig.Meter(1), 0.0f);

    // Sample size 2: 999 and nothing written.
    std::vector<std::vector<float>> stereo(2, std::vector<float>(64, 7.0f));
    auto in2 = Noise<float>(2, 64, 4);
    EXPECT_EQ(rig.Run(in2, stereo, 2), 999);
    EXPECT_EQ(stereo[0], std::vector<float>(64, 7.0f));
    EXPECT_EQ(stereo[1], std::vector<float>(64, 7.0f));
}

TEST(ReverbCore, TailAndDisplayValues) {
    Rig rig;
    rig.core->SetSampleRate(48000.0);
    EXPECT_EQ(rig.core->GetTailSamples(), 3840000u);  // 48000 * 80

    auto& m = rig.core->MachineForTest();
    const int32_t low = 1000, high = 1044;
    uint16_t r = 16;
    m.WriteAddressRegisters(1, &low, &r);
    r = 17;
    m.WriteAddressRegisters(1, &high, &r);
    EXPECT_EQ(rig.core->CalcDisplayValue(44100, 2), 99);  // 44 * 100000 / 44100 = 99.77
    // 50000 frames at 192 kHz: 5e9 wraps in 32 bits; 50000 * 100000 / 192000 = 26041.
    const int32_t far = 51000;
    m.WriteAddressRegisters(1, &far, &r);
    EXPECT_EQ(rig.core->CalcDisplayValue(192000, 2), 26041);
    // Coefficients: 2 * C80 limited to -1..1, times 1000 plus 1000; C148 itself.
    const float c80 = -0.125f, c148 = 0.75f, c83 = 0.9f;
    uint16_t k = 80;
    m.WriteCoefficients(1, nullptr, &c80, &k);
    k = 148;
    m.WriteCoefficients(1, nullptr, &c148, &k);
    k = 83;
    m.WriteCoefficients(1, nullptr, &c83, &k);
    EXPECT_EQ(rig.core->CalcDisplayValue(44100, 0), 750);
    EXPECT_EQ(rig.core->CalcDisplayValue(44100, 15), 1750);
    EXPECT_EQ(rig.core->CalcDisplayValue(44100, 1), 2000);
    EXPECT_EQ(rig.core->CalcDisplayValue(44100, 32), 1);
    EXPECT_EQ(rig.core->CalcDisplayValue(44100, -1), 1);
}

TEST(ReverbCore, MeterPositions) {
    EXPECT_EQ(CSReverb::MeterPosition(0.0), 0.0f);
    EXPECT_EQ(CSReverb::MeterPosition(1.0), 1.0f);
    EXPECT_EQ(CSReverb::MeterPosition(4.0), 1.0f);
    // -20 dB: trunc(-20 + 50 + 0.025) = 30 -> 0.6.
    EXPECT_EQ(CSReverb::MeterPosition(0.1), 0.6f);
    EXPECT_EQ(CSReverb::MeterPosition(1e-4), 0.0f);
    // -20.01 dB: trunc(29.99 + 0.025) = 30 still; -20.03 dB: trunc(29.995) = 29 -> 0.58.
    EXPECT_EQ(CSReverb::MeterPosition(std::pow(10.0, -20.01 / 20.0)), 0.6f);
    EXPECT_EQ(CSReverb::MeterPosition(std::pow(10.0, -20.03 / 20.0)), 0.58f);
    EXPECT_EQ(CSReverb::MeterPosition(std::nan("")), 0.0f);
}

// Blocks longer than the capacity run in pieces and give the same samples as short blocks.
TEST(ReverbCore, LongBlocksRunInPieces) {
    const auto in = Noise<double>(2, 5000, 11);
    xhreverb::ResetDitherCounters();
    Rig whole;
    whole.core->SetParameter(0, 30);
    auto outWhole = Noise<double>(2, 5000, 12);
    auto inCopy = in;
    ASSERT_EQ(whole.Run(inCopy, outWhole, kWMQ_Sample64), 0);
    EXPECT_EQ(whole.core->GetCapacity(), CSReverb::kMinCapacity);

    xhreverb::ResetDitherCounters();
    Rig pieces;
    pieces.core->SetParameter(0, 30);
    std::vector<std::vector<double>> outPieces(2, std::vector<double>(5000));
    for (int start = 0; start < 5000; start += 100) {
        std::vector<std::vector<double>> i(2), o(2, std::vector<double>(100));
        for (int c = 0; c < 2; ++c) i[size_t(c)].assign(in[size_t(c)].begin() + start, in[size_t(c)].begin() + start + 100);
        pieces.Run(i, o, kWMQ_Sample64);
        for (int c = 0; c < 2; ++c) std::copy(o[size_t(c)].begin(), o[size_t(c)].end(), outPieces[size_t(c)].begin() + start);
    }
    EXPECT_EQ(outWhole, outPieces);

    // A host's huge or negative block size allocates no more than the largest piece.
    for (int32_t frames : {1 << 22, -5, 0}) {
        pieces.core->SetBlockSize(frames);
        EXPECT_GE(pieces.core->GetCapacity(), CSReverb::kMinCapacity) << frames;
        EXPECT_LE(pieces.core->GetCapacity(), CSReverb::kMaxCapacity) << frames;
    }
}

// While active, edits wait for the next block; a block without channels still applies them.
TEST(ReverbCore, EditsReachTheAudioThreadBeforeTheNextBlock) {
    Rig rig;
    rig.core->DoActivate();
    rig.core->SetParameter(10, 64.0f);
    rig.core->SetParameter(0, 30.0f);
    EXPECT_EQ(rig.core->GetStoredValue(10), 0);
    std::vector<std::vector<float>> none;
    EXPECT_EQ(rig.Run(none, none, kWMQ_Sample32), 0);
    EXPECT_EQ(rig.core->GetStoredValue(10), 64);
    EXPECT_EQ(rig.core->GetStoredValue(0), 30);

    rig.core->SetParameter(10, 127.0f);
    std::vector<std::vector<float>> in(2, std::vector<float>(16)), out(2, std::vector<float>(16));
    std::vector<float*> nulls = {nullptr, nullptr};
    WMQ_ProcessData d = WMQ_MakeProcessData(nulls.data(), 2, nulls.data(), 2, 16);
    EXPECT_EQ(rig.core->Process(d), 0);
    EXPECT_EQ(rig.core->GetStoredValue(10), 127);

    // Inactive again: at once.
    rig.core->DoDeactivate();
    rig.core->SetParameter(10, 1.0f);
    EXPECT_EQ(rig.core->GetStoredValue(10), 1);
}

// Non-finite, huge and negative values from a host neither crash nor make the output blow up.
TEST(ReverbCore, BadValuesAndRatesKeepTheOutputFinite) {
    Rig rig(2);
    for (double rate : {std::nan(""), -1.0, 0.0, 1e300, double{INFINITY}}) rig.core->SetSampleRate(rate);
    EXPECT_EQ(rig.core->Machine().GetSampleRate(), 44100u);  // none of them taken
    // A rate beyond 53.7 MHz would need more than 32 bits of tail frames: the tail saturates.
    rig.core->SetSampleRate(4.0e9);
    EXPECT_EQ(rig.core->Machine().GetSampleRate(), 4000000000u);
    EXPECT_EQ(rig.core->GetTailSamples(), UINT32_MAX);
    rig.core->SetSampleRate(3.0e9);  // beyond the 31 bits of a signed whole number
    EXPECT_EQ(rig.core->Machine().GetSampleRate(), 3000000000u);
    rig.core->SetSampleRate(44100.0);
    for (int32_t i = 0; i < 12; ++i) {
        for (float v : {NAN, INFINITY, -INFINITY, -1e30f, 1e30f, -3.0f}) rig.core->SetParameter(i, v);
    }
    auto in = Noise<float>(2, 2048, 21);
    std::vector<std::vector<float>> out(2, std::vector<float>(2048));
    for (int block = 0; block < 20; ++block) {
        ASSERT_EQ(rig.Run(in, out, kWMQ_Sample32), 0);
        for (const auto& c : out)
            for (float s : c) ASSERT_TRUE(std::isfinite(s) && std::fabs(s) < 100.0f) << block;
    }
}

// One NaN or infinite sample: every later block of a sine is finite again, for each type,
// and the meters show its level.
TEST(ReverbCore, NonFiniteInputDoesNotOutliveItsBlock) {
    // Program 0 of the Hall, Room and Plate builds, without the bypass.
    const int32_t programs[3][11] = {{23, 2, 27, 29, 10, 4, 50, 8, 12, 32, 127},
                                     {6, 2, 15, 15, 8, 6, 47, 7, 11, 32, 127},
                                     {21, 2, 5, 18, 8, 12, 52, 9, 10, 32, 127}};
    for (int16_t type = 0; type < 3; ++type) {
        for (const double bad : {double(NAN), double(INFINITY), -double(INFINITY)}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " sample " << bad);
            Rig rig(type);
            for (int32_t i = 0; i < 11; ++i) rig.core->SetParameter(i, float(programs[type][i]));
            std::vector<std::vector<double>> in(2, std::vector<double>(64)), out = in;
            in[type == 1 ? 1 : 0][33] = bad;
            ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
            for (int block = 1; block < 100; ++block) {
                for (int i = 0; i < 64; ++i)
                    in[0][size_t(i)] = in[1][size_t(i)] = 0.5 * std::sin(2 * std::numbers::pi * 1000 * (block * 64 + i) / 44100.0);
                ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
                for (const auto& c : out)
                    for (double v : c) ASSERT_TRUE(std::isfinite(v)) << "block " << block;
            }
            EXPECT_GT(std::fabs(out[0][5]), 0.0);
            // The level meters follow the reverb's sound again (a detector left non-finite shows 0).
            EXPECT_GT(rig.Meter(0), 0.0f);
            EXPECT_GT(rig.Meter(1), 0.0f);
        }
    }
}

// Without a meter buffer the core writes no meter: no framework report on any block.
TEST(ReverbCore, NoMeterBufferNoMeterWrite) {
    QuietWrapper wrapper;
    ZOldEffect effect{&wrapper};
    CSReverb core(&effect, 1);
    wmqtest::AssertCapture capture;
    std::vector<float> l(64, 0.25f), r(64, 0.25f), ol(64), orr(64);
    float* in[] = {l.data(), r.data()};
    float* out[] = {ol.data(), orr.data()};
    WMQ_ProcessData d = WMQ_MakeProcessData(in, 2, out, 2, 64);
    EXPECT_EQ(core.Process(d), 0);
    core.Reset();
    EXPECT_TRUE(capture.reports.empty());
}

// A host's normalised value as the storage turns it into the plain value the core gets: a
// switch is on from 0.5 up, a list takes the slice the value falls in, and the continuous
// parameters (whole-number steps) round min + n (max - min) half away from zero. The
// values sit on and around each half step (21.5/31 gives exactly 21.5 in single precision).
TEST(ReverbCore, NormalisedValuesBecomePlainValuesByKind) {
    sreverb::ZSReverbStorage storage(0);
    storage.Initialize(sreverb::kParameterTable, sreverb::ProgramTable(0), sreverb::kProgramCount, 12);
    Rig rig;
    struct Case {
        int32_t index;
        double normalised;
        float plain;
    };
    const Case kSwitch[] = {{11, 0.0, 0}, {11, 0.49, 0}, {11, 0.4999, 0}, {11, 0.5, 1}, {11, 0.7, 1}, {11, 1.0, 1}};
    const Case kContinuous[] = {
        {3, 0.0, 0},          {3, 0.49 / 31, 0},    {3, 0.5 / 31, 1},     {3, 20.5 / 31, 21},
        {3, 21.49 / 31, 21},  {3, 21.5 / 31, 22},   {3, 21.51 / 31, 22},  {3, 30.5 / 31, 31},
        {3, 1.0, 31},         {10, 0.0, 1},         {10, 63.49 / 126, 64}, {10, 63.5 / 126, 65},
        {10, 1.0, 127},       {6, 0.0, 34},         {6, 12.5 / 26, 47},   {6, 1.0, 60},
        {0, 21.4 / 69, 21},   {0, 21.6 / 69, 22},   {0, 68.6 / 69, 69},
    };
    for (const auto& table : {std::vector<Case>(std::begin(kSwitch), std::end(kSwitch)),
                              std::vector<Case>(std::begin(kContinuous), std::end(kContinuous))}) {
        for (const Case& c : table) {
            SCOPED_TRACE(testing::Message() << "parameter " << c.index << " at " << c.normalised);
            const float plain = storage.NormalizedToPlain(c.index, float(c.normalised));
            EXPECT_EQ(plain, c.plain);
            rig.core->SetParameter(c.index, plain);
            EXPECT_EQ(rig.core->GetStoredValue(c.index), int32_t(c.plain));
            char text[256] = {};
            storage.GetValueText(c.index, plain, text, 256);
            if (c.index == 3) {
                EXPECT_EQ(std::atoi(text), int32_t(c.plain)) << text;
            }
        }
    }
    // The editor's zoom list: nine slices of 0..1.
    ZParameterStorageBase lists;
    lists.Allocate(1, 1);
    lists.SetParameterDefine(0, sreverb::kZoomMenuRecord);
    const Case kList[] = {{0, 0.0, 0},       {0, 0.1111, 0}, {0, 1.0 / 9, 1}, {0, 0.5, 4},
                          {0, 8.0 / 9 - 1e-4, 7}, {0, 8.0 / 9, 8}, {0, 1.0, 8}};
    for (const Case& c : kList) EXPECT_EQ(lists.NormalizedToPlain(0, float(c.normalised)), c.plain) << c.normalised;
}

// A storage that replaces another on the effect (a new bus layout) keeps the editor state.
TEST(ReverbStorage, ANewStorageKeepsTheEditorState) {
    QuietWrapper wrapper;
    ZOldEffect effect{&wrapper};
    auto* first = new sreverb::ZSReverbStorage(2);
    effect.AttachParameterStorage(first, sreverb::kParameterTable, sreverb::ProgramTable(2), sreverb::kProgramCount,
                                  12);
    first->SetSavedZoom(7);
    first->SetSavedAutoZoom(true);
    first->SetSavedParameterBoxOpen(false);
    auto* second = new sreverb::ZSReverbStorage(2);
    effect.AttachParameterStorage(second, sreverb::kParameterTable, sreverb::ProgramTable(2),
                                  sreverb::kProgramCount, 12);
    EXPECT_EQ(second->GetSavedZoom(), 7);
    EXPECT_TRUE(second->GetSavedAutoZoom());
    EXPECT_FALSE(second->GetSavedParameterBoxOpen());
    // Another kind of storage hands nothing on.
    effect.SetParameterStorage(new ZParameterStorageBase);
    auto* third = new sreverb::ZSReverbStorage(2);
    effect.SetParameterStorage(third);
    EXPECT_EQ(third->GetSavedZoom(), 4);
    EXPECT_TRUE(third->GetSavedParameterBoxOpen());
    effect.SetParameterStorage(nullptr);
}

// A rate change clears the tail and lays every delay out for the new rate.
TEST(ReverbCore, RateChangeClearsTheTailAndRescalesDelays) {
    Rig rig;
    auto in = Noise<float>(2, 2048, 5);
    auto out = in;
    rig.Run(in, out, kWMQ_Sample32);
    rig.core->SetSampleRate(96000.0);
    const auto& m = rig.core->Machine();
    for (uint16_t w = 0; w < 24; ++w) EXPECT_EQ(m.GetStateWord(w), 0.0) << w;
    EXPECT_EQ(m.GetSampleRate(), 96000u);
    // Hall Room Size 0 stage 1: SD(96000, 100) = 100 * 62914 >> 16 = 95.
    EXPECT_EQ(m.GetAddress(1) - m.GetAddress(0), 95);
    // The parameter values came along.
    rig.core->SetParameter(3, 31.0f);
    rig.core->SetSampleRate(44100.0);
    EXPECT_EQ(rig.core->Calculator().GetValueA(3), 31);
}

}  // namespace
