/*
 * Calculates the coefficient and address registers of a hall, room or plate reverb from the
 * parameters in tableA_ and the tables of its type. OnParameterSet leads to CalcRegisters, which
 * recalculates the whole group of registers that a parameter affects. The constructor sets the
 * sample rate first, because delays and filters depend on it, and then loads the type's registers.
 * Initialise adds the groups the constructor leaves out: diffusion, high-pass, low-pass and mix.
 * The register numbers match those that CEmuSReverb::Process reads.
 */
#include "xhreverb/fx_sreverb.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "xhreverb/coef_functions.h"
#include "xhreverb/logical_regs.h"
#include "xhreverb/type_tables.h"

namespace xhreverb {

namespace {

constexpr std::array<uint16_t, 128> MakeInitialDelayTable() {
    // Nearest integer to 1 + n * 1999 / 127; the fraction is never one half.
    std::array<uint16_t, 128> t{};
    for (int n = 0; n < 128; ++n) {
        // Numerator and divisor are doubled so that adding 127 rounds by half a divisor. For n = 1
        // this is 4379 / 254 = 17, the exact value being 16.74.
        t[n] = static_cast<uint16_t>((2 * (127 + 1999 * n) + 127) / 254);
    }
    return t;
}
constexpr std::array<uint16_t, 128> kInitialDelayArray = MakeInitialDelayTable();

// Gain index of the low shelf: Low Ratio + 54, at most this per type.
constexpr int kLowShelfOffset = 54;
// Low Ratio 10 lands on index 64, unity. The caps allow a boost of 2 dB for hall, reached at Low
// Ratio 12, and 1 dB for the other types.
constexpr int kLowShelfMaxHall = 66;
constexpr int kLowShelfMaxOthers = 65;
// A loop's gain at 0 Hz (feedback times shelf boost) stays below this.
constexpr float kLoopGainCeiling = 0.999f;

}  // namespace

// A built-in array cannot be initialised from a std::array, so the macro spells out the elements,
// four at a time.
const uint16_t kInitialDelayTable[128] = {
#define XH_ROW(n) kInitialDelayArray[n], kInitialDelayArray[n + 1], kInitialDelayArray[n + 2], kInitialDelayArray[n + 3]
    XH_ROW(0),  XH_ROW(4),  XH_ROW(8),   XH_ROW(12),  XH_ROW(16),  XH_ROW(20),  XH_ROW(24),  XH_ROW(28),
    XH_ROW(32), XH_ROW(36), XH_ROW(40),  XH_ROW(44),  XH_ROW(48),  XH_ROW(52),  XH_ROW(56),  XH_ROW(60),
    XH_ROW(64), XH_ROW(68), XH_ROW(72),  XH_ROW(76),  XH_ROW(80),  XH_ROW(84),  XH_ROW(88),  XH_ROW(92),
    XH_ROW(96), XH_ROW(100), XH_ROW(104), XH_ROW(108), XH_ROW(112), XH_ROW(116), XH_ROW(120), XH_ROW(124),
#undef XH_ROW
};

// Positions in kFrequencyTable, indexed by High Ratio. Plate uses the second row, hall and room
// the first; entry 1 is 1000 Hz in the first row and 4000 Hz in the second.
const uint8_t kHighRatioFrequency[2][11] = {
    {0, 34, 37, 39, 41, 43, 44, 45, 46, 54, 60},
    {0, 46, 50, 53, 56, 57, 58, 59, 59, 60, 60},
};

// An unknown type becomes hall, so type_ can index kReverbTypeTables without further checks.
CFxSReverb::CFxSReverb(CLogicalRegs* regs, int16_t type)
    : CFxBase(regs), type_(type >= 0 && type <= 2 ? type : int16_t{kReverbHall}) {
    SetSampleRate(44100);
    LoadTypeRegisters();
}

void CFxSReverb::Initialise() {
    SetWriteMode(1);
    if (mode_ <= 5) {
        RecalcFiltersAndMix();
    }
    SetWriteMode(0);
}

// Only the index arrives here and the calculations read tableA_, so the new value must already be
// stored there.
void CFxSReverb::OnParameterSet(uint8_t index) {
    if (mode_ <= 5) {
        CalcRegisters(index);
    }
}

void CFxSReverb::OnParameterBSet(uint8_t) {
    if (mode_ <= 5) {
        NoOperation();
    }
}

void CFxSReverb::DescribeInitialRegisters(CalcRegisterTable& out) {
    out.count = kInitialRegisterCount;
    out.pairs = kReverbTypeTables[kReverbHall].initial;
}

void CFxSReverb::GetParameterTableA(CalcWordTable& out) {
    static const uint16_t kWords[kTableASize] = {163, 163, 163, 163, 163, 163, 163, 163,
                                                 163, 163, 163, 163, 163, 163, 163, 163};
    out.count = kTableASize;
    out.words = kWords;
}

void CFxSReverb::GetParameterTableB(CalcWordTable& out) {
    static const uint16_t kWords[kTableBSize] = {163, 163, 163, 163, 163, 163, 163, 163, 163, 163, 163,
                                                 163, 163, 163, 163, 163, 163, 163, 163, 163, 163, 163,
                                                 163, 163, 163, 163, 163, 163, 163, 163, 163, 163};
    out.count = kTableBSize;
    out.words = kWords;
}

// This limit is wider than some tables, so the calculations cap their row indices again through
// Value.
uint16_t CFxSReverb::GetMaxA(uint8_t index) { return index < kTableASize ? 127 : 0; }

uint16_t CFxSReverb::GetMaxB(uint8_t index) {
    if (index >= kTableBSize) {
        return 0;
    }
    switch (index) {
    case 2: case 18: return 10000;
    case 5: case 8: case 11: case 14: case 21: case 24: case 27: case 30: return 30000;
    default: return 2000;
    }
}

uint8_t CFxSReverb::QueryMode() { return mode_ <= 5 ? mode_ : 0; }

// Converts the region lengths from milliseconds to frames: at 48000 Hz, r100_ is 4800 and r650_ is
// 31200. They are updated before the base class gets the rate, so the two never disagree during
// that call.
int32_t CFxSReverb::SetSampleRate(uint32_t rate) {
    rate_ = rate;
    const float x = static_cast<float>(static_cast<double>(rate) * 0.001);
    r100_ = static_cast<uint32_t>(x * 100.0f);
    r300_ = static_cast<uint32_t>(x * 300.0f);
    r350_ = static_cast<uint32_t>(x * 350.0f);
    r500_ = static_cast<uint32_t>(x * 500.0f);
    r650_ = static_cast<uint32_t>(x * 650.0f);
    r700_ = static_cast<uint32_t>(x * 700.0f);
    return CFxBase::SetSampleRate(rate);
}

uint32_t CFxSReverb::Region(int ms) const {
    switch (ms) {
    case 100: return r100_;
    case 300: return r300_;
    case 350: return r350_;
    case 500: return r500_;
    case 650: return r650_;
    case 700: return r700_;
    default: return 0;
    }
}

void CFxSReverb::RecalcFiltersAndMix() {
    CalcRegisters(kParamDiffusion);
    CalcRegisters(kParamHpf);
    CalcRegisters(kParamLpf);
    CalcRegisters(kParamMix);
}

void CFxSReverb::LoadTypeRegisters() {
    const int16_t* pairs = kReverbTypeTables[type_].initial;
    for (int i = 0; i < kInitialRegisterCount; ++i) {
        const uint16_t reg = static_cast<uint16_t>(pairs[2 * i]);
        const int16_t value = pairs[2 * i + 1];
        const float f = Q15(value);
        WriteCoefficients(1, &value, &f, &reg);
    }
    // These follow the table load so that a calculated value wins where both write the same
    // register.
    CalcRegisters(kParamReverbTime);
    CalcRegisters(kParamInitialDelay);
    CalcRegisters(kParamHighRatio);
    CalcRegisters(kParamLowRatio);
}

uint16_t CFxSReverb::Value(int index, uint16_t max) const { return std::min(tableA_[index], max); }

// The fixed-point word is sent as zero and only the float carries the value; CEmuSReverb reads
// just the float.
void CFxSReverb::WriteCoefficient(uint16_t index, float value) {
    const int16_t s = 0;
    WriteCoefficients(1, &s, &value, &index);
}

void CFxSReverb::CalcRegisters(uint8_t index) {
    switch (index) {
    case kParamReverbTime:
        CalcReverbTimeRegisters();
        // The loop feedback bounds the low shelf's boost.
        CalcLowShelf();
        break;
    // These three share one calculation because the tap addresses build on one another; Decay also
    // supplies the early tap gains.
    case kParamInitialDelay:
    case kParamDecay:
    case kParamRoomSize: CalcAddresses(); break;
    case kParamDiffusion: CalcDiffusion(); break;
    case kParamHpf:
    case kParamLpf:
    case kParamHighRatio: CalcSection(index); break;
    case kParamLowRatio:
    case kParamLowFreq: CalcLowShelf(); break;
    case kParamMix: CalcMix(); break;
    default: break;
    }
}

// Writes the tap gains, the early diffusers and the loop cross coefficients from one row of timeQ
// and one of timeS. The row is capped so that both lookups stay inside their tables.
void CFxSReverb::CalcReverbTimeRegisters() {
    const ReverbTypeTables& t = kReverbTypeTables[type_];
    const uint16_t row = Value(kParamReverbTime, kMaxReverbTimeIndex);
    const int16_t* q = t.timeQ + row * t.qWidth;
    const int16_t* s = t.timeS + row * kTimeSWidth;
    const bool hall = type_ == kReverbHall;

    auto writeBlock = [this](uint16_t first, const int16_t* words, int count) {
        int16_t shorts[14];
        float floats[14];
        uint16_t indices[14];
        for (int i = 0; i < count; ++i) {
            shorts[i] = words[i];
            floats[i] = Q15(words[i]);
            indices[i] = static_cast<uint16_t>(first + i);
        }
        WriteCoefficients(static_cast<uint16_t>(count), shorts, floats, indices);
    };
    int16_t block[14];
    std::copy(q, q + 13, block);
    // The last gain of each block belongs to the fourteenth tap, which only hall uses. For the
    // other types it is zero, matching the zero address that CalcAddresses gives that tap.
    block[13] = hall ? q[26] : 0;
    writeBlock(134, block, 14);
    std::copy(q + 13, q + 26, block);
    block[13] = hall ? q[27] : 0;
    writeBlock(149, block, 14);

    const int16_t early[2][4] = {{s[0], 16384, 13107, s[1]}, {s[10], 16384, 13107, s[11]}};
    writeBlock(72, early[0], 4);
    writeBlock(76, early[1], 4);
    writeBlock(148, &s[20], 1);
    writeBlock(163, &s[21], 1);

    // Pairs of timeS columns, each giving four registers from 88 + 4 * k. The second column of a
    // pair ends up in the fourth register, so s[3] and s[13] become the loop feedbacks in
    // registers 91 and 107, the ones CalcLowShelf checks.
    static const uint8_t kCross[8][2] = {{2, 3}, {4, 5}, {6, 7}, {8, 9}, {12, 13}, {14, 15}, {16, 17}, {18, 19}};
    for (int k = 0; k < 8; ++k) {
        float values[4];
        CalcCrossCoefficients(s[kCross[k][0]], s[kCross[k][1]], values);
        const int16_t shorts[4] = {0, 0, 0, 0};
        uint16_t indices[4];
        for (int i = 0; i < 4; ++i) {
            indices[i] = static_cast<uint16_t>(88 + 4 * k + i);
        }
        WriteCoefficients(4, shorts, values, indices);
    }
}

// Lays the delay lines out one after another in the ring memory. The ring's base drops by one per
// frame, so a word written at address a is found at a + d after d frames; a read address is
// therefore the write address plus the delay. Each delay has to stay within its region, or the
// read would run into the next line.
void CFxSReverb::CalcAddresses() {
    const ReverbTypeTables& t = kReverbTypeTables[type_];
    const uint16_t size = Value(kParamRoomSize, kMaxRoomSizeIndex);
    const uint16_t* T = t.stageDelays + size * kStageCount;
    const uint16_t* E1 = t.tapsLeft + size * t.tapWidth;
    const uint16_t* E2 = t.tapsRight + size * t.tapWidth;
    const int16_t* D = t.decay + Value(kParamDecay, kMaxDecayIndex) * kDecayWidth;
    const uint16_t p = kInitialDelayTable[Value(kParamInitialDelay, 127)];
    const uint32_t rate = rate_;
    const DelayScale scale = DelayScaleForRate(rate);
    auto SD = [scale](uint16_t v) { return ScaleDelay(scale, v); };
    auto writePair = [this](uint16_t w, uint32_t a, uint16_t r, uint32_t b) {
        const int32_t values[2] = {static_cast<int32_t>(a), static_cast<int32_t>(b)};
        const uint16_t indices[2] = {w, r};
        WriteAddressRegisters(2, values, indices);
    };

    // Stage k: write register, read register, region start.
    const uint32_t R = r100_, S = r300_;
    // Ten regions of 100 ms and eight of 300 ms, placed without gaps. At 48000 Hz they end at
    // 163200, where the left early taps begin.
    const struct {
        uint16_t write, read;
        uint32_t start;
    } stages[kStageCount] = {
        {0, 1, 0},                {2, 3, R},               {4, 5, 2 * R},           {12, 13, 3 * R},
        {16, 17, 4 * R},          {20, 21, 5 * R},         {22, 23, 5 * R + S},     {24, 25, 5 * R + 2 * S},
        {26, 27, 5 * R + 3 * S},  {6, 7, 5 * R + 4 * S},   {8, 9, 6 * R + 4 * S},   {10, 11, 7 * R + 4 * S},
        {14, 15, 8 * R + 4 * S},  {18, 19, 9 * R + 4 * S}, {28, 29, 10 * R + 4 * S}, {30, 31, 10 * R + 5 * S},
        {32, 33, 10 * R + 6 * S}, {34, 35, 10 * R + 7 * S},
    };
    for (int k = 0; k < kStageCount; ++k) {
        writePair(stages[k].write, stages[k].start, stages[k].read, stages[k].start + SD(T[k]));
    }

    int16_t shorts[4];
    float gains[4];
    uint16_t indices[4];
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < 4; ++i) {
            // Columns 0 and 5 are skipped here: they hold the signed offsets for the first early
            // tap of each side.
            shorts[i] = D[side * 5 + 1 + i];
            gains[i] = Q15(shorts[i]);
            indices[i] = static_cast<uint16_t>((side == 0 ? 124 : 129) + i);
        }
        WriteCoefficients(4, shorts, gains, indices);
    }

    const uint32_t pre = ScaleInitialDelayForSampleRate(rate, p);
    auto firstTap = [](uint16_t tap, int16_t offset) -> uint16_t {
        const int16_t z = static_cast<int16_t>(static_cast<int16_t>(tap) + offset);
        // An offset larger than the tap would give a negative delay, so it stops at zero: 300 with
        // offset -500 gives 0.
        return z < 0 ? 0 : static_cast<uint16_t>(z);
    };
    // Four early taps from base b: the first after the initial delay, then by type.
    auto earlyTaps = [&](uint32_t b, const uint16_t* E, int16_t offset, uint16_t firstReg) {
        uint32_t a[5];
        a[0] = b;
        a[1] = b + pre + SD(firstTap(E[0], offset));
        a[2] = a[1] + SD(E[1]);
        switch (type_) {
        case kReverbHall: {
            a[3] = a[2] + SD(E[2]);
            const uint32_t back = a[1] - SD(E[3]);
            // This tap lies before the first one. The floor of b + 1 keeps it at least one frame
            // behind the write at b.
            a[4] = back > b ? back : b + 1;
            break;
        }
        case kReverbRoom:
            a[3] = a[2] + SD(E[2]);
            a[4] = a[3] + SD(E[3]);
            break;
        default:
            // These two taps count from the base, so the initial delay does not move them.
            a[3] = b + SD(E[2]);
            a[4] = b + SD(E[3]);
            break;
        }
        int32_t values[5];
        uint16_t regs[5];
        for (int i = 0; i < 5; ++i) {
            values[i] = static_cast<int32_t>(a[i]);
            regs[i] = static_cast<uint16_t>(firstReg + i);
        }
        WriteAddressRegisters(5, values, regs);
    };
    const uint32_t E = 10 * R + 8 * S;
    earlyTaps(E, E1, D[0], 36);
    // The region starts depend on the type because the right taps begin after the left region,
    // which is 300 ms long for plate and 650 ms otherwise.
    const uint32_t F = E + (type_ == kReverbPlate ? r300_ : r650_);
    earlyTaps(F, E2, D[5], 41);

    const uint32_t G = F + (type_ == kReverbHall ? r700_ : type_ == kReverbRoom ? r650_ : r350_);
    const uint32_t H = G + r500_;
    auto tapGroup = [&](uint32_t base, const uint16_t* Etaps, uint16_t firstReg) {
        int32_t values[14];
        uint16_t regs[14];
        values[0] = static_cast<int32_t>(base);
        for (int i = 1; i < 14; ++i) {
            const bool used = type_ == kReverbHall || i < 13;
            // Entries 0 to 3 of the row are the early taps, so tap 1 reads entry 4. Entry 16 is
            // read for hall only.
            values[i] = used ? static_cast<int32_t>(base + SD(Etaps[3 + i])) : 0;
        }
        for (int i = 0; i < 14; ++i) {
            regs[i] = static_cast<uint16_t>(firstReg + i);
        }
        WriteAddressRegisters(14, values, regs);
    };
    tapGroup(G, E1, 46);
    tapGroup(H, E2, 60);
}

