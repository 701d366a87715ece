// The register machine's per-frame program against a second, plain implementation of the same
// 71 steps, kept deliberately literal (one memory access helper, every sum in its stated
// grouping), driven with random registers over several address layouts and compared sample
// by sample and state word by state word.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "xhreverb/dither.h"
#include "xhreverb/emu_sreverb.h"
#include "xhreverb/fx_sreverb.h"

namespace xhreverb {
namespace {

// C and A have to be filled with CopyRegisters before Run. Memory, state words, window position
// and dither counters start at zero, so the results match a machine only if that one is fresh too
// and the shared dither counters were reset before its first block.
class ReferenceProgram {
public:
    double C[184] = {};
    int32_t A[74] = {};
    double W[24] = {};

    ReferenceProgram() : mem_(size_t(1) << 22, 0.0) {}

    // Runs the frames of an interleaved block.
    void Run(const double* in, double* out, int32_t frames) {
        for (int32_t f = 0; f < frames; ++f) Frame(in[2 * f], in[2 * f + 1], out[2 * f], out[2 * f + 1]);
    }

private:
    // Unsigned addition and the mask make negative offsets wrap: base 0 with A = -5 is word
    // 0x3FFFFB. As the base drops by one per frame, a word written through offset 1000 is read
    // through offset 1037 exactly 37 frames later. The result is a reference, so registers with
    // equal offsets share one word.
    double& M(int k) { return mem_[(base_ + uint32_t(A[k])) & 0x3FFFFFu]; }

    // Both values of a frame; the counters move two steps.
    void Dither(double& nL, double& nR) {
        // The position wraps at 127 and the phase at 128. These have no common factor, so the pair
        // of counters repeats only after 127 * 128 = 16256 draws, or 8128 frames. Left draws
        // before right.
        nL = kDitherNoise[(kDitherIndex[p_] + q_) & 127u];
        const uint32_t p1 = p_ + 1 == 127 ? 0 : p_ + 1;
        const uint32_t q1 = q_ + 1 == 128 ? 0 : q_ + 1;
        nR = kDitherNoise[(kDitherIndex[p1] + q1) & 127u];
        p_ = p1 + 1 == 127 ? 0 : p1 + 1;
        q_ = q1 + 1 == 128 ? 0 : q1 + 1;
    }

