// The WAV codec: the formats it writes read back, broken images are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "wav_file.h"

TEST(WavFile, RoundTripAndFormats) {
    xhwav::WavData w;
    w.sampleRate = 44100;
    w.channels = {{0.0, 0.5, -0.5, -1.0}, {0.25, -0.25, 0.125, 0.999}};
    for (auto format : {xhwav::WavSampleFormat::kFloat32, xhwav::WavSampleFormat::kPcm16}) {
        const std::vector<uint8_t> bytes = xhwav::EncodeWav(w, format);
        xhwav::WavData back;
        std::string error;
        ASSERT_TRUE(xhwav::ParseWav(bytes.data(), bytes.size(), back, error)) << error;
        EXPECT_EQ(back.sampleRate, 44100);
        ASSERT_EQ(back.channels.size(), 2u);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(back.channels[c][i], w.channels[c][i], 1 / 32768.0) << c << i;
    }
    // 24-bit integer: -0.5 is 0xC00000 little-endian.
    std::vector<uint8_t> b24 = xhwav::EncodeWav({48000, {{0.0}}}, xhwav::WavSampleFormat::kPcm16);
    b24[34] = 24;                         // bits
    b24.resize(44);
    b24.insert(b24.end(), {0x00, 0x00, 0xC0});
    b24[40] = 3;                          // data length
    xhwav::WavData back;
    std::string error;
    ASSERT_TRUE(xhwav::ParseWav(b24.data(), b24.size(), back, error)) << error;
    EXPECT_EQ(back.channels[0][0], -0.5);
}

TEST(WavFile, BadImagesAreRefusedAndLeaveTheResult) {
    xhwav::WavData w{48000, {{0.5, 0.5}}};
    const std::vector<uint8_t> good = xhwav::EncodeWav(w, xhwav::WavSampleFormat::kFloat32);
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
        size_t cut;
    } cases[] = {
        {"not riff", 0, 'X', 0},
        {"format length", 16, 0xFF, 0},
        {"format code", 20, 7, 0},
        {"no channels", 22, 0, 0},
        {"zero rate", 24, 0, 0},
        {"truncated header", 0, 'R', 20},
        {"no data chunk", 0, 'R', 36},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        if (c.cut) bad.resize(c.cut);
        if (std::strcmp(c.name, "zero rate") == 0) bad[25] = bad[26] = bad[27] = 0;
        xhwav::WavData out{1, {{7.0}}};
        std::string error;
        EXPECT_FALSE(xhwav::ParseWav(bad.data(), bad.size(), out, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(out.channels[0][0], 7.0) << c.name;
    }
    // A data length past the end reads the frames that are there.
    std::vector<uint8_t> longer = good;
    longer[40] = 0xF0;
    xhwav::WavData out;
    std::string error;
    ASSERT_TRUE(xhwav::ParseWav(longer.data(), longer.size(), out, error));
    EXPECT_EQ(out.channels[0].size(), 2u);
}

TEST(WavFile, FloatSixtyFourRoundTripsExactlyAndEightBitIsOffsetBinary) {
    const xhwav::WavData w{96000, {{0.1, -1.0 / 3.0, 1e-300}}};
    const std::vector<uint8_t> bytes = xhwav::EncodeWav(w, xhwav::WavSampleFormat::kFloat64);
    xhwav::WavData back;
    std::string error;
    ASSERT_TRUE(xhwav::ParseWav(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back.channels, w.channels);
    // 8 bits: 0xC0 is (192 - 128) / 128 = 0.5, 0x00 is -1.
    std::vector<uint8_t> b8 = xhwav::EncodeWav({8000, {{0.0}}}, xhwav::WavSampleFormat::kPcm16);
    b8[32] = 1;  // block size
    b8[34] = 8;  // bits
    b8[40] = 2;  // data length
    b8.resize(44);
    b8.insert(b8.end(), {0xC0, 0x00});
    ASSERT_TRUE(xhwav::ParseWav(b8.data(), b8.size(), back, error)) << error;
    EXPECT_EQ(back.channels[0], (std::vector<double>{0.5, -1.0}));
}

// The stricter rules of a reader refuse what the default reads: a block size that does not
// match the format, and a data chunk that runs past the end (whose frames are still given).
TEST(WavFile, StrictRulesRefuseBlockSizeAndCutData) {
    const std::vector<uint8_t> good = xhwav::EncodeWav({48000, {{0.5, -0.5}}}, xhwav::WavSampleFormat::kPcm16);
    const xhwav::WavReadRules strict{.blockAlignChecked = true, .cutDataRefused = true};
    std::vector<uint8_t> block = good;
    block[32] = 4;
    std::vector<uint8_t> cut = good;
    cut[40] += 2;
    xhwav::WavData out;
    std::string error;
    EXPECT_TRUE(xhwav::ParseWav(good.data(), good.size(), out, error, strict)) << error;
    EXPECT_TRUE(xhwav::ParseWav(block.data(), block.size(), out, error));
    EXPECT_FALSE(xhwav::ParseWav(block.data(), block.size(), out, error, strict));
    EXPECT_EQ(error, "unsupported sample format (format 1, 16 bits, 1 channels)");
    EXPECT_TRUE(xhwav::ParseWav(cut.data(), cut.size(), out, error));
    out = {};
    EXPECT_FALSE(xhwav::ParseWav(cut.data(), cut.size(), out, error, strict));
    EXPECT_EQ(error, "data chunk cut short");
    EXPECT_EQ(out.channels, (std::vector<std::vector<double>>{{0.5, -0.5}}));
}

// The rate field holds the rate rounded to the nearest whole number, kept inside 32 bits; the
// byte rate follows it (one 16-bit channel: 2 bytes a frame).
TEST(WavFile, WrittenRateIsRoundedAndLimited) {
    struct Case {
        double rate;
        uint32_t field;
    } cases[] = {{44100.4, 44100}, {44100.5, 44101}, {-1.0, 0}, {1e12, 4294967295u}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = xhwav::EncodeWav({c.rate, {{0.0}}}, xhwav::WavSampleFormat::kPcm16);
        const auto u32 = [&](size_t at) {
            return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24;
        };
        EXPECT_EQ(u32(24), c.field) << c.rate;
        EXPECT_EQ(u32(28), uint32_t(c.field * 2u)) << c.rate;
    }
}

// 16-bit samples: x 32768 rounded and held to the range; a sample that is not a number is
// written as silence, not as full scale.
TEST(WavFile, SixteenBitSamplesAreRoundedClippedAndNanIsSilent) {
    const std::vector<uint8_t> bytes = xhwav::EncodeWav(
        {48000, {{0.5, -1.0, 2.0, -2.0, 1.0 / 65536, std::nan("")}}}, xhwav::WavSampleFormat::kPcm16);
    ASSERT_EQ(bytes.size(), 44u + 6 * 2);
    std::vector<int16_t> samples(6);
    std::memcpy(samples.data(), bytes.data() + 44, 12);
    EXPECT_EQ(samples, (std::vector<int16_t>{16384, -32768, 32767, -32768, 0, 0}));
}
