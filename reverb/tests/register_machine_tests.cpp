#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "xhreverb/dither.h"
#include "xhreverb/emu_sreverb.h"

namespace xhreverb {
namespace {

void SetC(CLogicalRegs& regs, uint16_t index, float value) { regs.WriteCoefficients(1, nullptr, &value, &index); }
void SetA(CLogicalRegs& regs, uint16_t index, int32_t value) { regs.WriteAddressRegisters(1, &value, &index); }

// Unused address registers all point here, away from the words a test follows.
constexpr int32_t kParked = 0x200000;
constexpr int32_t kTapLeft = 12345;
constexpr int32_t kTapRight = 23456;

void ParkAddresses(CEmuSReverb& m) {
    for (uint16_t k = 0; k < CEmuSReverb::kAddressCount; ++k) {
        SetA(m, k, kParked);
    }
}

// Left input -> hL -> fL -> M[36] -> (same frame) r7 -> eL1 -> wL -> outL, every stage unity.
void RouteLeft(CEmuSReverb& m) {
    for (auto [index, value] : {std::pair<uint16_t, float>{0, 1.0f}, {4, 1.0f}, {7, 1.0f}, {120, 1.0f},
                                {127, 1.0f}, {172, 0.5f}, {177, 1.0f}, {181, 0.25f}, {2, 1.0f}}) {
        SetC(m, index, value);
    }
    SetA(m, 36, kTapLeft);
    SetA(m, 40, kTapLeft);
}

// Right input -> hR -> fR -> M[41] -> r12 -> eR1 -> wR -> outR.
void RouteRight(CEmuSReverb& m) {
    for (auto [index, value] : {std::pair<uint16_t, float>{1, 1.0f}, {10, 1.0f}, {13, 1.0f}, {122, 1.0f},
                                {131, 1.0f}, {174, 0.5f}, {179, 1.0f}, {183, 0.25f}, {3, 1.0f}}) {
        SetC(m, index, value);
    }
    SetA(m, 41, kTapRight);
    SetA(m, 44, kTapRight);
}

std::vector<double> Impulse(int frames, double left, double right) {
    std::vector<double> in(2 * static_cast<size_t>(frames), 0.0);
    in[0] = left;
    in[1] = right;
    return in;
}

std::vector<double> RunBlock(CEmuSReverb& m, const std::vector<double>& in) {
    std::vector<double> out(in.size(), 0.0);
    m.Process(in.data(), out.data(), static_cast<int32_t>(in.size() / 2));
    return out;
}

// Every coefficient and address register from a fixed pseudo-random sequence; coefficients
// small enough that the loops decay.
void FillRegisters(CEmuSReverb& m, uint32_t seed) {
    uint32_t x = seed;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    for (uint16_t k = 0; k < CEmuSReverb::kCoefficientCount; ++k) {
        SetC(m, k, static_cast<float>(static_cast<int32_t>(next() % 8192) - 4096) / 16384.0f);
    }
    for (uint16_t k = 0; k < CEmuSReverb::kAddressCount; ++k) {
        SetA(m, k, static_cast<int32_t>(next() % 60000));
    }
}

std::vector<double> Noise(int frames, uint32_t seed) {
    std::vector<double> in(2 * static_cast<size_t>(frames));
    uint32_t x = seed;
    for (double& v : in) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<double>(static_cast<int32_t>(x >> 8) - (1 << 23)) / (1 << 23);
    }
    return in;
}

uint64_t BitHash(const std::vector<double>& values) {
    uint64_t h = 1469598103934665603ull;
    for (double v : values) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    }
    return h;
}

class RegisterMachine : public ::testing::Test {
protected:
    void SetUp() override { ResetDitherCounters(); }

    std::unique_ptr<CEmuSReverb> Fresh() {
        auto m = std::make_unique<CEmuSReverb>();
        m->SetSampleRate(44100);
        return m;
    }
};

