#include "xhreverb/emu_sreverb.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <iterator>

#include "xhreverb/dither.h"

namespace xhreverb {

void CEmuSReverb::FreeMemory::operator()(double* p) const { std::free(p); }

// A block this large comes to calloc straight from the system, already zero: it is not filled.
CEmuSReverb::CEmuSReverb() : memory_(static_cast<double*>(std::calloc(kMemoryWords, sizeof(double)))) {
    if (!memory_) throw std::bad_alloc();
    BindRegisters(coefficients_, kCoefficientCount, shorts_, kShortCount, addresses_, kAddressCount);
}

CEmuSReverb::~CEmuSReverb() = default;

void CEmuSReverb::Reset() {
    std::fill(std::begin(state_), std::end(state_), 0.0);
    if (!memoryUsed_) return;
    std::fill(memory_.get(), memory_.get() + kMemoryWords, 0.0);
    memoryUsed_ = false;
}

void CEmuSReverb::SetWriteMode(uint32_t) {}

bool CEmuSReverb::IsFloatRegister(uint16_t) const { return true; }

void CEmuSReverb::WriteAddressRegisters(uint16_t count, const int32_t* values, const uint16_t* indices) {
    if (indices == nullptr || values == nullptr) {
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        if (indices[i] < kAddressCount) {
            addresses_[indices[i]] = values[i];
        }
    }
}

void CEmuSReverb::WriteCoefficients(uint16_t count, const int16_t*, const float* floatValues,
                                    const uint16_t* indices) {
    if (indices == nullptr || floatValues == nullptr) {
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        if (indices[i] < kCoefficientCount) {
            coefficients_[indices[i]] = static_cast<double>(floatValues[i]);
        }
    }
}

uint32_t CEmuSReverb::GetMemoryWords() const { return kMemoryWords; }

double CEmuSReverb::GetCoefficient(uint16_t index) const {
    return coefficients_[index < kCoefficientCount ? index : 0];
}

int32_t CEmuSReverb::GetAddress(uint16_t index) const { return addresses_[index < kAddressCount ? index : 0]; }

double CEmuSReverb::GetStateWord(uint16_t index) const { return state_[index < kStateWords ? index : 0]; }

void CEmuSReverb::Process(const double* in, double* out, int32_t frames) {
    if (frames <= 0 || in == nullptr || out == nullptr) {
        return;
    }
    memoryUsed_ = true;
    DitherSource dither = DitherSource::Reserve(static_cast<uint32_t>(frames));

    // Local copies: stores into the ring then cannot alias the registers.
    double C[kCoefficientCount];
    std::copy(std::begin(coefficients_), std::end(coefficients_), C);
    uint32_t A[kAddressCount];
    for (uint16_t k = 0; k < kAddressCount; ++k) {
        A[k] = static_cast<uint32_t>(addresses_[k]);
    }
    double* const mem = memory_.get();
    uint32_t b = base_;
    auto M = [&](int k) -> double& { return mem[(b + A[k]) & kMemoryMask]; };
    // Both helpers are forced inline: left as calls, they cost the frame loop about 7 %.
    // A second-order section with its coefficients at k and its two previous values.
    auto section = [&](int k, double x, double w1, double w2) __attribute__((always_inline)) {
        return (C[k] * x + C[k + 1] * w1) + C[k + 2] * w2;
    };
    // A loop's three diffusers in a row on the words at m, m + 2, m + 4 and m + 6, with the
    // coefficients from c on: writes m + 3, m + 1 and m + 5 and returns the last output.
    auto diffuse = [&](int m, int c) __attribute__((always_inline)) {
        const double r0 = M(m), r1 = M(m + 2), r2 = M(m + 4), r3 = M(m + 6);
        M(m + 3) = 2.0 * (r2 * C[c + 7] + r1 * C[c + 5]);
        const double p1 = 2.0 * (r2 * C[c + 6] + r1 * C[c + 4]);
        M(m + 1) = 2.0 * (r0 * C[c + 1] + p1 * C[c + 3]);
        const double p2 = 2.0 * (p1 * C[c + 2] + r0 * C[c]);
        M(m + 5) = 2.0 * (p2 * C[c + 9] + r3 * C[c + 11]);
        return 2.0 * (r3 * C[c + 10] + p2 * C[c + 8]);
    };

    double W0 = state_[0], W1 = state_[1], W2 = state_[2], W3 = state_[3], W4 = state_[4], W5 = state_[5];
    double W6 = state_[6], W7 = state_[7], W8 = state_[8], W9 = state_[9], W10 = state_[10], W11 = state_[11];
    double W12 = state_[12], W13 = state_[13], W14 = state_[14], W15 = state_[15], W16 = state_[16];
    double W17 = state_[17], W18 = state_[18], W19 = state_[19], W20 = state_[20], W21 = state_[21];
    double W22 = state_[22], W23 = state_[23];

    for (int32_t frame = 0; frame < frames; ++frame) {
        const double inL = in[2 * frame];
        const double inR = in[2 * frame + 1];

        // Left input.
        double nL, nR;
        dither.Next(nL, nR);
        const double xL = (inL + nL) * C[0];
        const double hL = section(4, xL, W0, W1);
        const double fL = section(7, hL, W1, W2);

        // Left diffusion.
        const double r1 = M(1), r2 = M(5), r3 = M(3);
        M(0) = 2.0 * (r1 * C[49] + fL * C[47]);
        M(2) = 2.0 * (2.0 * (r1 * C[48] + fL * C[54]) * C[51] + r3 * C[53]);
        const double dL = 2.0 * (2.0 * (r1 * C[48] + fL * C[46]) * C[50] + r3 * C[52]);
        M(4) = 2.0 * (dL * C[56] + r2 * C[58]);
        M(36) = 2.0 * (r2 * C[57] + dL * C[55]) * C[121] + fL * C[120];

        // Right input.
        const double xR = (inR + nR) * C[1];
        const double hR = section(10, xR, W3, W4);
        const double fR = section(13, hR, W4, W5);

        // Right diffusion.
        const double r4 = M(7), r5 = M(9), r6 = M(11);
        M(6) = 2.0 * (fR * C[60] + r4 * C[62]);
        M(8) = 2.0 * (2.0 * (r4 * C[61] + fR * C[67]) * C[64] + r5 * C[66]);
        const double dR = 2.0 * (2.0 * (r4 * C[61] + fR * C[59]) * C[63] + r5 * C[65]);
        M(10) = 2.0 * (dR * C[69] + r6 * C[71]);
        M(41) = 2.0 * (dR * C[68] + r6 * C[70]) * C[123] + fR * C[122];

        // Early taps, left.
        const double r7 = M(40), r8 = M(39), r9 = M(38), r10 = M(37), r11 = M(13);
        const double eL1 = r8 * C[126] + r7 * C[127];
        const double eL = (r9 * C[125] + r10 * C[124]) + eL1 * C[128];
        M(12) = 2.0 * (eL * C[73] + r11 * C[75]);

        // Early taps, right.
        const double r12 = M(44), r13 = M(45), r14 = M(43), r15 = M(42), r16 = M(15);
        const double eR1 = r12 * C[131] + r13 * C[132];
        const double eR = (r14 * C[130] + r15 * C[129]) + eR1 * C[133];
        M(14) = 2.0 * (eR * C[77] + r16 * C[79]);

        // Left tap sum.
        const double r17 = M(47), r18 = M(49), r19 = M(48), r20 = M(52), r21 = M(50), r22 = M(51);
        const double r23 = M(59), r24 = M(17);
        const double mL = (((r18 * C[137] + r21 * C[138]) + r22 * C[139]) + r20 * C[140]) + r23 * C[147];
        M(16) = 2.0 * (mL * C[81] + r24 * C[83]);
        const double uL = section(22, r20, W10, W11);
        const double gL = 2.0 * (eL * C[72] + r11 * C[74]);
        const double kL = section(16, gL, W6, W7);
        M(46) = uL * C[148] + kL;

        // Right tap sum.
        const double r25 = M(70), r26 = M(64), r27 = M(69), r28 = M(71), r29 = M(72), r30 = M(68);
        const double r31 = M(67), r32 = M(61), r33 = M(62), r34 = M(66), r35 = M(63), r36 = M(65);
        const double r37 = M(73), r38 = M(19);
        const double mR = (((r26 * C[153] + r35 * C[152]) + r36 * C[154]) + r34 * C[155]) + r37 * C[162];
        M(18) = 2.0 * (mR * C[85] + r38 * C[87]);
        const double uR = section(25, r34, W12, W13);
        const double gR = 2.0 * (eR * C[76] + r16 * C[78]);
        const double kR = section(16, gR, W8, W9);
        M(60) = uR * C[163] + kR;

        // Left loop.
        const double r39 = M(55), r40 = M(56), r41 = M(57), r42 = M(58), r43 = M(53), r44 = M(54);
        const double p3 = diffuse(21, 92);
        const double q1 = section(28, p3, W14, W15);
        const double q2 = section(31, q1, W15, W16);
        double sL;
        {
            const double a = ((r25 * C[159] + r27 * C[158]) + r28 * C[160]) + r29 * C[161];
            const double bb = (kL * C[134] + r17 * C[135]) + r19 * C[136];
            const double c = 2.0 * (mL * C[80] + r24 * C[82]);
            const double e = r30 * C[157] + r31 * C[156];
            sL = (a * C[171] + (bb * C[164] + c * C[165])) + e * C[170];
        }
        M(20) = 2.0 * (q2 * C[91] + sL * C[89]);

        // Right loop.
        const double p6 = diffuse(29, 108);
        const double q3 = section(37, p6, W17, W18);
        const double q4 = section(40, q3, W18, W19);
        double sR;
        {
            const double a = ((r39 * C[143] + r40 * C[144]) + r41 * C[145]) + r42 * C[146];
            const double bb = (kR * C[149] + r32 * C[150]) + r33 * C[151];
            const double c = 2.0 * (mR * C[84] + r38 * C[86]);
            const double e = r43 * C[141] + r44 * C[142];
            sR = (a * C[167] + (bb * C[168] + c * C[169])) + e * C[166];
        }
        M(28) = 2.0 * (q4 * C[107] + sR * C[105]);

        // Outputs.
        const double wL = 2.0 * (2.0 * (q2 * C[90] + sL * C[88]) * C[173] + eL1 * C[172]);
        const double vL = section(34, wL, W20, W21);
        const double outL = ((vL * C[176] + wL * C[177]) * C[181] + xL * C[180]) * 4.0 * C[2];
        const double wR = 2.0 * (2.0 * (q4 * C[106] + sR * C[104]) * C[175] + eR1 * C[174]);
        const double vR = section(43, wR, W22, W23);
        const double outR = ((vR * C[178] + wR * C[179]) * C[183] + xR * C[182]) * 4.0 * C[3];

        // End of frame.
        W0 = xL, W1 = hL, W2 = fL, W3 = xR, W4 = hR, W5 = fR, W6 = gL, W7 = kL, W8 = gR, W9 = kR;
        W10 = r20, W11 = uL, W12 = r34, W13 = uR, W14 = p3, W15 = q1, W16 = q2, W17 = p6, W18 = q3;
        W19 = q4, W20 = wL, W21 = vL, W22 = wR, W23 = vR;
        out[2 * frame] = outL;
        out[2 * frame + 1] = outR;
        b = (b - 1) & kMemoryMask;
    }

    state_[0] = W0, state_[1] = W1, state_[2] = W2, state_[3] = W3, state_[4] = W4, state_[5] = W5;
    state_[6] = W6, state_[7] = W7, state_[8] = W8, state_[9] = W9, state_[10] = W10, state_[11] = W11;
    state_[12] = W12, state_[13] = W13, state_[14] = W14, state_[15] = W15, state_[16] = W16;
    state_[17] = W17, state_[18] = W18, state_[19] = W19, state_[20] = W20, state_[21] = W21;
    state_[22] = W22, state_[23] = W23;
    base_ = b;

    // A non-finite value stays in the recursive state words (and the memory behind them)
    // for good: the block that produced it clears them, so the next is clean.
    double probe = 0.0;
    for (uint16_t k = 0; k < kProgramStateWords; ++k) probe += state_[k] * 0.0;
    if (probe != 0.0) ClearAfterNonFinite(in, frames, (b + uint32_t(frames)) & kMemoryMask);  // NaN != 0 too
}

namespace {
// The address registers the program writes through.
constexpr uint16_t kWriteRegisters[] = {0, 2, 4, 36, 6, 8, 10, 41, 12, 14, 16, 46, 18, 60, 24, 22, 26, 20, 32, 30, 34, 28};
}  // namespace

// A non-finite input sample makes the recursive state words (hL, hR) non-finite in its own
// frame, so before this block the memory was as finite as the state, and only words this block
// wrote can hold it. Clearing just those keeps the older tail and stays cheap when a host sends
// non-finite samples block after block (clearing the 32 MiB memory takes milliseconds).
// Processed in place, `in` holds the output by now; a non-finite output then counts as input,
// which at worst leaves an overflow's older words to the next detection.
void CEmuSReverb::ClearAfterNonFinite(const double* in, int32_t frames, uint32_t firstBase) {
    double inputProbe = 0.0;
    for (int32_t i = 0; i < 2 * frames; ++i) inputProbe += in[i] * 0.0;
    constexpr uint64_t kWrites = std::size(kWriteRegisters);
    if (inputProbe == 0.0 || uint64_t(frames) * kWrites >= kMemoryWords) {
        Reset();
        return;
    }
    std::fill(std::begin(state_), std::end(state_), 0.0);
    double* const mem = memory_.get();
    for (const uint16_t w : kWriteRegisters) {
        const uint32_t a = static_cast<uint32_t>(addresses_[w]);
        for (int32_t f = 0; f < frames; ++f) mem[(firstBase - uint32_t(f) + a) & kMemoryMask] = 0.0;
    }
}

}  // namespace xhreverb