    // Statement order is part of the program: a read sees this frame's value if a write to the
    // same word came earlier, and last frame's memory otherwise. The brackets matter as well,
    // since regrouping a floating-point sum can change its last bits and the comparison is exact.
    void Frame(double inL, double inR, double& outLeft, double& outRight) {
        // Left input (1-4).
        double nL, nR;
        Dither(nL, nR);
        const double xL = (inL + nL) * C[0];
        // First-order section b0 * x + b1 * x' + a1 * y'. W[1], the previous hL, serves twice: as
        // feedback here and as the delayed input of the section below.
        const double hL = (C[4] * xL + C[5] * W[0]) + C[6] * W[1];
        const double fL = (C[7] * hL + C[8] * W[1]) + C[9] * W[2];
        // Left diffusion (5-10).
        const double r1 = M(1), r2 = M(5), r3 = M(3);
        // r1, r2 and r3 are all fetched before this first write; when registers share a word,
        // fetching one later would return the value just stored.
        M(0) = 2 * (r1 * C[49] + fL * C[47]);
        // The inner sum looks like the one in dL but weights fL with C[54] instead of C[46], so
        // the two cannot be merged.
        M(2) = 2 * (2 * (r1 * C[48] + fL * C[54]) * C[51] + r3 * C[53]);
        const double dL = 2 * (2 * (r1 * C[48] + fL * C[46]) * C[50] + r3 * C[52]);
        M(4) = 2 * (dL * C[56] + r2 * C[58]);
        // Mixes the diffused signal with the plain one: C121 is the diffused share and C120 the
        // rest, 0.3 and 0.7 at diffusion 3.
        M(36) = 2 * (r2 * C[57] + dL * C[55]) * C[121] + fL * C[120];
        // Right input (11-13).
        const double xR = (inR + nR) * C[1];
        const double hR = (C[10] * xR + C[11] * W[3]) + C[12] * W[4];
        const double fR = (C[13] * hR + C[14] * W[4]) + C[15] * W[5];
        // Right diffusion (14-19).
        const double r4 = M(7), r5 = M(9), r6 = M(11);
        M(6) = 2 * (fR * C[60] + r4 * C[62]);
        M(8) = 2 * (2 * (r4 * C[61] + fR * C[67]) * C[64] + r5 * C[66]);
        const double dR = 2 * (2 * (r4 * C[61] + fR * C[59]) * C[63] + r5 * C[65]);
        M(10) = 2 * (dR * C[69] + r6 * C[71]);
        M(41) = 2 * (dR * C[68] + r6 * C[70]) * C[123] + fR * C[122];
        // Early taps, left (20-23).
        const double r7 = M(40), r8 = M(39), r9 = M(38), r10 = M(37), r11 = M(13);
        // Kept apart from eL because it is used twice: scaled by C[128] in the next sum, and
        // directly in the output through C[172].
        const double eL1 = r8 * C[126] + r7 * C[127];
        const double eL = (r9 * C[125] + r10 * C[124]) + eL1 * C[128];
        M(12) = 2 * (eL * C[73] + r11 * C[75]);
        // Early taps, right (24-27).
        const double r12 = M(44), r13 = M(45), r14 = M(43), r15 = M(42), r16 = M(15);
        const double eR1 = r12 * C[131] + r13 * C[132];
        const double eR = (r14 * C[130] + r15 * C[129]) + eR1 * C[133];
        M(14) = 2 * (eR * C[77] + r16 * C[79]);
        // Left tap sum (28-34).
        const double r17 = M(47), r18 = M(49), r19 = M(48), r20 = M(52), r21 = M(50), r22 = M(51),
                     r23 = M(59), r24 = M(17);
        const double mL = (((r18 * C[137] + r21 * C[138]) + r22 * C[139]) + r20 * C[140]) + r23 * C[147];
        M(16) = 2 * (mL * C[81] + r24 * C[83]);
        const double uL = (C[22] * r20 + C[23] * W[10]) + C[24] * W[11];
        const double gL = 2 * (eL * C[72] + r11 * C[74]);
        // Left and right share the coefficients C[16] to C[18] but keep separate histories, W[6]
        // and W[7] here, W[8] and W[9] for kR.
        const double kL = (C[16] * gL + C[17] * W[6]) + C[18] * W[7];
        M(46) = uL * C[148] + kL;
        // Right tap sum (35-41).
        const double r25 = M(70), r26 = M(64), r27 = M(69), r28 = M(71), r29 = M(72), r30 = M(68),
                     r31 = M(67), r32 = M(61), r33 = M(62), r34 = M(66), r35 = M(63), r36 = M(65),
                     r37 = M(73), r38 = M(19);
        const double mR = (((r26 * C[153] + r35 * C[152]) + r36 * C[154]) + r34 * C[155]) + r37 * C[162];
        M(18) = 2 * (mR * C[85] + r38 * C[87]);
        const double uR = (C[25] * r34 + C[26] * W[12]) + C[27] * W[13];
        const double gR = 2 * (eR * C[76] + r16 * C[78]);
        const double kR = (C[16] * gR + C[17] * W[8]) + C[18] * W[9];
        M(60) = uR * C[163] + kR;
        // Left loop (42-52).
        const double r39 = M(55), r40 = M(56), r41 = M(57), r42 = M(58), r43 = M(53), r44 = M(54),
                     r45 = M(21), r46 = M(23), r47 = M(25), r48 = M(27);
        M(24) = 2 * (r47 * C[99] + r46 * C[97]);
        // p1, p2 and p3 pass the signal through three delay stages in turn, each combining its
        // input with its own delayed word; two filter sections then follow.
        const double p1 = 2 * (r47 * C[98] + r46 * C[96]);
        M(22) = 2 * (r45 * C[93] + p1 * C[95]);
        const double p2 = 2 * (p1 * C[94] + r45 * C[92]);
        M(26) = 2 * (p2 * C[101] + r48 * C[103]);
        const double p3 = 2 * (r48 * C[102] + p2 * C[100]);
        const double q1 = (C[28] * p3 + C[29] * W[14]) + C[30] * W[15];
        const double q2 = (C[31] * q1 + C[32] * W[15]) + C[33] * W[16];
        // The left loop is fed from r25, r27, r28 and r29, read in the right tap step, while aR
        // uses r39 to r42 from the left. This is how the two sides couple.
        const double aL = ((r25 * C[159] + r27 * C[158]) + r28 * C[160]) + r29 * C[161];
        const double bL = (kL * C[134] + r17 * C[135]) + r19 * C[136];
        const double cL = 2 * (mL * C[80] + r24 * C[82]);
        const double eL2 = r30 * C[157] + r31 * C[156];
        const double sL = (aL * C[171] + (bL * C[164] + cL * C[165])) + eL2 * C[170];
        // Closes the loop: the filtered signal q2 goes back into the delay together with the new
        // input sL.
        M(20) = 2 * (q2 * C[91] + sL * C[89]);
        // Right loop (53-63).
        const double r49 = M(29), r50 = M(31), r51 = M(33), r52 = M(35);
        M(32) = 2 * (r51 * C[115] + r50 * C[113]);
        const double p4 = 2 * (r51 * C[114] + r50 * C[112]);
        M(30) = 2 * (p4 * C[111] + r49 * C[109]);
        const double p5 = 2 * (p4 * C[110] + r49 * C[108]);
        M(34) = 2 * (p5 * C[117] + r52 * C[119]);
        const double p6 = 2 * (p5 * C[116] + r52 * C[118]);
        const double q3 = (C[37] * p6 + C[38] * W[17]) + C[39] * W[18];
        const double q4 = (C[40] * q3 + C[41] * W[18]) + C[42] * W[19];
        const double aR = ((r39 * C[143] + r40 * C[144]) + r41 * C[145]) + r42 * C[146];
        const double bR = (kR * C[149] + r32 * C[150]) + r33 * C[151];
        const double cR = 2 * (mR * C[84] + r38 * C[86]);
        const double eR2 = r43 * C[141] + r44 * C[142];
        const double sR = (aR * C[167] + (bR * C[168] + cR * C[169])) + eR2 * C[166];
        M(28) = 2 * (q4 * C[107] + sR * C[105]);
        // Outputs (64-69).
        const double wL = 2 * (2 * (q2 * C[90] + sL * C[88]) * C[173] + eL1 * C[172]);
        const double vL = (C[34] * wL + C[35] * W[20]) + C[36] * W[21];
        // The factor 4 makes up for gain registers stored at a quarter: full scale is 32767 >> 2 =
        // 8191, and 4 * 8191 / 32768 is just under 1.
        const double outL = ((vL * C[176] + wL * C[177]) * C[181] + xL * C[180]) * 4 * C[2];
        const double wR = 2 * (2 * (q4 * C[106] + sR * C[104]) * C[175] + eR1 * C[174]);
        const double vR = (C[43] * wR + C[44] * W[22]) + C[45] * W[23];
        const double outR = ((vR * C[178] + wR * C[179]) * C[183] + xR * C[182]) * 4 * C[3];
        // End of frame (70-71).
        const double next[24] = {xL, hL, fL, xR, hR, fR, gL, kL, gR, kR, r20, uL,
                                 r34, uR, p3, q1, q2, p6, q3, q4, wL, vL, wR, vR};
        // Saved only now because the sections above need the previous frame's values. The order of
        // next fixes the meaning of each W slot and must match GetStateWord.
        for (int k = 0; k < 24; ++k) W[k] = next[k];
        outLeft = outL;
        outRight = outR;
        base_ = (base_ - 1) & 0x3FFFFFu;
    }

