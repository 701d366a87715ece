// The channel-strip effect on the framework: definitions and texts, Bypass links, the state
// chunk it saves and loads, the messages around both and the morph-data library query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <string>
#include <vector>

#include "channel_strip.h"
#include "chstrip_parameters.h"
#include "klmd_manager.h"
#include "misc/zstream.h"
#include "strip_effect_fixture.h"

using namespace chstrip;
using chstriptest::StripEffectRig;

namespace {

std::vector<uint8_t> Save(ZChannel_StripEffect* effect) {
    std::vector<uint8_t> bytes(2048);
    ZMemoryStream stream(bytes.data(), int32_t(bytes.size()), 0);
    effect->SaveState(&stream);
    bytes.resize(size_t(stream.GetSize()));
    return bytes;
}

void Load(ZChannel_StripEffect* effect, std::vector<uint8_t> bytes) {
    ZMemoryStream stream(bytes.data(), int32_t(bytes.size()), int32_t(bytes.size()));
    effect->LoadState(&stream);
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(StripEffect, DisplayTexts) {
    using Format = void (*)(float, char*);
    struct Case {
        Format format;
        int32_t step;
        const char* text;
    };
    const Case cases[] = {
        {FormatDrive, 100, " 5.00"},          // 0.05 * 100
        {FormatDrive, 200, "10.00"},
        {FormatAttackTime, 221, "12.49"},     // A[221] = 12.49, two decimals from 10 up
        {FormatAttackTime, 100, "0.333"},     // A[100] = 0.333
        {FormatAttackTime, 200, "6.656"},     // A[200] = 6.656
        {FormatAttackTime, 300, "0.000"},     // outside the table: 0
        {FormatReleaseTime, 164, "100.1"},
        {FormatRatio, 0, "1.00"},
        {FormatRatio, 85, "9.50"},            // 7.5 to 10 by 0.5 from step 81: RT[85] = 9.5
        {FormatRatio, 86, "10.0"},            // RT[86] = 10, one decimal from 10 up
        {FormatRatio, 90, "14.0"},            // RT[90] = 14
        {FormatRatio, 115, " 100"},           // RT[115] = 100
        {FormatRatio, 116, " 150"},
        {FormatRatio, 120, " INF"},
        {FormatRatio, 121, "0.00"},
        {FormatThresholdOffset, 100, " 0.500"},  // ((0.2*100 - 20) + 20) / 40
        {FormatThresholdOffset, 0, " 0.000"},
        {FormatMakeupAmount, 200, " 1.000"},
        {FormatFrequency, 0, " 16.0"},
        {FormatFrequency, 71, "950.0"},
        {FormatFrequency, 72, " 1.00k"},
        {FormatFrequency, 112, " 10.0k"},
        {FormatFrequency, 124, " 20.0k"},
        {FormatFrequency, 125, "  0.0"},
        {FormatGainDb, 180, "  0.0"},         // 0.1*180 - 18
        {FormatGainDb, 0, "-18.0"},
        {FormatGainDb, 360, " 18.0"},
        {FormatQValue, 20, " 1.59"},
        {FormatQValue, 60, "16.00"},
    };
    for (const Case& c : cases) {
        char text[64] = {};
        c.format(float(c.step), text);
        EXPECT_STREQ(text, c.text) << "step " << c.step;
    }
}

TEST(StripEffect, StorageHoldsTheDefinitionsAndInit1) {
    StripEffectRig rig;
    ZParameterStorageBase* s = rig.storage();
    ASSERT_EQ(s->GetNumParameters(), 22);
    ASSERT_EQ(s->GetNumPrograms(), 1);
    char text[64] = {};
    s->GetProgramName(text, 63);
    EXPECT_STREQ(text, "Init1");
    s->GetParameterName(20, text, 63);
    EXPECT_STREQ(text, "Morph");
    s->GetParameterName(5, text, 63);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(s->GetFlags(21), 16);
    EXPECT_EQ(s->GetFlags(1), 2);
    EXPECT_EQ(s->GetFlags(0), 0);
    EXPECT_EQ(s->GetFlags(20), 0);
    // Ratio at 1.0 is step 120; Low F at 1.0 is step 72; Knee at 0.5 is "Middle".
    std::memset(text, 0, sizeof text);
    s->GetNormalizedValueText(3, 1.0f, text, 63);
    EXPECT_STREQ(text, " INF");
    s->GetNormalizedValueText(15, 1.0f, text, 63);
    EXPECT_STREQ(text, " 1.00k");
    s->GetNormalizedValueText(4, 0.5f, text, 63);
    EXPECT_STREQ(text, "Middle");
    // Values that no morph moves keep Init1: drive 100, Morph 0, no bypass.
    EXPECT_EQ(rig.step(0), 100);
    EXPECT_EQ(rig.step(20), 0);
    EXPECT_EQ(rig.step(21), 0);
}

TEST(StripEffect, TheTwentyTwoDefinitionsAndInit1) {
    // kind 0 number, 1 list, 2 switch; step = 1 / (max - min) for numbers and lists.
    struct Def {
        const char* name;
        int32_t kind;
        float min, max, step;
        const char* unit;
        int32_t flags;
        float init1;
    };
    const Def defs[22] = {
        {"Drive", 0, 0, 200, 0.005f, "", 0, 100},
        {"Attack", 0, 57, 283, 0.004424779f, "ms", 2, 221},
        {"Release", 0, 24, 300, 0.003623188f, "ms", 2, 164},
        {"Ratio", 0, 0, 120, 0.008333334f, "", 2, 120},
        {"Knee", 1, 0, 2, 0.5f, "", 2, 1},
        {"", 0, 0, 200, 0.005f, "", 2, 100},
        {"", 0, 0, 200, 0.005f, "", 2, 100},
        {"Side Chain F", 0, 4, 124, 0.008333334f, "Hz", 2, 60},
        {"Side Chain G", 0, 0, 360, 0.002777778f, "dB", 2, 180},
        {"Side Chain Q", 0, 0, 60, 0.016666668f, "", 2, 20},
        {"High F", 0, 60, 124, 0.015625f, "Hz", 2, 112},
        {"High G", 0, 0, 360, 0.002777778f, "dB", 2, 180},
        {"Mid F", 0, 4, 124, 0.008333334f, "Hz", 2, 84},
        {"Mid G", 0, 0, 360, 0.002777778f, "dB", 2, 180},
        {"Mid Q", 0, 0, 60, 0.016666668f, "", 2, 20},
        {"Low F", 0, 4, 72, 0.014705882f, "Hz", 2, 32},
        {"Low G", 0, 0, 360, 0.002777778f, "dB", 2, 180},
        {"Total Gain", 0, 0, 360, 0.002777778f, "dB", 2, 180},
        {"Equalizer Bypass", 2, 0, 1, 0, "", 0, 0},
        {"Compressor Bypass", 2, 0, 1, 0, "", 0, 0},
        {"Morph", 0, 0, 120, 0.008333334f, "", 0, 0},
        {"Bypass", 2, 0, 1, 0, "", 16, 0},
    };
    StripEffectRig rig;
    ZParameterStorageBase* s = rig.storage();
    for (int32_t i = 0; i < 22; ++i) {
        const Def& d = defs[i];
        char text[64] = {};
        s->GetParameterName(i, text, 63);
        EXPECT_STREQ(text, d.name) << i;
        s->GetParameterLabel(i, text, 63);
        EXPECT_STREQ(text, d.unit) << i;
        EXPECT_EQ(s->GetParameterType(i), d.kind) << i;
        EXPECT_EQ(s->GetMinimum(i), d.min) << i;
        EXPECT_EQ(s->GetMaximum(i), d.max) << i;
        EXPECT_EQ(kParameterTable[i].stepSize, d.step) << i;
        EXPECT_EQ(s->GetFlags(i), d.flags) << i;
        EXPECT_EQ(kInit1Values[i], d.init1) << i;
    }
}

TEST(StripEffect, BypassFollowsBothSectionBypassesAndSetsThem) {
    StripEffectRig rig;
    rig.effect->SetParameter(21, 1.0f);
    EXPECT_EQ(rig.step(18), 1);
    EXPECT_EQ(rig.step(19), 1);
    rig.effect->SetParameter(19, 0.0f);
    EXPECT_EQ(rig.step(21), 0);
    EXPECT_EQ(rig.step(18), 1);
    rig.effect->SetParameter(19, 1.0f);
    EXPECT_EQ(rig.step(21), 1);
    rig.effect->SetParameter(21, 0.0f);
    EXPECT_EQ(rig.step(18), 0);
    EXPECT_EQ(rig.step(19), 0);
    // The core follows the storage.
    const auto* core = static_cast<Channel_Strip_Mono*>(rig.effect->GetPluginCore());
    EXPECT_EQ(core->GetStep(kEqualizerBypass), 0);
    rig.effect->SetParameter(18, 1.0f);
    EXPECT_EQ(core->GetStep(kEqualizerBypass), 1);
    EXPECT_EQ(core->GetStep(kBypass), 0);

    // A switch counts as on from 0.5 up, in both directions of the link.
    rig.effect->SetParameter(21, 0.0f);
    rig.effect->SetParameter(21, 0.5f);
    EXPECT_EQ(rig.step(18), 1);
    EXPECT_EQ(rig.step(19), 1);
    rig.effect->SetParameter(21, 0.0f);
    rig.effect->SetParameter(18, 0.5f);
    rig.effect->SetParameter(19, 0.5f);
    EXPECT_EQ(rig.storage()->GetNormalizedValue(21), 1.0f);
    rig.effect->SetParameter(19, 0.49f);
    EXPECT_EQ(rig.storage()->GetNormalizedValue(21), 0.0f);
}

// Bypass through the effect switches both sections, but the sound only changes through the
// 10 ms fade: no step while Bypass goes on and off over a 1 kHz sine is larger than 1.5
// times the largest step of the steady wet or dry signal. With the program's compressor, and
// with a deep cut at 1 kHz too, where the wet signal differs most from the dry one.
TEST(StripEffect, BypassOnAndOffDoesNotClick) {
    for (const double fs : {44100.0, 192000.0})
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(testing::Message() << fs << (cut ? " with a cut" : ""));
        StripEffectRig rig;
        if (cut) {
            rig.effect->SetParameter(12, 68.0f / 120.0f);  // Mid F near 1 kHz
            rig.effect->SetParameter(13, 0.0f);            // Mid G -18 dB
            rig.effect->SetParameter(14, 0.0f);            // Mid Q 0.5
        }
        rig.effect->SetSampleRate(fs);
        rig.effect->SetActive(true);
        std::vector<float> in(64), out(64);
        float* inputs[] = {in.data()};
        float* outputs[] = {out.data()};
        WMQ_ProcessData data = WMQ_MakeProcessData(inputs, 1, outputs, 1, 64);
        int64_t n = 0;
        float last = 0;
        // Runs `seconds` of the sine; answers the largest step over its second half.
        auto run = [&](double seconds, double& largest) {
            const int64_t blocks = int64_t(seconds * fs / 64);
            double steady = 0;
            for (int64_t b = 0; b < blocks; ++b) {
                for (float& v : in) v = float(0.5 * std::sin(2 * std::numbers::pi * 1000 * double(n++) / fs));
                rig.effect->Process(data);
                for (float v : out) {
                    const double step = std::fabs(double(v) - double(last));
                    largest = std::max(largest, step);
                    if (b >= blocks / 2) steady = std::max(steady, step);
                    last = v;
                }
            }
            return steady;
        };
        double ignored = 0, largest = 0, dry = 0;
        const double wet = run(0.5, ignored);
        // Four times, one block later each, so the switches meet the sine at other phases.
        for (int k = 0; k < 4; ++k) {
            rig.effect->SetParameter(21, 1.0f);
            dry = run(0.2 + 64 * k / fs, largest);
            rig.effect->SetParameter(21, 0.0f);
            run(0.2, largest);
        }
        EXPECT_EQ(rig.step(18), 0);
        EXPECT_EQ(rig.step(19), 0);
        EXPECT_GT(wet, 0.0);
        EXPECT_LE(largest, 1.5 * std::max(wet, dry)) << "wet " << wet << " dry " << dry;
    }
}

TEST(StripEffect, DefaultStateBytes) {
    StripEffectRig rig;
    EXPECT_EQ(rig.effect->GetStateSize(), 720);
    const std::vector<uint8_t> b = Save(rig.effect);
    ASSERT_EQ(b.size(), 720u);
    const uint8_t head[] = {0x43, 0x48, 0x53, 0x54, 0xc8, 0x02, 0x00, 0x00, 0x46, 0x49, 0x4e, 0x46, 0x04, 0x00,
                            0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x4b, 0x4c, 0x44, 0x20, 0x54, 0x02, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 28), std::vector<uint8_t>(head, head + 28));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[28])), "01 Basic");
    for (size_t i = 28 + 9; i < 284; ++i) ASSERT_EQ(b[i], 0) << i;
    // Row 0: 184 = 0x00B8, 159 = 0x009F, little-endian.
    EXPECT_EQ(b[284], 0xB8);
    EXPECT_EQ(b[285], 0x00);
    EXPECT_EQ(b[286], 0x9F);
    // Row 9 (284 + 9 * 34 = 590 .. 623) is all -1.
    for (size_t i = 590; i < 624; ++i) ASSERT_EQ(b[i], 0xFF) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[624]), 4), "PRM ");
    EXPECT_EQ(Le32(b, 628), 88u);
    EXPECT_EQ(Le32(b, 632), 0x3F000000u);       // Drive 100 / 200 = 0.5
    EXPECT_EQ(Le32(b, 632 + 4 * 20), 0u);        // Morph 0
    EXPECT_EQ(Le32(b, 632 + 4 * 21), 0u);        // Bypass off
    // Saving sends 10001 before and 10002 after, twice: once for the size.
    EXPECT_EQ(rig.wrapper.messages, (std::vector<int32_t>{10001, 10002, 10001, 10002}));
}