void CFxSReverb::CalcDiffusion() {
    const float x = static_cast<float>(Value(kParamDiffusion, kMaxDiffusion)) / 10.0f;
    // Each side blends its undiffused input (120, 122) with the diffused one (121, 123), and the
    // two weights add up to 1: a setting of 4 gives 0.6 and 0.4.
    const float values[4] = {1.0f - x, x, 1.0f - x, x};
    const int16_t shorts[4] = {0, 0, 0, 0};
    const uint16_t indices[4] = {120, 121, 122, 123};
    WriteCoefficients(4, shorts, values, indices);
}

// Designs one first-order section at unity gain and writes it to several places, so both channels
// get the same response. Each group of three register numbers is one section.
void CFxSReverb::CalcSection(uint8_t index) {
    int kind = kKindLowPass;
    int frequency = 0;
    const uint16_t* regs = nullptr;
    int sections = 0;
    static const uint16_t kHpf[] = {4, 5, 6, 10, 11, 12};
    static const uint16_t kLpf[] = {34, 35, 36, 43, 44, 45};
    static const uint16_t kHigh[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 37, 38, 39};
    switch (index) {
    case kParamHpf:
        kind = kKindHighPass;
        frequency = Value(kParamHpf, kMaxFrequencyIndex);
        regs = kHpf;
        sections = 2;
        break;
    case kParamLpf:
        frequency = Value(kParamLpf, kMaxFrequencyIndex);
        regs = kLpf;
        sections = 2;
        break;
    default:
        frequency = kHighRatioFrequency[type_ == kReverbPlate ? 1 : 0][Value(kParamHighRatio, kMaxHighRatioIndex)];
        regs = kHigh;
        sections = 6;
        break;
    }
    FilterSection section{};
    DesignSection(rate_, kSectionFirstOrder, 0, 0, kind, frequency, kGainIndexUnity, 0, section);
    for (int i = 0; i < sections; ++i) {
        WriteSection(*regs_, regs + 3 * i, kSectionFirstOrder, section);
    }
}