    std::vector<double> mem_;
    uint32_t base_ = 0;
    uint32_t p_ = 0, q_ = 0;
};

// A linear congruential generator whose low 8 bits are dropped, since they repeat after short
// periods. Coefficients lie from -0.5 to just under 0.5, so the program's doubled products stay
// within a gain of 1.
struct Random {
    uint32_t x;
    uint32_t Next() {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    }
    // A single-precision coefficient of the size the calculator writes.
    float Coefficient() { return float(int32_t(Next() % 32768) - 16384) / 32768.0f; }
};

// Takes a snapshot of what the machine really stored; registers written to the machine afterwards
// do not reach the reference.
void CopyRegisters(const CEmuSReverb& machine, ReferenceProgram& ref) {
    for (uint16_t k = 0; k < 184; ++k) ref.C[k] = machine.GetCoefficient(k);
    for (uint16_t k = 0; k < 74; ++k) ref.A[k] = machine.GetAddress(k);
}

// Runs both over the same blocks of noise; every output sample and state word must agree.
void ExpectSameProgram(CEmuSReverb& machine, ReferenceProgram& ref, uint32_t seed) {
    Random r{seed};
    for (int block = 0; block < 6; ++block) {
        const int32_t frames = 1 + int32_t(r.Next() % 700);
        std::vector<double> in(2 * size_t(frames)), out(in.size()), expected(in.size());
        for (double& v : in) v = double(int32_t(r.Next() % 65536) - 32768) / 32768.0;
        machine.Process(in.data(), out.data(), frames);
        ref.Run(in.data(), expected.data(), frames);
        // Stops at the first difference, as the feedback would carry it into the samples that
        // follow. The assertion leaves only this function, so the caller goes on to its next
        // round.
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], expected[i]) << "block " << block << " frame " << i / 2 << (i % 2 ? " right" : " left");
        for (uint16_t w = 0; w < 24; ++w) ASSERT_EQ(machine.GetStateWord(w), ref.W[w]) << "W" << w;
    }
}

