// Morphing on a whole effect: rows applied, blended by the fraction of Morph / 15, empty rows
// skipped, and morph-data blocks read or refused.
#include <gtest/gtest.h>

#include <vector>

#include "dsp/parameterchangelist.h"

#include "strip_effect_fixture.h"

using namespace chstrip;
using chstriptest::StripEffectRig;

namespace {

MorphRow Row(int32_t r) {
    return kBasicMorphTable[size_t(r)];
}

MorphRows TableWithRows(std::initializer_list<int32_t> complete) {
    MorphRows rows;
    for (auto& row : rows) row.fill(kMorphEmpty);
    for (int32_t r : complete) rows[size_t(r)] = kBasicMorphTable[size_t(r)];
    return rows;
}

// A morph-data block: "KLMD", seven header fields, rows 0 to 8 big-endian with 6 pad bytes.
std::vector<uint8_t> Block(const std::array<MorphRow, kMorphPositions>& rows, size_t size = 512) {
    std::vector<uint8_t> b(size, 0xEE);
    const char magic[] = "KLMD";
    for (int i = 0; i < 4; ++i) b[size_t(i)] = uint8_t(magic[i]);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < size_t(kMorphColumns); ++c) {
            const size_t at = 32 + 40 * r + 2 * c;
            if (at + 1 >= b.size()) continue;
            b[at] = uint8_t(uint16_t(rows[r][c]) >> 8);
            b[at + 1] = uint8_t(rows[r][c]);
        }
    return b;
}

TEST(Morph, BuiltInTablePositions) {
    StripEffectRig rig;
    EXPECT_STREQ(rig.effect->GetMorphDataName(), "01 Basic");

    rig.setMorph(0);
    EXPECT_EQ(rig.steps17(), Row(0));
    EXPECT_EQ(rig.effect->GetMorphFlag(), 1);

    // Morph 8: q = 8/15 = 0.5333; Attack 184 + (165-184)*0.5333 = 173.87 -> 173,
    // Release 159 + 11*0.5333 = 164.87 -> 164, Knee 1 + 0 = 1.
    rig.setMorph(8);
    EXPECT_EQ(rig.step(1), 173);
    EXPECT_EQ(rig.step(2), 164);
    EXPECT_EQ(rig.step(4), 1);

    // Morph 112: q = 7.4667; Attack 135 + (95-135)*0.4667 = 116.33 -> 116,
    // Low F 30 + (11-30)*0.4667 = 21.13 -> 21.
    rig.setMorph(112);
    EXPECT_EQ(rig.step(1), 116);
    EXPECT_EQ(rig.step(15), 21);

    rig.setMorph(120);
    EXPECT_EQ(rig.steps17(), Row(8));
}

TEST(Morph, EmptyRowsAreSkipped) {
    struct Case {
        std::initializer_list<int32_t> rows;
        int32_t morph;
        int32_t attack;  // step of parameter 1
    };
    const Case cases[] = {
        // Row 2 empty. 30: row 2, frac 0 -> row 1 as it is.
        {{0, 1, 3, 4, 5, 6, 7, 8}, 30, 165},
        // 37: q = 2.4667, lo 1, hi 3: 165 + (181-165)*0.4667 = 172.47 -> 172.
        {{0, 1, 3, 4, 5, 6, 7, 8}, 37, 172},
        // 29: q = 1.9333, lo 1, hi 3: 165 + 16*0.9333 = 179.93 -> 179.
        {{0, 1, 3, 4, 5, 6, 7, 8}, 29, 179},
        // Only row 4: below it the next complete row above, above it row 4 from below.
        {{4}, 0, 215},
        {{4}, 8, 215},
        {{4}, 60, 215},
        {{4}, 119, 215},
        {{4}, 120, 215},
    };
    for (const Case& c : cases) {
        StripEffectRig rig;
        rig.effect->SetMorphTable(TableWithRows(c.rows));
        rig.setMorph(c.morph);
        EXPECT_EQ(rig.step(1), c.attack) << "morph " << c.morph;
    }
}