// Picks the strongest shelf boost that keeps both loops decaying. With a feedback of 0.8, index 66
// gives 1.259 * 0.8 = 1.007, which is too much; index 65 gives 0.898 and is used. Lowering stops
// at unity, and cuts are left alone. The result depends on the reverb time row as well as on Low
// Ratio.
void CFxSReverb::CalcLowShelf() {
    const int max = type_ == kReverbHall ? kLowShelfMaxHall : kLowShelfMaxOthers;
    int gainIndex = std::min(static_cast<int>(tableA_[kParamLowRatio]) + kLowShelfOffset, max);
    // Loss per pass of the two loops: twice their feedback coefficients.
    const ReverbTypeTables& t = kReverbTypeTables[type_];
    const int16_t* s = t.timeS + Value(kParamReverbTime, kMaxReverbTimeIndex) * kTimeSWidth;
    // The larger of the two loop feedbacks decides, by magnitude. The factor 2 is the doubling
    // that Process applies to this product. Widening to int first lets abs handle -32768.
    const float feedback = 2.0f * Q15(std::max(std::abs(static_cast<int>(s[3])), std::abs(static_cast<int>(s[13]))));
    while (gainIndex > kGainIndexUnity && GainTableEntry(gainIndex) * feedback >= kLoopGainCeiling) {
        --gainIndex;
    }
    lowShelfGainIndex_ = gainIndex;
    FilterSection section{};
    DesignSection(rate_, kSectionFirstOrder, 0, 0, kKindLowShelf, Value(kParamLowFreq, kMaxFrequencyIndex), gainIndex,
                  0, section);
    // Sections 7 and 13 filter the inputs, 31 and 40 sit inside the loops. The loop sections act
    // again on every pass, which is why their boost has to be bounded.
    static const uint16_t kRegs[] = {7, 8, 9, 13, 14, 15, 31, 32, 33, 40, 41, 42};
    for (int i = 0; i < 4; ++i) {
        WriteSection(*regs_, kRegs + 3 * i, kSectionFirstOrder, section);
    }
}

// Reads one curve from opposite ends: a mix of 32 takes entry 96 for dry and 32 for wet. Shift 2
// stores a quarter of the gain, and the factor 4.0 at the outputs of CEmuSReverb::Process restores
// it. A mix above 128 would wrap the dry index, which CalcGainRegister then limits to the last
// entry.
void CFxSReverb::CalcMix() {
    const uint16_t mix = tableA_[kParamMix];
    const int16_t dry = CalcGainRegister(kMixCurve, 128u - mix, kGainIndexUnity, 2);
    const int16_t wet = CalcGainRegister(kMixCurve, mix, kGainIndexUnity, 2);
    const int16_t shorts[4] = {dry, wet, dry, wet};
    const float values[4] = {Q15(dry), Q15(wet), Q15(dry), Q15(wet)};
    const uint16_t indices[4] = {180, 181, 182, 183};
    WriteCoefficients(4, shorts, values, indices);
}

}  // namespace xhreverb