// Random coefficients; the addresses of each layout: spread over the ring, packed into a few
// words (writes and reads of one frame meet), and near the ring's end (the mask wraps).
TEST(ReverbProgram, MatchesTheReferenceWithRandomRegisters) {
    struct Layout {
        const char* name;
        uint32_t base, span;
    };
    // Packed puts 74 registers on 6 words, so sharing is certain. Wrapping reaches up to 0x3FFFF0
    // + 39 = 0x400017, past the last word 0x3FFFFF.
    const Layout layouts[] = {{"spread", 0, 60000}, {"packed", 0, 6}, {"wrapping", 0x3FFFF0u, 40}};
    uint32_t seed = 17;
    for (const Layout& layout : layouts) {
        for (int round = 0; round < 4; ++round, ++seed) {
            SCOPED_TRACE(testing::Message() << layout.name << " round " << round);
            // The machine draws from counters shared by all instances, while the reference starts
            // its own at zero.
            ResetDitherCounters();
            CEmuSReverb machine;
            machine.Reset();
            ReferenceProgram ref;
            // The multiplier gives the registers a different sequence from the input noise, which
            // is seeded with seed itself.
            Random r{seed * 7919u};
            for (uint16_t k = 0; k < 184; ++k) {
                const float c = r.Coefficient();
                machine.WriteCoefficients(1, nullptr, &c, &k);
            }
            for (uint16_t k = 0; k < 74; ++k) {
                const int32_t a = int32_t(layout.base + r.Next() % layout.span);
                machine.WriteAddressRegisters(1, &a, &k);
            }
            CopyRegisters(machine, ref);
            ExpectSameProgram(machine, ref, seed);
        }
    }
}

// The calculator's own layouts of every type, at random parameter values and two rates.
TEST(ReverbProgram, MatchesTheReferenceWithTheCalculatorsRegisters) {
    const uint16_t limits[11] = {69, 127, 63, 31, 10, 52, 60, 10, 14, 59, 127};
    const uint16_t minima[11] = {0, 0, 0, 0, 0, 0, 34, 1, 1, 1, 1};
    uint32_t seed = 101;
    for (int16_t type = 0; type < 3; ++type) {
        for (const uint32_t rate : {44100u, 96000u}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " rate " << rate);
            ResetDitherCounters();
            CEmuSReverb machine;
            // The calculator writes into the machine through this pointer, so the machine is
            // declared first and destroyed last.
            CFxSReverb calc(&machine, type);
            calc.SetSampleRate(rate);
            Random r{++seed};
            // Both limits are inclusive, hence the + 1: parameter 6 is 34 + r % 27, which covers
            // 34 to 60.
            for (uint8_t i = 0; i < 11; ++i)
                calc.SetParameterByIndex(i, uint16_t(minima[i] + r.Next() % (limits[i] - minima[i] + 1)));
            ReferenceProgram ref;
            CopyRegisters(machine, ref);
            ExpectSameProgram(machine, ref, seed);
        }
    }
}

// Diffusion d gives x = d / 10 in single precision and C120..C123 = 1 - x, x, 1 - x, x.
TEST(ReverbProgram, DiffusionShares) {
    CEmuSReverb machine;
    CFxSReverb calc(&machine, kReverbRoom);
    struct Case {
        uint16_t diffusion;
        float dry, wet;
    } cases[] = {{3, 0.7f, 0.3f}, {0, 1.0f, 0.0f}, {10, 0.0f, 1.0f}, {5, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        calc.SetParameterByIndex(4, c.diffusion);
        // The expected value is a float widened to double, as the register holds it; the double
        // literal 0.7 would not compare equal.
        EXPECT_EQ(machine.GetCoefficient(120), double(c.dry)) << c.diffusion;
        EXPECT_EQ(machine.GetCoefficient(121), double(c.wet)) << c.diffusion;
        EXPECT_EQ(machine.GetCoefficient(122), double(c.dry)) << c.diffusion;
        EXPECT_EQ(machine.GetCoefficient(123), double(c.wet)) << c.diffusion;
    }
}

}  // namespace
}  // namespace xhreverb