TEST_F(RegisterMachine, DryPathIsFourTimesTheGains) {
    auto m = Fresh();
    SetC(*m, 0, 0.75f);
    SetC(*m, 180, 0.25f);
    SetC(*m, 2, 0.5f);
    SetC(*m, 1, -1.5f);
    SetC(*m, 182, 0.125f);
    SetC(*m, 3, 2.0f);
    const std::vector<double> in = Noise(64, 7);
    const std::vector<double> out = RunBlock(*m, in);
    for (size_t i = 0; i < in.size(); i += 2) {
        EXPECT_NEAR(out[i], 4 * 0.5 * 0.25 * 0.75 * in[i], 1e-12);
        EXPECT_NEAR(out[i + 1], 4 * 2.0 * 0.125 * -1.5 * in[i + 1], 1e-12);
    }
}

// Silence comes out as the dither itself, drawn twice per frame from the shared counters.
TEST_F(RegisterMachine, DitherValuesAndCounters) {
    auto m = Fresh();
    for (auto [index, value] : {std::pair<uint16_t, float>{0, 1.0f}, {1, 1.0f}, {2, 1.0f}, {3, 1.0f},
                                {180, 0.25f}, {182, 0.25f}}) {
        SetC(*m, index, value);
    }
    const std::vector<double> out = RunBlock(*m, std::vector<double>(4, 0.0));
    EXPECT_EQ(out[0], double{kDitherNoise[4]});    // D[0] + 0
    EXPECT_EQ(out[1], double{kDitherNoise[110]});  // D[1] + 1
    EXPECT_EQ(out[2], double{kDitherNoise[89]});   // D[2] + 2
    EXPECT_EQ(out[3], double{kDitherNoise[61]});   // D[3] + 3
    EXPECT_NE(out[0], 0.0);
    EXPECT_EQ(CurrentDitherCounters().position, 4u);
    EXPECT_EQ(CurrentDitherCounters().phase, 4u);

    // Position wraps at 127, phase at 128; a second instance advances the same counters.
    auto other = Fresh();
    std::vector<double> block(2 * 62, 0.0);
    other->Process(block.data(), block.data(), 62);
    EXPECT_EQ(CurrentDitherCounters().position, 1u);  // 128 draws
    EXPECT_EQ(CurrentDitherCounters().phase, 0u);

    // No frames: nothing moves.
    const uint32_t base = m->GetBaseIndex();
    const double w0 = m->GetStateWord(0);
    m->Process(block.data(), block.data(), 0);
    m->Process(block.data(), block.data(), -3);
    EXPECT_EQ(CurrentDitherCounters().position, 1u);
    EXPECT_EQ(CurrentDitherCounters().phase, 0u);
    EXPECT_EQ(m->GetBaseIndex(), base);
    EXPECT_EQ(m->GetStateWord(0), w0);
}

TEST_F(RegisterMachine, DitherTablesStayTiny) {
    int positive = 0, negative = 0;
    double sum = 0.0;
    for (float v : kDitherNoise) {
        positive += v > 0.0f;
        negative += v < 0.0f;
        sum += v;
        EXPECT_LE(std::fabs(v), 4.6e-13f);
    }
    EXPECT_EQ(positive, 68);
    EXPECT_EQ(negative, 60);
    EXPECT_LT(std::fabs(sum / 128), 4e-15);
    EXPECT_EQ(kDitherNoise[0], 3.2842704e-13f);
    EXPECT_EQ(kDitherNoise[3], -8.058032e-14f);
    const uint8_t start[] = {4, 109, 87, 58, 7, 105, 14, 30};
    EXPECT_EQ(0, std::memcmp(kDitherIndex, start, sizeof start));
    for (uint8_t d : kDitherIndex) {
        EXPECT_LE(d, 127);
    }
}