TEST(Morph, RowNineServesAsTheUpperRowWhenRowsAboveAreEmpty) {
    // Rows 0 to 7 and row 9 complete, row 8 empty: Morph 112 (row 7, frac 0.4667) blends
    // row 7 with row 9 (here the built-in row 0). Attack 135 + (184-135)*0.4667 = 157.87 -> 157,
    // Low F 30 + (32-30)*0.4667 = 30.93 -> 30, Release 118 + (159-118)*0.4667 = 137.13 -> 137.
    MorphRows rows = TableWithRows({0, 1, 2, 3, 4, 5, 6, 7});
    rows[9] = kBasicMorphTable[0];
    MorphRow out{};
    ASSERT_TRUE(ComputeMorph(rows, 112.0f, out));
    EXPECT_EQ(out[0], 157);
    EXPECT_EQ(out[14], 30);
    EXPECT_EQ(out[1], 137);
    // On a multiple of 15 row 7 stays as it is.
    ASSERT_TRUE(ComputeMorph(rows, 105.0f, out));
    EXPECT_EQ(out, Row(7));
}

TEST(Morph, PositionsOutsideTheRowsSearchFromTheNearEnd) {
    // Below row 0: the first complete row upward. Above row 8: rows 8 down to 1 only.
    MorphRow out{};
    ASSERT_TRUE(ComputeMorph(TableWithRows({3, 6}), -15.0f, out));
    EXPECT_EQ(out, Row(3));
    ASSERT_TRUE(ComputeMorph(TableWithRows({3, 6}), 135.0f, out));
    EXPECT_EQ(out, Row(6));
    EXPECT_FALSE(ComputeMorph(TableWithRows({0}), 135.0f, out));
    // Morph 120 is row 8 itself: the search runs downward through row 0.
    ASSERT_TRUE(ComputeMorph(TableWithRows({0}), 120.0f, out));
    EXPECT_EQ(out, Row(0));
    EXPECT_FALSE(ComputeMorph(TableWithRows({}), -15.0f, out));
}

TEST(Morph, EmptyTableChangesNothing) {
    StripEffectRig rig;
    rig.effect->SetMorphTable(TableWithRows({}));
    rig.effect->SetMorphFlag(0);
    const MorphRow before = rig.steps17();
    for (int32_t m : {0, 8, 60, 120}) rig.setMorph(m);
    EXPECT_EQ(rig.steps17(), before);
    EXPECT_EQ(rig.effect->GetMorphFlag(), 0);
    EXPECT_TRUE(rig.wrapper.updates.empty());
}

TEST(Morph, UiThreadMorphReportsEachParameterAndStoresItAsTheProgramValue) {
    StripEffectRig rig;
    rig.setMorph(0);
    const std::vector<int32_t> ids = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_EQ(rig.wrapper.updates, ids);
    // Attack 184: (184 - 57) / 226.
    EXPECT_FLOAT_EQ(rig.storage()->GetDefaultNormalizedValue(1), 127.0f / 226.0f);
}

TEST(Morph, AMorphInsideABlockOnlySetsValues) {
    StripEffectRig rig;
    ParameterChangeList changes;
    changes.AddPoint(0, 20, 8.0f / 120.0f);
    float in[8] = {}, out[8] = {};
    float* inputs[] = {in};
    float* outputs[] = {out};
    WMQ_ProcessData data = WMQ_MakeProcessData(inputs, 1, outputs, 1, 8);
    data.parameterChanges = &changes;
    data.applyChanges = true;
    rig.effect->SetMorphFlag(0);
    rig.effect->Process(data);
    EXPECT_EQ(rig.step(1), 173);
    EXPECT_EQ(rig.effect->GetMorphFlag(), 1);
    // No parameter update and no editor message from the audio thread.
    EXPECT_TRUE(rig.wrapper.updates.empty());
    EXPECT_TRUE(rig.wrapper.messages.empty());
}