TEST(StripEffect, StateRoundTripKeepsValuesTableAndName) {
    std::vector<uint8_t> saved;
    MorphRows table = kBasicMorphTable;
    table[9] = kBasicMorphTable[3];
    table[2][5] = 77;
    std::vector<float> values;
    {
        StripEffectRig rig;
        rig.effect->SetMorphTable(table);
        rig.effect->SetMorphDataName("My Set");
        rig.setStep(0, 37);
        rig.setStep(1, 90);
        rig.setStep(7, 100);
        rig.setStep(17, 200);
        rig.effect->SetParameter(18, 1.0f);
        for (int32_t i = 0; i < 22; ++i) values.push_back(rig.storage()->GetNormalizedValue(i));
        saved = Save(rig.effect);
    }
    StripEffectRig fresh;
    Load(fresh.effect, saved);
    EXPECT_TRUE(fresh.effect->GetLoadError().empty());
    for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(fresh.storage()->GetNormalizedValue(i), values[size_t(i)]) << i;
    EXPECT_EQ(fresh.effect->GetMorphTable(), table);
    EXPECT_STREQ(fresh.effect->GetMorphDataName(), "My Set");
    EXPECT_EQ(fresh.step(21), 0);  // only one section bypass was on
    // 10003 first, 10004 last; between them the morph reports its 17 parameters (code 12).
    std::vector<int32_t> expected(17, 12);
    expected.insert(expected.begin(), 10003);
    expected.push_back(10004);
    EXPECT_EQ(fresh.wrapper.messages, expected);

    // Both section bypasses on: Bypass comes back on.
    {
        StripEffectRig rig;
        rig.effect->SetParameter(18, 1.0f);
        rig.effect->SetParameter(19, 1.0f);
        saved = Save(rig.effect);
    }
    Load(fresh.effect, saved);
    EXPECT_EQ(fresh.step(21), 1);
}

