/*
 * Checks the reverb calculator against an emulated register machine, and the text and index
 * converters against known results. Calculator tests set parameters through the public calls, then
 * read the coefficients and addresses that arrive in the machine. Expected values come from
 * literal tables, from the type tables or from calling the same design functions directly. A small
 * derived calculator tests the limits of the base class without any machine. Each test builds its
 * own objects, so the tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "xhreverb/coef_functions.h"
#include "xhreverb/emu_sreverb.h"
#include "xhreverb/fx_sreverb.h"
#include "xhreverb/reverb_texts.h"
#include "xhreverb/type_tables.h"

namespace xhreverb {
namespace {

// Pairs one emulated machine with a calculator that writes into it. The machine is declared first
// because calc takes its pointer on construction, and so it is also destroyed last.
struct Rig {
    explicit Rig(int16_t type) : machine(std::make_unique<CEmuSReverb>()), calc(machine.get(), type) {}
    double C(uint16_t k) const { return machine->GetCoefficient(k); }
    int32_t A(uint16_t k) const { return machine->GetAddress(k); }
    std::unique_ptr<CEmuSReverb> machine;
    CFxSReverb calc;
};

// Value of a 16-bit coefficient word as a fraction: 16384 is 0.5. Such words divide exactly in
// single precision, which lets the tests compare with EXPECT_EQ.
double Q(int v) { return static_cast<double>(static_cast<float>(v) / 32768.0f); }

// The documented initial registers: registers, then Hall, Room, Plate.
struct InitialRow {
    std::vector<uint16_t> regs;
    int values[3];
};
// Registers that carry the same three words share a row; the rows name 56 registers in all.
const InitialRow kInitial[] = {
    {{0, 1, 2, 3, 165}, {32767, 32767, 32767}},
    {{46, 59}, {16384, 3276, 16384}},
    {{47, 51, 60, 64}, {16384, 16384, 16384}},
    {{48, 61}, {11468, 9830, 11468}},
    {{49}, {-10649, -6553, -9011}},
    {{50, 63}, {8192, 9830, 8192}},
    {{52, 65}, {8192, 14745, 8192}},
    {{53}, {-10649, -8192, -9011}},
    {{54, 67}, {16384, 4915, 16384}},
    {{55, 68}, {16384, 8192, 12287}},
    {{56, 69}, {0, 8192, 16384}},
    {{57, 70}, {0, 24575, 7208}},
    {{58, 71}, {0, -8192, -12288}},
    {{62}, {-11141, -6553, -9011}},
    {{66}, {-11141, -8192, -9011}},
    {{80}, {-8192, -8192, -8192}},
    {{81}, {8192, 8192, 16384}},
    {{82}, {24576, 24576, 13106}},
    {{83}, {8192, 6553, 6553}},
    {{84}, {-3276, -8192, -8192}},
    {{85}, {13107, 8192, 16384}},
    {{86}, {19660, 24576, 13106}},
    {{87}, {3276, 6553, 6553}},
    {{128, 133}, {32767, 32767, 0}},
    {{164, 166, 167, 168, 170, 171}, {24575, 24575, 26213}},
    {{169}, {25558, 32767, 32767}},
    {{172, 174}, {0, 0, 4096}},
    {{173, 175}, {8192, 8192, 6144}},
    {{176, 178}, {19660, 19660, 19660}},
    {{177, 179}, {13107, 13107, 13107}},
};

// No parameter is set here, so the values are those left by constructing the calculator.
TEST(ReverbCalculator, InitialRegistersOfEachType) {
    for (int16_t type = 0; type < 3; ++type) {
        Rig rig(type);
        int count = 0;
        for (const InitialRow& row : kInitial) {
            for (uint16_t reg : row.regs) {
                EXPECT_EQ(rig.C(reg), Q(row.values[type])) << "type " << type << " C" << reg;
                ++count;
            }
        }
        // Catches a register missing from the rows above, which the loop alone would pass over.
        EXPECT_EQ(count, kInitialRegisterCount);
    }
    CalcRegisterTable table;
    // The rig is a temporary that is gone before the pairs are read, so the table must not refer
    // to memory inside the calculator.
    Rig(kReverbRoom).calc.DescribeInitialRegisters(table);
    ASSERT_EQ(table.count, 56);
    // Pairs lie flat as register, then value, so the fifth pair starts at 2 * 4.
    EXPECT_EQ(table.pairs[2 * 4], 46);      // order 0, 1, 2, 3, 46..71, ...
    EXPECT_EQ(table.pairs[2 * 4 + 1], 16384);  // always the Hall table
}

// Nothing is set after construction, so these are the addresses of the starting settings. Even
// addresses are stage starts and the odd ones after them are the delayed positions.
TEST(ReverbCalculator, HallStageDelaysAtRoomSizeZero) {
    Rig rig(kReverbHall);
    // SD(100) at 44100 = 100 * 28901 >> 16 = 44; stage 6 reads at 5 * 4410 + SD(5456) =
    // 22050 + (5456 * 28901 >> 16 = 2406).
    EXPECT_EQ(rig.A(0), 0);
    EXPECT_EQ(rig.A(1), 44);
    EXPECT_EQ(rig.A(20), 22050);
    EXPECT_EQ(rig.A(21), 24456);
    EXPECT_EQ(rig.calc.Region(100), 4410u);
    // The lengths come from x = 44.1 in single precision (44.09999847): x * 650 = 28664.9990
    // and x * 700 = 30869.9989 round to floats just below the whole numbers and truncate to
    // 28664 and 30869, one below the documented list (which matches a double x); the formula
    // holds. 100, 300 and 500 round up to 4410, 13230 and 22050.
    EXPECT_EQ(rig.calc.Region(300), 13230u);
    EXPECT_EQ(rig.calc.Region(500), 22050u);
    EXPECT_EQ(rig.calc.Region(650), 28664u);
    EXPECT_EQ(rig.calc.Region(700), 30869u);
}

TEST(ReverbCalculator, MixAndShelfGains) {
    Rig hall(kReverbHall);
    // At the middle setting C180 and C181 both get the same gain, about a quarter.
    hall.calc.SetParameterByIndex(kParamMix, 64);
    // Mix curve entry 64 = 32767, >> 2 = 8191, times gain 1.0.
    EXPECT_EQ(hall.C(180), 8191.0 / 32768.0);
    EXPECT_EQ(hall.C(181), 8191.0 / 32768.0);
    hall.calc.SetParameterByIndex(kParamMix, 127);
    // At the top setting C180 falls to zero while C183 holds the 8191 that C180 had at the middle.
    EXPECT_EQ(hall.C(180), Q(0));  // entry 1 = 0: wet only
    EXPECT_EQ(hall.C(183), 8191.0 / 32768.0);

    // The gain index depends on type as well as ratio: ratio 14 gives 66 for the Hall but 65 for
    // the others. Ratio 10 gives 64, and ratio 1 falls below it to 55.
    struct Case {
        int16_t type;
        uint16_t lowRatio;
        int gainIndex;
    } cases[] = {{kReverbHall, 14, 66}, {kReverbRoom, 14, 65}, {kReverbPlate, 14, 65},
                 {kReverbHall, 10, 64}, {kReverbRoom, 1, 55}};
    for (const Case& c : cases) {
        Rig rig(c.type);
        rig.calc.SetParameterByIndex(kParamLowFreq, 20);
        rig.calc.SetParameterByIndex(kParamLowRatio, c.lowRatio);
        EXPECT_EQ(rig.calc.GetLowShelfGainIndex(), c.gainIndex) << c.type << " " << c.lowRatio;
        FilterSection section;
        // Designs the same shelf directly. The rate, the frequency index 20 and the gain index
        // must match what the rig was set to, or the coefficients differ.
        DesignSection(44100, 1, 0, 0, kKindLowShelf, 20, c.gainIndex, 0, section);
        // Four sections must receive the same design; coefficient 0 lands at reg and coefficient 2
        // at reg + 2.
        for (uint16_t reg : {7, 13, 31, 40}) {
            EXPECT_EQ(rig.C(reg), static_cast<double>(section.coeffs[0]));
            EXPECT_EQ(rig.C(static_cast<uint16_t>(reg + 2)), static_cast<double>(section.coeffs[2]));
        }
    }
}

// At long times the loops return almost everything: the shelf's boost stays below their loss.
TEST(ReverbCalculator, LowShelfNeverLiftsALoopToUnity) {
    for (int16_t type = 0; type < 3; ++type) {
        Rig rig(type);
        // Asks for a boost at every time, so that only the calculator's own limit can hold the
        // shelf back.
        rig.calc.SetParameterByIndex(kParamLowRatio, 14);
        for (uint16_t time = 0; time <= 69; ++time) {
            rig.calc.SetParameterByIndex(kParamReverbTime, time);
            // C91 and C107 close the two cross-coefficient groups C88..C91 and C104..C107. Twice
            // the larger magnitude stands for the loop gain that the boost multiplies.
            const double loop = 2.0 * std::max(std::fabs(rig.C(91)), std::fabs(rig.C(107)));
            const double boost = GainTableEntry(rig.calc.GetLowShelfGainIndex());
            EXPECT_LT(loop * boost, 1.0) << type << " " << time;
            // The limit may reduce the boost down to index 64 but must not turn it into a cut.
            EXPECT_GE(rig.calc.GetLowShelfGainIndex(), 64);
        }
    }
}

TEST(ReverbCalculator, CommandsModesAndBadIndices) {
    Rig rig(kReverbPlate);
    // Snapshot of the whole machine, compared again after the refused calls to show that none of
    // them wrote anything.
    std::vector<double> before;
    std::vector<int32_t> addresses;
    for (uint16_t k = 0; k < CEmuSReverb::kCoefficientCount; ++k) before.push_back(rig.C(k));
    for (uint16_t k = 0; k < CEmuSReverb::kAddressCount; ++k) addresses.push_back(rig.A(k));
    // Table A holds 16 words, so 16 and 20 are both past its end, whether set directly or through
    // command 1.
    EXPECT_EQ(rig.calc.SetParameter(20, 5), kCalcBadIndex);
    EXPECT_EQ(rig.calc.ExecuteCommand(1, 16, 5), kCalcBadIndex);
    // Command 3 has no case at all; 0 and 70 do have one, but end in methods that answer the same
    // code.
    EXPECT_EQ(rig.calc.ExecuteCommand(3, 0, 5), kCalcUnknownCommand);
    EXPECT_EQ(rig.calc.ExecuteCommand(0, 0, 0), kCalcUnknownCommand);
    EXPECT_EQ(rig.calc.ExecuteCommand(70, 0, 0), kCalcUnknownCommand);
    for (uint16_t k = 0; k < CEmuSReverb::kCoefficientCount; ++k) EXPECT_EQ(rig.C(k), before[k]) << k;
    for (uint16_t k = 0; k < CEmuSReverb::kAddressCount; ++k) EXPECT_EQ(rig.A(k), addresses[k]) << k;

    // Command 1 is SetParameter; values clamp to 127.
    EXPECT_EQ(rig.calc.ExecuteCommand(1, kParamMix, 500), 0);
    // Too large a value is not an error: 500 is stored as 127 and the call reports success.
    EXPECT_EQ(rig.calc.GetValueA(kParamMix), 127);
    EXPECT_EQ(rig.calc.ExecuteCommand(2, 5, 40000), 0);  // table B: limit 30000 at 5

    // Modes above 5 stop recalculation; InitialiseOnce runs once per mode.
    rig.calc.SetMode(6);
    // The value 3 is stored although C121 stays at zero; the later initialisation picks it up.
    rig.calc.SetParameterByIndex(kParamDiffusion, 3);
    EXPECT_EQ(rig.C(121), 0.0);
    // Mode 6 is reported as 0, while mode 2 further down is reported as itself.
    EXPECT_EQ(rig.calc.QueryMode(), 0);
    // The change from 6 to 2 clears the flag, and nothing is recalculated until InitialiseOnce
    // runs.
    rig.calc.SetMode(2);
    EXPECT_FALSE(rig.calc.IsInitialised());
    rig.calc.InitialiseOnce();
    EXPECT_TRUE(rig.calc.IsInitialised());
    EXPECT_EQ(rig.C(121), static_cast<double>(0.3f));  // Diffusion recalculated by Initialise
    // Repeating the same mode must not ask for a new initialisation.
    rig.calc.SetMode(2);
    EXPECT_TRUE(rig.calc.IsInitialised());
    EXPECT_EQ(rig.calc.QueryMode(), 2);
}

// A calculator with limits of its own on both tables, whose table A claims more entries than
// the calculator holds; it records the hooks and shows what was stored.
class LimitCalc : public CUpCalc {
public:
    // A null machine is enough because storing values and recording hooks never reach the
    // registers.
    LimitCalc() : CUpCalc(nullptr) {}
    // Claims more than the 16 words of table A on purpose, so that indices 16 to 19 can only be
    // refused by the array size.
    void GetParameterTableA(CalcWordTable& out) override { out.count = 20; }
    void GetParameterTableB(CalcWordTable& out) override { out.count = 3; }
    uint16_t GetMinA(uint8_t) override { return 10; }
    uint16_t GetMaxA(uint8_t) override { return 100; }
    uint16_t GetMinB(uint8_t) override { return 5; }
    uint16_t GetMaxB(uint8_t) override { return 50; }
    void OnParameterSet(uint8_t index) override { hooks.push_back(index); }
    // The offset of 100 keeps table B hooks apart from table A hooks, whose accepted indices stay
    // below 16.
    void OnParameterBSet(uint8_t index) override { hooks.push_back(100 + index); }
    uint16_t B(int index) const { return tableB_[index]; }
    std::vector<int> hooks;
};

TEST(ReverbCalculator, BothTablesHoldValuesBetweenTheirLimits) {
    LimitCalc calc;
    struct Case {
        bool tableB;
        uint8_t index;
        uint16_t value, stored;
    };
    // A: 10..100; B: 5..50.
    const Case cases[] = {{false, 2, 5, 10},  {false, 2, 200, 100}, {false, 2, 55, 55}, {false, 15, 10, 10},
                          {true, 1, 1, 5},    {true, 1, 60, 50},     {true, 1, 33, 33},  {true, 2, 50, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.tableB ? "B" : "A") << c.index << " = " << c.value);
        // Cleared for each case, so the exact comparison below shows one hook call, for the right
        // table and index.
        calc.hooks.clear();
        if (c.tableB) {
            EXPECT_EQ(calc.SetParameterB(c.index, c.value), 0);
            EXPECT_EQ(calc.B(c.index), c.stored);
            EXPECT_EQ(calc.hooks, std::vector<int>{100 + c.index});
        } else {
            EXPECT_EQ(calc.SetParameter(c.index, c.value), 0);
            EXPECT_EQ(calc.GetValueA(c.index), c.stored);
            EXPECT_EQ(calc.hooks, std::vector<int>{c.index});
        }
    }

    // Past the count of B, and past the 16 words of A although its table claims 20: refused,
    // nothing stored (B's first word would be A's 17th), no hook.
    calc.hooks.clear();
    // Table B claims 3 entries, so 3 is the first index past its end.
    EXPECT_EQ(calc.SetParameterB(3, 7), kCalcBadIndex);
    EXPECT_EQ(calc.SetParameter(16, 77), kCalcBadIndex);
    EXPECT_EQ(calc.SetParameter(19, 77), kCalcBadIndex);
    // No case above writes word 0 of table B, so a non-zero value here would come from the refused
    // write at index 16.
    EXPECT_EQ(calc.B(0), 0);
    EXPECT_TRUE(calc.hooks.empty());
}

// Hall row 0 of the reverb-time S table: 0, 0, 16302, -655, -16367, 999, 15892, -327, 16384, 0,
// -1638, 1638, 16367, -1359, -16367, 737, 15892, -1638, 16384, 0, -16, -16. Early feedback from
// words 0, 1, 10, 11 around the fixed 0.5 and 13107; the two last words alone; the Hall's Q rows
// carry two extra words into C147 and C162, the other types write zero there.
TEST(ReverbCalculator, ReverbTimeRowLandsInItsRegisters) {
    // Only the Hall is compared with literal words; the loop over all types further down reads its
    // expected values from the type tables.
    Rig hall(kReverbHall);
    hall.calc.SetParameterByIndex(kParamReverbTime, 0);
    const std::pair<uint16_t, int> early[] = {{72, 0},     {73, 16384}, {74, 13107}, {75, 0},     {76, -1638},
                                              {77, 16384}, {78, 13107}, {79, 1638},  {148, -16}, {163, -16}};
    for (const auto& [reg, word] : early) {
        EXPECT_EQ(hall.C(reg), Q(word)) << reg;
    }
    float cross[4];
    // Words 2 and 3 of the row make the first group, C88 to C91.
    CalcCrossCoefficients(16302, -655, cross);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(hall.C(static_cast<uint16_t>(88 + i)), double{cross[i]}) << i;
    // Words 12 and 13 make the second group, C104 to C107.
    CalcCrossCoefficients(16367, -1359, cross);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(hall.C(static_cast<uint16_t>(104 + i)), double{cross[i]}) << i;

    for (int16_t type = 0; type < 3; ++type) {
        Rig rig(type);
        const ReverbTypeTables& t = kReverbTypeTables[type];
        // Row 69 is the last one, so an error in the row width would show there most clearly.
        for (uint16_t row : {uint16_t{5}, uint16_t{69}}) {
            rig.calc.SetParameterByIndex(kParamReverbTime, row);
            // Rows lie back to back and their width depends on the type, so the start is row times
            // qWidth.
            const int16_t* q = t.timeQ + row * t.qWidth;
            // The first 13 words go to C134..C146 and the next 13 to C149..C161.
            for (int i = 0; i < 13; ++i) {
                EXPECT_EQ(rig.C(static_cast<uint16_t>(134 + i)), Q(q[i])) << type << " " << i;
                EXPECT_EQ(rig.C(static_cast<uint16_t>(149 + i)), Q(q[13 + i])) << type << " " << i;
            }
            // Words 26 and 27 are read for the Hall only; in the last row of a narrower table they
            // would lie past its end.
            EXPECT_EQ(rig.C(147), type == kReverbHall ? Q(q[26]) : 0.0) << type;
            EXPECT_EQ(rig.C(162), type == kReverbHall ? Q(q[27]) : 0.0) << type;
        }
    }
}

// Values beyond a table read its last row, never past it.
TEST(ReverbCalculator, OutOfRangeValuesReadTheLastRow) {
    struct Case {
        int index;
        uint16_t last;
        std::vector<uint16_t> regs;
    } cases[] = {
        {kParamReverbTime, 69, {134, 148, 91, 107}},
        {kParamRoomSize, 31, {}},
        {kParamDecay, 63, {124, 129}},
        {kParamHighRatio, 10, {16, 28, 37}},
        {kParamHpf, 60, {4, 6}},
        {kParamLowFreq, 60, {7, 9}},
        {kParamDiffusion, 10, {120, 121}},
    };
    for (int16_t type = 0; type < 3; ++type) {
        // Both rigs see the same values except the one under test.
        Rig a(type), b(type);
        // Settings build up from case to case, but equally in both rigs, so a difference points to
        // the parameter just set.
        for (const Case& c : cases) {
            a.calc.SetParameterByIndex(static_cast<uint8_t>(c.index), c.last);
            // 127 lies above every last row listed here, so the calculator itself has to hold the
            // lookup back.
            b.calc.SetParameterByIndex(static_cast<uint8_t>(c.index), 127);
            // All registers are compared, not just those the parameter is expected to move.
            for (uint16_t k = 0; k < CEmuSReverb::kCoefficientCount; ++k) {
                ASSERT_EQ(a.C(k), b.C(k)) << type << " param " << c.index << " C" << k;
                // Two equal infinities would pass the comparison above, so finiteness is checked
                // separately.
                ASSERT_TRUE(std::isfinite(b.C(k)));
            }
            for (uint16_t k = 0; k < CEmuSReverb::kAddressCount; ++k) {
                ASSERT_EQ(a.A(k), b.A(k)) << type << " param " << c.index << " A" << k;
            }
        }
    }
}

// Every delay pair lies in its own region at every setting that moves addresses and at the
// standard rates; the Hall's fourth early tap stays above the region base.
TEST(ReverbCalculator, AddressesStayInTheirRegions) {
    const uint32_t rates[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    for (int16_t type = 0; type < 3; ++type) {
        Rig rig(type);
        for (uint32_t rate : rates) {
            // Region lengths follow the rate, so the boundaries below are worked out again after
            // each change.
            rig.calc.SetSampleRate(rate);
            const uint32_t R100 = rig.calc.Region(100), R300 = rig.calc.Region(300);
            // Ten 100 ms regions and eight 300 ms regions hold the 18 delay pairs. For the Hall at
            // 44100: E = 44100 + 105840 = 149940, F = E + 28664 = 178604, G = F + 30869 = 209473,
            // H = G + 22050 = 231523.
            const uint32_t E = 10 * R100 + 8 * R300;
            const uint32_t F = E + (type == kReverbPlate ? R300 : rig.calc.Region(650));
            const uint32_t G = F + rig.calc.Region(type == kReverbHall ? 700 : type == kReverbRoom ? 650 : 350);
            const uint32_t H = G + rig.calc.Region(500);
            for (uint16_t size = 0; size <= 31; ++size) {
                // Every room size is tried, but decay and initial delay only at a few points
                // including both ends, which keeps the number of combinations manageable.
                for (uint16_t decay : {0, 17, 40, 63}) {
                    for (uint16_t pre : {0, 64, 127}) {
                        rig.calc.SetParameterByIndex(kParamRoomSize, size);
                        rig.calc.SetParameterByIndex(kParamDecay, decay);
                        rig.calc.SetParameterByIndex(kParamInitialDelay, pre);
                        // A lambda, because the streamed message is evaluated only when an
                        // assertion fails; building the string on each pass would be wasted work.
                        auto where = [&] {
                            return "type " + std::to_string(type) + " rate " + std::to_string(rate) + " size " +
                                   std::to_string(size) + " decay " + std::to_string(decay) + " pre " +
                                   std::to_string(pre);
                        };
                        for (uint16_t w = 0; w < 36; w += 2) {
                            // A20..A35 are the loop stages, in 300 ms regions.
                            const uint32_t start = static_cast<uint32_t>(rig.A(w));
                            const uint32_t length = w >= 20 ? R300 : R100;
                            // The subtraction is unsigned, so an address below its start wraps to
                            // a huge number and fails too. In the Hall at 44100 and size zero, A21
                            // - A20 = 24456 - 22050 = 2406, below 13230.
                            ASSERT_LT(static_cast<uint32_t>(rig.A(w + 1)) - start, length) << where() << " A" << w;
                        }
                        // A36 is the base of its region, and the four taps after it must lie
                        // strictly between E and F.
                        ASSERT_EQ(static_cast<uint32_t>(rig.A(36)), E);
                        for (uint16_t k = 37; k <= 40; ++k) {
                            ASSERT_GE(static_cast<uint32_t>(rig.A(k)), E + 1) << where() << " A" << k;
                            ASSERT_LT(static_cast<uint32_t>(rig.A(k)), F) << where() << " A" << k;
                        }
                        ASSERT_EQ(static_cast<uint32_t>(rig.A(41)), F);
                        // The same rule for the region from F to G, whose base is A41.
                        for (uint16_t k = 42; k <= 45; ++k) {
                            ASSERT_GT(static_cast<uint32_t>(rig.A(k)), F) << where() << " A" << k;
                            ASSERT_LT(static_cast<uint32_t>(rig.A(k)), G) << where() << " A" << k;
                        }
                        ASSERT_EQ(static_cast<uint32_t>(rig.A(46)), G);
                        ASSERT_EQ(static_cast<uint32_t>(rig.A(60)), H);
                        // The two tap groups start at A46 and A60. The Hall uses 13 taps in each,
                        // up to A59 and A73; the other types use 12.
                        const uint16_t lastTap = type == kReverbHall ? 13 : 12;
                        for (uint16_t i = 1; i <= lastTap; ++i) {
                            ASSERT_GT(static_cast<uint32_t>(rig.A(46 + i)), G) << where() << " tap " << i;
                            ASSERT_LT(static_cast<uint32_t>(rig.A(46 + i)), H) << where() << " tap " << i;
                            ASSERT_GT(static_cast<uint32_t>(rig.A(60 + i)), H) << where() << " tap " << i;
                            ASSERT_LT(static_cast<uint32_t>(rig.A(60 + i)), H + rig.calc.Region(500)) << where();
                        }
                        if (type != kReverbHall) {
                            // The thirteenth tap has no use in these types and must stay at zero.
                            ASSERT_EQ(rig.A(59), 0);
                            ASSERT_EQ(rig.A(73), 0);
                        }
                        // The last region starts at H, so its end is the end of everything and
                        // must fit in the machine's memory.
                        ASSERT_LT(H + rig.calc.Region(500), CEmuSReverb::kMemoryWords);
                    }
                }
            }
        }
    }
}

TEST(ReverbTexts, ReverbTimes) {
    struct Case {
        int16_t type, size, index;
        float seconds;
    } cases[] = {
        {0, 30, 26, 2.9f}, {1, 19, 2, 0.5f}, {2, 15, 25, 2.8f},
        {2, 31, 69, 52.02f},   // 30 * 1.035^16 = 52.0196
        {0, 0, 0, 0.103f},     // 0.3 * 0.965^30 = 0.10295
        {0, 30, 127, 30.0f},   // index limited to 69
        {1, 19, -3, 0.3f},     // and to 0
    };
    for (const Case& c : cases) {
        // Near 52 neighbouring floats are about 3.8e-6 apart, so for that case the tolerance
        // demands the very same float.
        EXPECT_NEAR(CalcReverbTime(c.type, c.size, c.index), c.seconds, 1e-6) << c.type << " " << c.size << " " << c.index;
    }
    // Indices 47, 48 and 58 sit where the step size changes from 0.1 to 0.5 and from 0.5 to 1.
    EXPECT_FLOAT_EQ(kReverbTimeTable[47], 5.0f);
    EXPECT_FLOAT_EQ(kReverbTimeTable[48], 5.5f);
    EXPECT_FLOAT_EQ(kReverbTimeTable[58], 11.0f);
    // Entries are tenths of a millisecond, so 17 is 1.7 ms and 2000 is 200 ms.
    EXPECT_EQ(kInitialDelayTable[1], 17);
    EXPECT_EQ(kInitialDelayTable[3], 48);
    EXPECT_EQ(kInitialDelayTable[126], 1984);
    EXPECT_EQ(kInitialDelayTable[127], 2000);
}

TEST(ReverbTexts, Converters) {
    using Format = void (*)(float, char*);
    // The cases sit at switching points: 53 and 54 straddle the change to whole kHz, 0.999 and 1.0
    // a change of decimals. Others lie outside the range, such as FormatLpf at 20, which is raised
    // to index 34.
    struct Case {
        Format f;
        float value;
        const char* text;
    } cases[] = {
        {FormatReverbTime, 0.3f, "0.300s"}, {FormatReverbTime, 2.9f, "2.90s"}, {FormatReverbTime, 30.0f, "30.0s"},
        {FormatReverbTime, 0.999f, "0.999s"}, {FormatReverbTime, 1.0f, "1.00s"}, {FormatReverbTime, 10.0f, "10.0s"},
        {FormatLpf, 53, "9.0kHz"},          {FormatLpf, 54, " 10kHz"},          {FormatHpf, 33, " 900Hz"},
        {FormatInitialDelay, 0, "0.1ms"},   {FormatInitialDelay, 127, "200.0ms"}, {FormatInitialDelay, -4, "0.1ms"},
        {FormatHpf, 52, "8.0kHz"},          {FormatHpf, 0, "  20Hz"},           {FormatLpf, 60, " 20kHz"},
        {FormatLpf, 20, "1.0kHz"},          {FormatLowFreq, 0, "  22Hz"},       {FormatLowFreq, 56, " 12kHz"},
        {FormatMix, 1, "  0%"},             {FormatMix, 64, " 50%"},            {FormatMix, 127, "100%"},
        {FormatRatio, 14, "1.4"},           {FormatRatio, 1, "0.1"},            {FormatReverbType, 2, "Plate"},
        {FormatReverbType, 7, "Hall"},      {FormatThousandthsOffset, 1500, "0.500"},
        {FormatDisplayMs, 99.6f, "1.00ms"}, {FormatHundredths, 250, "2.50"},
    };
    for (const Case& c : cases) {
        char text[64] = {};
        c.f(c.value, text);
        // The comparison includes leading spaces, since the padding is part of the text.
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

// Huge and non-finite values still fit the documented buffer.
TEST(ReverbTexts, HugeValuesStayInTheBuffer) {
    using Format = void (*)(float, char*);
    const Format formats[] = {FormatReverbTime, FormatInitialDelay, FormatHpf, FormatLpf,
                              FormatLowFreq,    FormatMix,          FormatRatio, FormatReverbType,
                              FormatThousandthsOffset, FormatDisplayMs, FormatHundredths};
    // 1e9 and -1e9 are exactly the limits that Whole excludes, so they count as 0 there; the
    // formatters that bypass Whole see the full value.
    const float values[] = {3.4e38f, -3.4e38f, 1e30f, 1e9f, -1e9f, INFINITY, -INFINITY, NAN};
    for (size_t f = 0; f < std::size(formats); ++f) {
        for (float v : values) {
            char text[96];
            // The array is larger than the documented capacity and filled with a marker, so a
            // write past the capacity becomes visible below.
            std::memset(text, 'x', sizeof text);
            formats[f](v, text);
            EXPECT_LT(std::strlen(text), kTextCapacity) << f << " " << v;
            for (size_t i = kTextCapacity; i < sizeof text; ++i) ASSERT_EQ(text[i], 'x') << f << " " << v;
        }
    }
    // A buffer of exactly the documented size, where both the cut text and its terminator have to
    // fit.
    char text[kTextCapacity];
    FormatReverbTime(3.4e38f, text);
    EXPECT_EQ(std::string(text, 4), "3399");  // 3.4e38f = 339999995...; the cut keeps the front
}

TEST(ReverbTexts, IndexSearches) {
    // 500 Hz is nearest to an entry below 34, the lowest this parameter allows, so the clamp
    // decides; 20000 Hz is likewise pulled down to 52.
    EXPECT_EQ(FrequencyToLpfIndex(500.0f), 34.0f);
    EXPECT_EQ(FrequencyToHpfIndex(20000.0f), 52.0f);
    EXPECT_EQ(FrequencyToLowFreqIndex(5.0f), 1.0f);
    // 1050 Hz: 1050/1100 = 0.9545 > 1000/1050 = 0.9524, so 1100 (index 35).
    EXPECT_EQ(FrequencyToHpfIndex(1050.0f), 35.0f);
    // sqrt(1000 * 1100) = 1048.8: below it 1000 (index 34).
    EXPECT_EQ(FrequencyToHpfIndex(1048.0f), 34.0f);
    EXPECT_EQ(MsToInitialDelayIndex(200.0f), 127.0f);
    // 17 * 0.1f may round to either side of 1.7f; the ratio test still picks entry 1.
    EXPECT_EQ(MsToInitialDelayIndex(1.7f), 1.0f);
    // Zero lies below the first entry, so the search stops at once and no ratio is formed.
    EXPECT_EQ(MsToInitialDelayIndex(0.0f), 0.0f);
    EXPECT_EQ(HpfIndexToFrequency(-1), 20.0f);
    // Past the end the lookup stays at the parameter's own last index, 52, not at the end of the
    // table.
    EXPECT_EQ(HpfIndexToFrequency(60), 8000.0f);
    EXPECT_EQ(LpfIndexToFrequency(33), 1000.0f);
    EXPECT_EQ(LowFreqIndexToFrequency(0), 22.0f);
    EXPECT_EQ(LowFreqIndexToFrequency(60), 18000.0f);
    // 200 is an index here, held to 127; that this entry is also 200 ms is a coincidence of the
    // numbers.
    EXPECT_FLOAT_EQ(InitialDelayIndexToMs(200), 200.0f);
}

}  // namespace
}  // namespace xhreverb