TEST_F(RegisterMachine, ConcurrentInstancesLoseNoDitherSteps) {
    constexpr int kBlocks = 300;
    constexpr int kFrames = 64;
    auto worker = [] {
        CEmuSReverb m;
        m.SetSampleRate(44100);
        std::vector<double> block(2 * kFrames, 0.0);
        for (int i = 0; i < kBlocks; ++i) {
            m.Process(block.data(), block.data(), kFrames);
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    const uint32_t draws = 2 * 2 * kBlocks * kFrames;
    EXPECT_EQ(CurrentDitherCounters().position, draws % 127);
    EXPECT_EQ(CurrentDitherCounters().phase, draws % 128);
}

// An impulse written through A0 comes back through A1 exactly A1 - A0 frames later, also
// across the end of the ring and with negative offsets; C49 feeds the stage back.
TEST_F(RegisterMachine, DiffusionStageDelaysByAddressDifference) {
    struct Case {
        int32_t a0;
        int32_t delay;
        float c49;
    };
    const Case cases[] = {
        {100000, 1, 0.0f}, {100000, 4410, 0.0f}, {0x3FFFF0, 37, 0.0f}, {-5, 10, 0.0f}, {1000, 300, 0.25f},
    };
    for (const Case& c : cases) {
        ResetDitherCounters();
        auto m = Fresh();
        ParkAddresses(*m);
        RouteLeft(*m);
        SetC(*m, 120, 0.0f);  // only the delayed word reaches the tap
        SetA(*m, 0, c.a0);
        SetA(*m, 1, c.a0 + c.delay);
        for (auto [index, value] : {std::pair<uint16_t, float>{47, 0.5f}, {48, 0.5f}, {50, 0.5f}, {55, 0.5f},
                                    {121, 1.0f}, {49, c.c49}}) {
            SetC(*m, index, value);
        }
        const int frames = 3 * c.delay + 5;
        const std::vector<double> out = RunBlock(*m, Impulse(frames, 1.0, 0.0));
        for (int n = 0; n < frames; ++n) {
            double expected = 0.0;
            if (n == c.delay) {
                expected = 1.0;
            } else if (c.c49 != 0.0f && n > 0 && n % c.delay == 0) {
                expected = std::pow(2.0 * c.c49, n / c.delay - 1);
            }
            ASSERT_NEAR(out[2 * n], expected, 1e-12) << c.a0 << " " << c.delay << " frame " << n;
            ASSERT_NEAR(out[2 * n + 1], 0.0, 1e-12);
        }
    }
}

// Each first-order section y = (b0 x + b1 x') + a1 y' keeps its state across frames and
// across blocks.
TEST_F(RegisterMachine, FirstOrderSectionsCarryState) {
    struct Case {
        const char* name;
        bool left;
        uint16_t first;  // b0 register; b1, a1 follow
    };
    const Case cases[] = {{"hL", true, 4}, {"fL", true, 7}, {"vL", true, 34},
                          {"hR", false, 10}, {"fR", false, 13}, {"vR", false, 43}};
    for (const Case& c : cases) {
        ResetDitherCounters();
        auto m = Fresh();
        ParkAddresses(*m);
        RouteLeft(*m);
        RouteRight(*m);
        if (c.first == 34) {
            SetC(*m, 176, 1.0f);
            SetC(*m, 177, 0.0f);
        }
        if (c.first == 43) {
            SetC(*m, 178, 1.0f);
            SetC(*m, 179, 0.0f);
        }
        SetC(*m, c.first, 0.5f);
        SetC(*m, static_cast<uint16_t>(c.first + 1), 0.25f);
        SetC(*m, static_cast<uint16_t>(c.first + 2), 0.5f);
        std::vector<double> in = Impulse(8, c.left ? 1.0 : 0.0, c.left ? 0.0 : 1.0);
        std::vector<double> out(in.size());
        m->Process(in.data(), out.data(), 3);
        m->Process(in.data() + 6, out.data() + 6, 5);
        const double expected[] = {0.5, 0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.0078125};
        for (int n = 0; n < 8; ++n) {
            EXPECT_NEAR(out[2 * n + (c.left ? 0 : 1)], expected[n], 1e-12) << c.name << " frame " << n;
            EXPECT_NEAR(out[2 * n + (c.left ? 1 : 0)], 0.0, 1e-12) << c.name << " frame " << n;
        }
    }
}

// An impulse through the early-feedback loop: M12 <- 2(eL*C73 + r11*C75) read back through
// A13 - A12 = 37 frames later, out through gL -> kL -> sL -> wL. With C73 = 0.5, C75 = 0.25
// the loop returns half per pass: r11 = 1, 0.5, 0.25, 0.125 at frames 37, 74, 111, 148.
// gL = 2 * r11 * C74 (0.5) = r11; kL = C16 * gL; sL = kL * C134 * C164; wL =
// 2 * (2 * sL * C88 (0.5)) * C173 (0.5) = sL; outL = wL * C177 * C181 (0.25) * 4 * C2 = wL. The
// direct early tap (eL1 * C172 * 2 = 1) gives frame 0.
TEST_F(RegisterMachine, ImpulseThroughOneLoop) {
    auto m = Fresh();
    ParkAddresses(*m);
    RouteLeft(*m);
    for (auto [index, value] : {std::pair<uint16_t, float>{73, 0.5f}, {75, 0.25f}, {74, 0.5f}, {16, 1.0f},
                                {134, 1.0f}, {164, 1.0f}, {88, 0.5f}, {173, 0.5f}, {128, 1.0f}}) {
        SetC(*m, index, value);
    }
    SetA(*m, 12, 1000);
    SetA(*m, 13, 1037);
    const std::vector<double> out = RunBlock(*m, Impulse(200, 1.0, 0.0));
    std::vector<double> expected(200, 0.0);
    expected[0] = 1.0;
    expected[37] = 1.0;
    expected[74] = 0.5;
    expected[111] = 0.25;
    expected[148] = 0.125;
    expected[185] = 0.0625;
    for (int n = 0; n < 200; ++n) {
        EXPECT_NEAR(out[2 * n], expected[n], 1e-9) << "frame " << n;
    }
}

// The whole program with every register in use: blocks of any size give the same bits.
TEST_F(RegisterMachine, WholeProgramIsBlockInvariant) {
    const std::vector<double> in = Noise(3000, 99);
    auto whole = Fresh();
    FillRegisters(*whole, 1234);
    const std::vector<double> expected = RunBlock(*whole, in);
    for (double v : expected) {
        ASSERT_TRUE(std::isfinite(v));
    }

    for (int32_t blockSize : {1, 7, 256, 2999}) {
        ResetDitherCounters();
        auto m = Fresh();
        FillRegisters(*m, 1234);
        std::vector<double> out(in.size());
        for (int32_t start = 0; start < 3000; start += blockSize) {
            const int32_t n = std::min(blockSize, 3000 - start);
            m->Process(in.data() + 2 * start, out.data() + 2 * start, n);
        }
        EXPECT_EQ(BitHash(out), BitHash(expected)) << blockSize;
    }

    // In place gives the same.
    ResetDitherCounters();
    auto inPlace = Fresh();
    FillRegisters(*inPlace, 1234);
    std::vector<double> buffer = in;
    inPlace->Process(buffer.data(), buffer.data(), 3000);
    EXPECT_EQ(BitHash(buffer), BitHash(expected));
}

// Reset and a rate change clear the tail but keep registers and the window position.
TEST_F(RegisterMachine, ResetAndRateChangeSilenceTheTail) {
    const std::vector<double> in = Noise(500, 5);
    ResetDitherCounters();
    auto fresh = Fresh();
    FillRegisters(*fresh, 77);
    const uint64_t freshHash = BitHash(RunBlock(*fresh, in));

    auto m = Fresh();
    FillRegisters(*m, 77);
    RunBlock(*m, Noise(2000, 6));
    const uint32_t base = m->GetBaseIndex();
    const double c100 = m->GetCoefficient(100);
    const int32_t a50 = m->GetAddress(50);

    m->Reset();
    EXPECT_EQ(m->GetBaseIndex(), base);
    EXPECT_EQ(m->GetCoefficient(100), c100);
    EXPECT_EQ(m->GetAddress(50), a50);
    for (uint16_t w = 0; w < CEmuSReverb::kStateWords; ++w) {
        EXPECT_EQ(m->GetStateWord(w), 0.0) << w;
    }
    ResetDitherCounters();
    EXPECT_EQ(BitHash(RunBlock(*m, in)), freshHash);

    EXPECT_EQ(m->SetSampleRate(96000), 0);
    EXPECT_EQ(m->GetSampleRate(), 96000u);
    ResetDitherCounters();
    EXPECT_EQ(BitHash(RunBlock(*m, in)), freshHash);
}

// A non-finite input sample can only have reached the words its own block wrote: those and
// the state words are cleared, the older tail plays on. A finite input that overflowed may
// have spread further: then the whole memory is cleared.
TEST_F(RegisterMachine, NonFiniteBlocksClearWhatTheyCanHaveReached) {
    auto Peak = [](const std::vector<double>& out) {
        double peak = 0;
        for (double v : out) peak = std::isfinite(v) && std::isfinite(peak) ? std::max(peak, std::fabs(v)) : NAN;
        return peak;
    };
    const std::vector<double> silence(2 * 2000, 0.0);
    for (const double bad : {double(NAN), double(INFINITY)}) {
        SCOPED_TRACE(bad);
        auto m = Fresh();
        FillRegisters(*m, 4321);
        RunBlock(*m, Noise(3000, 8));
        std::vector<double> block = Noise(64, 9);
        block[2 * 10 + (std::isnan(bad) ? 0 : 1)] = bad;
        RunBlock(*m, block);
        for (uint16_t w = 0; w < CEmuSReverb::kStateWords; ++w) ASSERT_EQ(m->GetStateWord(w), 0.0) << w;
        const double peak = Peak(RunBlock(*m, silence));
        EXPECT_TRUE(std::isfinite(peak));
        EXPECT_GT(peak, 1e-9);  // the tail from before the bad block (dither alone stays near 1e-14)
    }
    // An unstable first section overflows on finite noise, in blocks of 64 frames: the blocks
    // before left huge values in the memory too. Run up to the block that cleared.
    auto m = Fresh();
    FillRegisters(*m, 4321);
    const float c6 = float(m->GetCoefficient(6));
    SetC(*m, 6, 2.0f);
    int blocks = 0;
    do RunBlock(*m, Noise(64, 8 + uint32_t(blocks)));
    while (m->GetStateWord(1) != 0.0 && ++blocks < 100);
    ASSERT_LT(blocks, 100);
    ASSERT_GT(blocks, 2);
    SetC(*m, 6, c6);
    const double peak = Peak(RunBlock(*m, silence));
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 1e-9);  // dither only: nothing of the tail is left
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// Resident memory of this process, in bytes.
size_t ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%lu %lu", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// A machine that is made, set to a rate and reset but never run leaves its 32 MiB untouched
// (a plug-in loaded and activated only to be shown costs no time filling it); once a block
// has run, a reset clears it again (the tail test above).
TEST_F(RegisterMachine, MemoryOfAMachineThatNeverRanStaysUntouched) {
    const size_t before = ResidentBytes();
    ASSERT_GT(before, 0u);
    std::vector<std::unique_ptr<CEmuSReverb>> machines;
    for (int i = 0; i < 4; ++i) {
        machines.push_back(std::make_unique<CEmuSReverb>());
        machines.back()->SetSampleRate(48000);
        machines.back()->Reset();
    }
    EXPECT_LT(ResidentBytes() - std::min(before, ResidentBytes()), size_t(4) << 20);
}
#endif

TEST_F(RegisterMachine, RegisterFileOfTheReverb) {
    CEmuSReverb m;
    EXPECT_EQ(m.GetSampleRate(), 44100u);
    EXPECT_EQ(m.GetMemoryWords(), 0x400000u);
    m.SetWriteMode(3);
    EXPECT_EQ(m.GetWriteMode(), 0);
    EXPECT_TRUE(m.IsFloatRegister(0));
    EXPECT_TRUE(m.IsFloatRegister(500));

    const uint16_t indices[] = {0, 183, 184, 9000};
    const float floats[] = {0.5f, -0.25f, 7.0f, 8.0f};
    m.WriteCoefficients(4, nullptr, floats, indices);
    EXPECT_EQ(m.GetCoefficient(0), 0.5);
    EXPECT_EQ(m.GetCoefficient(183), -0.25);
    EXPECT_EQ(m.GetCoefficient(200), 0.5);  // beyond the file: C0
    m.WriteCoefficients(4, nullptr, floats, nullptr);
    m.WriteCoefficients(1, nullptr, nullptr, indices);
    EXPECT_EQ(m.GetCoefficient(0), 0.5);

    const uint16_t addressIndices[] = {0, 73, 74};
    const int32_t addresses[] = {-7, 123456, 99};
    m.WriteAddressRegisters(3, addresses, addressIndices);
    EXPECT_EQ(m.GetAddress(0), -7);
    EXPECT_EQ(m.GetAddress(73), 123456);
    EXPECT_EQ(m.GetAddress(80), -7);  // beyond the file: A0
    for (uint16_t k = 1; k < 73; ++k) {
        EXPECT_EQ(m.GetAddress(k), 0);
    }
    m.WriteAddressRegisters(3, nullptr, addressIndices);
    m.WriteAddressRegisters(3, addresses, nullptr);
    EXPECT_EQ(m.GetAddress(0), -7);
}

// A register file of our own over the base, to see which hooks the writes call.
class HookedRegs : public CLogicalRegs {
public:
    HookedRegs() { BindRegisters(coefficients, 4, shorts, 4, addresses, 4); }
    bool IsFloatRegister(uint16_t index) const override { return index < 2; }
    void OnShortRegisterWritten(uint16_t index, int16_t value) override { log.push_back({'s', index, value}); }
    void OnAddressRegisterWritten(uint16_t index, int32_t value) override { log.push_back({'a', index, value}); }
    void OnShortRegisterWrittenAlt(uint16_t index, int16_t value) override { log.push_back({'S', index, value}); }
    void OnAddressRegisterWrittenAlt(uint16_t index, int32_t value) override { log.push_back({'A', index, value}); }
    void Reset() override { ++resets; }

    struct Entry {
        char hook;
        uint16_t index;
        int32_t value;
        bool operator==(const Entry&) const = default;
    };
    double coefficients[4] = {};
    int16_t shorts[4] = {};
    int32_t addresses[4] = {};
    std::vector<Entry> log;
    int resets = 0;
};

TEST(LogicalRegs, WritesRunTheHooksOfTheWriteMode) {
    HookedRegs r;
    const uint16_t indices[] = {1, 3, 9};
    const int16_t shortValues[] = {10, 30, 90};
    const float floatValues[] = {0.5f, 1.5f, 2.5f};
    r.WriteCoefficients(3, shortValues, floatValues, indices);
    EXPECT_EQ(r.coefficients[1], 0.5);
    EXPECT_EQ(r.coefficients[3], 0.0);
    EXPECT_EQ(r.shorts[3], 30);
    r.SetWriteMode(0x101);  // low byte only
    EXPECT_EQ(r.GetWriteMode(), 1);
    const int32_t addressValues[] = {-1, -3, -9};
    r.WriteAddressRegisters(3, addressValues, indices);
    r.WriteShortRegisters(3, shortValues, indices);
    EXPECT_EQ(r.addresses[3], -3);
    using E = HookedRegs::Entry;
    EXPECT_EQ(r.log, (std::vector<E>{{'s', 3, 30}, {'A', 1, -1}, {'A', 3, -3}, {'S', 1, 10}, {'S', 3, 30}}));

    EXPECT_EQ(r.SetSampleRate(48000), 0);
    EXPECT_EQ(r.GetSampleRate(), 48000u);
    EXPECT_EQ(r.resets, 1);
}

TEST(LogicalRegs, BaseOperations) {
    CLogicalRegs base;
    const double in[] = {0.25, -0.5, 1.0, 2.0};
    double out[4] = {};
    base.Process(in, out, 2);
    EXPECT_EQ(std::vector<double>(out, out + 4), std::vector<double>(in, in + 4));
    const int32_t words[] = {1, 2, 3, 4, 5, 6};
    int32_t copied[6] = {};
    base.ProcessWords(words, copied, 2, 3);
    EXPECT_EQ(std::vector<int32_t>(copied, copied + 6), std::vector<int32_t>(words, words + 6));
    EXPECT_EQ(base.GetMemoryWords(), 0u);
    uint16_t status = 0xFFFF;
    EXPECT_EQ(base.ReadStatus(&status), 0);
    EXPECT_EQ(status, 0);
    double meters[2] = {3.0, 4.0};
    base.ReadMeters(2, meters);
    EXPECT_EQ(meters[0], 3.0);
    EXPECT_FALSE(base.IsFloatRegister(0));
    // No register arrays: writes are dropped.
    const uint16_t index = 0;
    const int32_t value = 5;
    base.WriteAddressRegisters(1, &value, &index);
}

}  // namespace
}  // namespace xhreverb