TEST(StripEffect, StoredValuesWinOverTheStoredMorph) {
    std::vector<uint8_t> saved;
    {
        StripEffectRig rig;
        rig.setMorph(8);
        rig.setStep(1, 60);  // Attack by hand after the morph
        saved = Save(rig.effect);
    }
    StripEffectRig fresh;
    Load(fresh.effect, saved);
    EXPECT_EQ(fresh.step(20), 8);
    EXPECT_EQ(fresh.step(1), 60);
    EXPECT_EQ(fresh.step(2), 164);  // Release from the morph, as saved
}

TEST(StripEffect, AFailedLoadChangesNothing) {
    StripEffectRig rig;
    rig.effect->SetMorphDataName("Kept");
    MorphRows kept = kBasicMorphTable;
    kept[9] = kBasicMorphTable[0];
    rig.effect->SetMorphTable(kept);
    rig.setStep(0, 42);

    std::vector<uint8_t> other;
    {
        StripEffectRig source;
        source.effect->SetMorphDataName("Other");
        MorphRows t = kBasicMorphTable;
        t[0].fill(5);
        source.effect->SetMorphTable(t);
        source.setStep(0, 180);
        other = Save(source.effect);
    }
    std::vector<float> before;
    for (int32_t i = 0; i < 22; ++i) before.push_back(rig.storage()->GetNormalizedValue(i));

    // The "KLD " chunk reads fine, then "PRM " is cut short.
    std::vector<uint8_t> cut(other.begin(), other.begin() + 700);
    rig.wrapper.messages.clear();
    Load(rig.effect, cut);
    EXPECT_EQ(rig.effect->GetLoadError(), "read csv-file error.\nThe chunk size is abnormal.\nfile-pos : 0x000002bc");
    for (int32_t i = 0; i < 22; ++i) EXPECT_EQ(rig.storage()->GetNormalizedValue(i), before[size_t(i)]) << i;
    EXPECT_STREQ(rig.effect->GetMorphDataName(), "Kept");
    EXPECT_EQ(rig.effect->GetMorphTable(), kept);
    EXPECT_EQ(rig.wrapper.messages, std::vector<int32_t>{10003});

    Load(rig.effect, {});
    EXPECT_EQ(rig.effect->GetLoadError(), "read csv-file error.\nThe chunk ID is abnormal.\nfile-pos : 0x00000000");
    EXPECT_EQ(rig.step(0), 42);
}

TEST(StripEffect, QueryObjectHandsOutTheLibrary) {
    StripEffectRig rig;
    KLMD_Manager* manager = nullptr;
    ASSERT_TRUE(rig.effect->QueryObject(10000, &manager));
    EXPECT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetOwner(), rig.storage());
    // Other codes answer as the base.
    ZParameterStorageBase* storage = nullptr;
    EXPECT_TRUE(rig.effect->QueryObject(2, &storage));
    EXPECT_EQ(storage, rig.storage());

    ZChannel_StripEffect bare(&rig.wrapper);
    manager = nullptr;
    EXPECT_FALSE(bare.QueryObject(10000, &manager));
    EXPECT_EQ(manager, nullptr);
}

}  // namespace