TEST(Morph, BlocksOfTheRightSizeAndMagicReplaceRowsZeroToEight) {
    StripEffectRig rig;
    std::array<MorphRow, kMorphPositions> rows;
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = kBasicMorphTable[8 - r];
    MorphRows withRow9 = kBasicMorphTable;
    withRow9[9] = kBasicMorphTable[4];
    rig.effect->SetMorphTable(withRow9);

    std::vector<uint8_t> wrongMagic = Block(rows);
    wrongMagic[3] = 'X';
    for (const auto& bad : {Block(rows, 511), Block(rows, 513), wrongMagic}) {
        rig.effect->LoadMorphData(bad.data(), int32_t(bad.size()));
        EXPECT_EQ(rig.effect->GetMorphTable(), withRow9);
    }

    const std::vector<uint8_t> good = Block(rows);
    rig.effect->LoadMorphData(good.data(), int32_t(good.size()));
    const MorphRows now = rig.effect->GetMorphTable();
    for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(now[r], rows[r]) << "row " << r;
    EXPECT_EQ(now[9], kBasicMorphTable[4]);
    EXPECT_STREQ(rig.effect->GetMorphDataName(), "01 Basic");
    // Loading alone applies nothing: Morph 0 now gives the old row 8.
    rig.setMorph(0);
    EXPECT_EQ(rig.steps17(), Row(8));
}

TEST(Morph, RowValuesOutsideAParametersRangeStayNormalised) {
    StripEffectRig rig;
    MorphRows rows = kBasicMorphTable;
    rows[0][0] = 500;  // Attack ends at 283
    rows[0][1] = 0;    // Release starts at 24
    rig.effect->SetMorphTable(rows);
    rig.setMorph(0);
    EXPECT_EQ(rig.storage()->GetNormalizedValue(1), 1.0f);
    EXPECT_EQ(rig.storage()->GetNormalizedValue(2), 0.0f);
}

TEST(Morph, TableAccessors) {
    StripEffectRig rig;
    ZChannel_StripEffect* e = rig.effect;
    EXPECT_EQ(GetMorphValue(e, 0, 0), 184);
    EXPECT_EQ(GetMorphValue(e, 8, 16), 180);
    EXPECT_EQ(GetMorphValue(e, 9, 0), -1);
    EXPECT_EQ(GetMorphValue(e, 10, 0), -1);
    EXPECT_EQ(GetMorphValue(e, 0, 17), -1);
    EXPECT_EQ(GetMorphParameterId(e, 0, 0), 1);
    EXPECT_EQ(GetMorphParameterId(e, 9, 16), 17);
    EXPECT_EQ(GetMorphParameterId(e, 10, 0), -2);
    EXPECT_EQ(GetMorphParameterId(e, 0, 17), -2);
    EXPECT_TRUE(IsMorphRowComplete(e, 8));
    EXPECT_FALSE(IsMorphRowComplete(e, 9));
    EXPECT_FALSE(IsMorphRowComplete(e, 10));
}

TEST(Morph, NamesAreCutOnACharacterBoundary) {
    StripEffectRig rig;
    // 254 ASCII bytes then a two-byte character: the character would end at byte 256.
    std::string name(254, 'a');
    name += "\xC3\xA9tail";
    rig.effect->SetMorphDataName(name.c_str());
    EXPECT_EQ(std::string(rig.effect->GetMorphDataName()), std::string(254, 'a'));
}

// A name short enough to be kept whole stays as it is, even in bytes that are not UTF-8 (a
// name of an ANSI code page, a damaged state): a save and load no longer cost its last byte.
TEST(Morph, NamesThatFitAreKeptWhole) {
    StripEffectRig rig;
    for (const std::string& name : {std::string("Caf\xE9"), std::string("01 \xFF\xFF"), std::string(254, 'a') + "\xC3",
                                     std::string("Bas\xC3\xA9")}) {
        rig.effect->SetMorphDataName(name.c_str());
        EXPECT_EQ(std::string(rig.effect->GetMorphDataName()), name);
    }
}

}  // namespace
