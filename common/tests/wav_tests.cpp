// The WAV codec: the formats it writes read back, broken images are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "wav_file.h"
#include "xh/le_bytes.h"
#include "xh/testing/file_size_limit.h"
#include "xhplat/thread.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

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

namespace {

// Hand-made WAV images: chunks with their pad byte, fmt bodies of any length.
void Tag(std::vector<uint8_t>& v, const char* tag) {
    v.insert(v.end(), tag, tag + 4);
}
std::vector<uint8_t> Chunk(const char* tag, const std::vector<uint8_t>& body, uint32_t length = 0) {
    std::vector<uint8_t> v;
    Tag(v, tag);
    xh::PutLe32(v, length ? length : uint32_t(body.size()));
    v.insert(v.end(), body.begin(), body.end());
    if (body.size() & 1) v.push_back(0);
    return v;
}
// A format body of 16 bytes; an extensible one (sub-format code `sub`) of 40.
std::vector<uint8_t> Fmt(uint16_t code, uint16_t channels, uint16_t bits, uint16_t sub = 0) {
    std::vector<uint8_t> v;
    xh::PutLe16(v, code);
    xh::PutLe16(v, channels);
    xh::PutLe32(v, 48000);
    xh::PutLe32(v, 48000u * channels * bits / 8);
    xh::PutLe16(v, channels * bits / 8);
    xh::PutLe16(v, bits);
    if (code == 0xFFFE) {
        xh::PutLe16(v, 22);
        xh::PutLe16(v, bits);
        xh::PutLe32(v, 3);
        xh::PutLe16(v, sub);  // the sub-format's GUID: code, then the fixed tail
        for (uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            v.push_back(b);
    }
    return Chunk("fmt ", v);
}
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> body;
    Tag(body, "WAVE");
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> v;
    Tag(v, "RIFF");
    xh::PutLe32(v, uint32_t(body.size()));
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

// A file of this test process's own in the temporary folder.
std::string ScratchFile(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("xh_wav_" + std::to_string(xhplat::CurrentProcessId()) + "_" + name))
        .string();
}

#if !defined(_WIN32)
// The file a failed write would have replaced holds what it held before the write: "old".
void ExpectTheOldFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string kept(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(kept == "old") << kept.size() << " bytes";
}
#endif

}  // namespace

// Files of every sample format, extensible ones, odd chunks with their pad byte before and
// after the data, read from the disk two frames at a time: the samples worked out by hand
// (-0.5 is 0x40 in 8 bits, 0xC000 in 16, 0xC00000 in 24, 0xC0000000 in 32), or the refusal.
TEST(WavFile, BlockReaderReadsHandMadeFiles) {
    const std::vector<uint8_t> pcm16 = {0x00, 0x00, 0x00, 0x40, 0x00, 0xC0, 0x00, 0x80, 0x00, 0x20, 0xFF, 0x7F};
    const std::vector<uint8_t> f32 = {0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0xBF, 0, 0, 0x80, 0xBF, 0, 0, 0x80, 0x3E, 0, 0, 0, 0};
    const std::vector<double> expected16 = {0.0, 0.5, -0.5, -1.0, 0.25, 32767.0 / 32768};
    const std::vector<double> expectedF = {0.0, 0.5, -0.5, -1.0, 0.25, 0.0};
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        std::vector<double> samples;  // frame by frame, two channels; empty: refused
        const char* error;
    } cases[] = {
        {"8-bit", Riff({Fmt(1, 2, 8), Chunk("data", {0x80, 0xC0, 0x40, 0x00, 0xA0, 0xFF})}),
         {0.0, 0.5, -0.5, -1.0, 0.25, 127.0 / 128}, ""},
        {"16-bit", Riff({Fmt(1, 2, 16), Chunk("data", pcm16)}), expected16, ""},
        {"24-bit extensible",
         Riff({Fmt(0xFFFE, 2, 24, 1),
               Chunk("data", {0, 0, 0, 0, 0, 0x40, 0, 0, 0xC0, 0, 0, 0x80, 0, 0, 0x20, 0xFF, 0xFF, 0x7F})}),
         {0.0, 0.5, -0.5, -1.0, 0.25, 8388607.0 / 8388608}, ""},
        {"32-bit", Riff({Fmt(1, 2, 32), Chunk("data", {0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0xC0, 0, 0, 0, 0x80, 0, 0, 0, 0x20, 0, 0, 0, 0})}),
         expectedF, ""},
        {"32-bit float extensible", Riff({Fmt(0xFFFE, 2, 32, 3), Chunk("data", f32)}), expectedF, ""},
        {"64-bit float",
         Riff({Fmt(3, 2, 64), Chunk("data", {0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF})}),
         {0.5, -1.0}, ""},
        {"odd chunks", Riff({Chunk("LIST", {'a', 'b', 'c'}), Fmt(1, 2, 16), Chunk("junk", {1, 2, 3, 4, 5}),
                             Chunk("data", pcm16), Chunk("LIST", {'x'})}),
         expected16, ""},
        {"odd data chunk", Riff({Fmt(1, 2, 8), Chunk("data", {0x80, 0xC0, 0x40}), Chunk("LIST", {'x', 'y'})}),
         {0.0, 0.5}, ""},
        {"data before fmt", Riff({Chunk("data", pcm16), Fmt(1, 2, 16)}), {}, "data chunk before the format chunk"},
        {"extensible sub-format not audio", Riff({Fmt(0xFFFE, 2, 16, 2), Chunk("data", pcm16)}), {},
         "unsupported sample format (format 2, 16 bits, 2 channels)"},
        {"cut data", Riff({Fmt(1, 2, 16), Chunk("data", pcm16, 16)}), {}, "data chunk cut short"},
    };
    const std::string path = ScratchFile("hand.wav");
    for (const Case& c : cases) {
        {
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(c.image.data()), std::streamsize(c.image.size()));
        }
        xhwav::WavFileSource source;
        std::string error;
        ASSERT_TRUE(source.Open(path, error)) << error;
        xhwav::WavReader reader;
        const bool opened = reader.Open(source, error, {.blockAlignChecked = true, .cutDataRefused = true});
        if (c.samples.empty()) {
            EXPECT_TRUE(!opened || reader.IsCut()) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(opened) << c.name << ": " << error;
        ASSERT_EQ(reader.Channels(), 2u) << c.name;
        EXPECT_EQ(reader.SampleRate(), 48000) << c.name;
        EXPECT_EQ(reader.Frames(), c.samples.size() / 2) << c.name;
        std::vector<double> got;
        std::vector<std::vector<double>> block;
        for (size_t n; (n = reader.ReadFrames(block, 2, error)) > 0;)
            for (size_t i = 0; i < n; ++i) got.insert(got.end(), {block[0][i], block[1][i]});
        EXPECT_EQ(got, c.samples) << c.name;
    }
    std::filesystem::remove(path);
}

// The block writer writes the bytes the whole-image encoder does, whatever the blocks, and
// whether the header announced the frames written (it then seeks nowhere), none, others or
// an unknown length.
TEST(WavFile, BlockWriterMatchesTheEncoder) {
    const std::vector<std::vector<double>> audio = {{0.0, 0.5, -0.5, 0.25, 1e-3}, {1.0, -1.0, 0.125, 0.0, -0.75}};
    const std::string path = ScratchFile("written.wav");
    for (auto format : {xhwav::WavSampleFormat::kFloat32, xhwav::WavSampleFormat::kFloat64, xhwav::WavSampleFormat::kPcm16}) {
        for (uint64_t announced : {uint64_t(0), uint64_t(5), uint64_t(3), xhwav::kUnknownFrames}) {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            xhwav::WavWriter writer;
            std::string error;
            ASSERT_TRUE(writer.Open(f, 44100, 2, format, announced, error)) << error;
            for (size_t at = 0; at < 5; at += 2) {
                const size_t n = std::min<size_t>(2, 5 - at);
                std::vector<std::vector<double>> block = {{audio[0].begin() + std::ptrdiff_t(at), audio[0].end()},
                                                          {audio[1].begin() + std::ptrdiff_t(at), audio[1].end()}};
                ASSERT_TRUE(writer.Write(block, n, error)) << error;
            }
            ASSERT_TRUE(writer.Finish(error)) << error;
            std::fclose(f);
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
            EXPECT_EQ(bytes, xhwav::EncodeWav(44100, audio, format)) << announced;
        }
    }
    std::filesystem::remove(path);
}

// A file output whose data would pass the 32-bit sizes (2^29 stereo float frames are 4 GiB)
// is refused before anything is made; one frame fewer than the limit is taken.
TEST(WavFile, FileOutputTooLongIsRefusedBeforeItIsMade) {
    const std::string path = ScratchFile("too_long.wav");
    std::string error;
    xhwav::WavFileOutput out(path);
    EXPECT_FALSE(out.Open(48000, 2, xhwav::WavSampleFormat::kFloat32, uint64_t(1) << 29, error));
    EXPECT_EQ(error, "too long for a WAV file");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(xhwav::WavDataFits((0xFFFFFFFFu - 36) / 8, 2, xhwav::WavSampleFormat::kFloat32));
    EXPECT_FALSE(xhwav::WavDataFits((0xFFFFFFFFu - 36) / 8 + 1, 2, xhwav::WavSampleFormat::kFloat32));
    EXPECT_FALSE(xhwav::WavDataFits(uint64_t(1) << 62, 64, xhwav::WavSampleFormat::kFloat64));
}

// A folder named as the output is refused when the output is opened, before anything is
// written beside it (a long render would run to its end and fail at the rename).
TEST(WavFile, FileOutputToAFolderIsRefusedAtOpen) {
    const std::string folder = ScratchFile("out_folder.wav");
    std::filesystem::create_directory(folder);
    xhwav::WavFileOutput out(folder);
    std::string error;
    EXPECT_FALSE(out.Open(48000, 2, xhwav::WavSampleFormat::kFloat32, 10, error));
    EXPECT_EQ(error, "cannot write " + folder);
    const std::string prefix = std::filesystem::path(folder).filename().string();
    size_t beside = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(folder).parent_path()))
        beside += e.path().filename().string().rfind(prefix, 0) == 0;
    EXPECT_EQ(beside, 1u);  // the folder alone
    std::filesystem::remove(folder);
}

// A folder named as the input is a failure with a message, not an exception.
TEST(WavFile, WholeFileReadOfAFolderIsRefused) {
    const std::string folder = ScratchFile("folder.wav");
    std::filesystem::create_directory(folder);
    xhwav::WavData out{1, {{7.0}}};
    std::string error;
    EXPECT_FALSE(xhwav::ReadWavFile(folder, out, error));
    // Windows refuses to open a folder, POSIX to read one.
    EXPECT_TRUE(error.rfind("cannot read " + folder, 0) == 0 || error.rfind("cannot open " + folder, 0) == 0)
        << error;
    EXPECT_EQ(out.channels[0][0], 7.0);
    std::filesystem::remove(folder);
}

#if !defined(_WIN32)
#if !defined(__SANITIZE_ADDRESS__)
// A device that never ends (/dev/zero) is no WAV file once its first bytes are read: an
// error, not a read until the memory runs out (here a limit of 1 GiB, which AddressSanitizer's
// shadow memory alone would pass).
TEST(WavFile, WholeFileReadOfAnEndlessDeviceStopsAtItsHead) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit memory{rlim_t(1) << 30, rlim_t(1) << 30};
        if (::setrlimit(RLIMIT_AS, &memory) != 0) ::_exit(3);
        xhwav::WavData out;
        std::string error;
        try {
            ::_exit(!xhwav::ReadWavFile("/dev/zero", out, error) && error == "not a RIFF WAVE file" ? 0 : 2);
        } catch (...) {
            ::_exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

// A pipe whose read end the test opens by name, as a program reads /dev/stdin fed by another.
class Pipe {
public:
    Pipe() {
        if (::pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
    }
    ~Pipe() {
        CloseWriteEnd();
        if (ends_[0] >= 0) ::close(ends_[0]);
    }
    bool Made() const { return ends_[0] >= 0; }
    std::string ReadName() const { return "/dev/fd/" + std::to_string(ends_[0]); }
    int WriteEnd() const { return ends_[1]; }
    // At most a pipe's buffer (64 KiB) before anything reads.
    void Write(const std::vector<uint8_t>& bytes) {
        EXPECT_EQ(::write(ends_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void CloseWriteEnd() {
        if (ends_[1] >= 0) ::close(ends_[1]);
        ends_[1] = -1;
    }

private:
    int ends_[2];
};

// A pipe is read as it goes, its length unknown until its end: a data chunk announcing more
// than the stream holds (0xFFFFFFFF, the size of a stream written without its final size)
// gives the whole frames there are, a chunk cut short before the data is refused with the
// message a file gets (a missing last pad byte cuts nothing), and under the strict rules the
// frames of a cut data chunk come with its message.
TEST(WavFile, StreamIsReadAsItGoes) {
    const std::vector<uint8_t> pcm16 = {0x00, 0x00, 0x00, 0x40, 0x00, 0xC0, 0x00, 0x80, 0x00, 0x20, 0xFF, 0x7F};
    const std::vector<double> expected = {0.0, 0.5, -0.5, -1.0, 0.25, 32767.0 / 32768};
    // The image less its last bytes.
    auto Cut = [](std::vector<uint8_t> image, size_t less) {
        image.resize(image.size() - less);
        return image;
    };
    std::vector<uint8_t> withHalfFrame = pcm16;
    withHalfFrame.insert(withHalfFrame.end(), {0x11, 0x22});
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        bool strict;
        uint64_t announced;  // Frames() once opened
        std::vector<double> samples;
        const char* error;  // at the open (no samples) or after the frames
    } cases[] = {
        {"unknown length", Riff({Fmt(1, 2, 16), Chunk("data", withHalfFrame, 0xFFFFFFFF)}), false, 0xFFFFFFFFu / 4,
         expected, ""},
        {"known length", Riff({Fmt(1, 2, 16), Chunk("data", pcm16), Chunk("LIST", {'x', 'y'})}), false, 3, expected, ""},
        {"cut before the data", Riff({Fmt(1, 2, 16), Chunk("LIST", {'x', 'y'}, 100)}), false, 0, {}, "chunk cut short"},
        {"format chunk cut", Cut(Riff({Fmt(0xFFFE, 2, 16, 1)}), 4), false, 0, {}, "format chunk too short"},
        {"no pad byte at the end", Cut(Riff({Fmt(1, 2, 16), Chunk("LIST", {'x'})}), 1), false, 0, {}, "no data chunk"},
        {"strict, cut data", Riff({Fmt(1, 2, 16), Chunk("data", pcm16, 16)}), true, 4, expected, "data chunk cut short"},
    };
    for (const Case& c : cases) {
        Pipe pipe;
        ASSERT_TRUE(pipe.Made());
        pipe.Write(c.image);
        pipe.CloseWriteEnd();
        xhwav::WavFileSource source;
        std::string error;
        ASSERT_TRUE(source.Open(pipe.ReadName(), error)) << c.name << ": " << error;
        EXPECT_EQ(source.Size(), xhwav::WavSource::kUnknownSize) << c.name;
        xhwav::WavReader reader;
        const bool opened = reader.Open(source, error, {.cutDataRefused = c.strict});
        if (c.samples.empty()) {
            EXPECT_FALSE(opened) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(opened) << c.name << ": " << error;
        EXPECT_TRUE(reader.Streamed()) << c.name;
        EXPECT_EQ(reader.Frames(), c.announced) << c.name;
        std::vector<double> got;
        std::vector<std::vector<double>> block;
        for (size_t n; (n = reader.ReadFrames(block, 2, error)) > 0;)
            for (size_t i = 0; i < n; ++i) got.insert(got.end(), {block[0][i], block[1][i]});
        EXPECT_EQ(got, c.samples) << c.name;
        EXPECT_EQ(reader.Frames(), 3u) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(reader.IsCut(), c.strict) << c.name;
    }
}

// An output of unknown length written into a pipe keeps the sizes of a stream in its header
// (it cannot seek back), and reads back whole.
TEST(WavFile, UnknownLengthIntoAPipeKeepsTheSizesOfAStream) {
    Pipe pipe;
    ASSERT_TRUE(pipe.Made());
    std::FILE* f = ::fdopen(::dup(pipe.WriteEnd()), "wb");
    ASSERT_NE(f, nullptr);
    pipe.CloseWriteEnd();
    xhwav::WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(f, 48000, 1, xhwav::WavSampleFormat::kPcm16, xhwav::kUnknownFrames, error)) << error;
    ASSERT_TRUE(writer.Write({{0.5, -0.25}}, 2, error)) << error;
    EXPECT_TRUE(writer.Finish(error)) << error;
    std::fclose(f);
    std::ifstream in(pipe.ReadName(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<uint8_t> expected = xhwav::EncodeWav(48000, {{0.5, -0.25}}, xhwav::WavSampleFormat::kPcm16);
    for (size_t at : {4, 5, 6, 7, 40, 41, 42, 43}) expected[at] = 0xFF;
    EXPECT_EQ(bytes, expected);
}

// A write cut off by the file size limit fails and leaves the file it would replace as it was.
TEST(WavFile, WholeFileWriteThatFailsKeepsTheOldFile) {
    const std::string path = ScratchFile("kept.wav");
    std::ofstream(path, std::ios::binary) << "old";
    xh::testing::FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.set());
    std::string error;
    const bool written =
        xhwav::WriteWavFile(path, {48000, {std::vector<double>(4800, 0.5)}}, xhwav::WavSampleFormat::kPcm16, error);
    limit.lift();
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot write " + path);
    ExpectTheOldFile(path);
    std::filesystem::remove(path);
}

// The temporary file's first name taken already (another user's file in a shared folder, here
// a folder that cannot be removed): the write goes through another name, and none is left.
TEST(WavFile, WholeFileWriteBesideATakenTemporaryNameTakesAnother) {
    const std::string path = ScratchFile("taken.wav");
    const std::string taken = path + "." + std::to_string(xhplat::CurrentProcessId()) + ".part";
    std::filesystem::create_directories(taken + "/inside");
    std::ofstream(path, std::ios::binary) << "old";
    std::string error;
    EXPECT_TRUE(xhwav::WriteWavFile(path, {48000, {std::vector<double>(1, 0.0)}}, xhwav::WavSampleFormat::kPcm16,
                                    error))
        << error;
    // The 44-byte head and one 16-bit sample.
    EXPECT_EQ(std::filesystem::file_size(path), 46u);
    const std::string prefix = std::filesystem::path(path).filename().string() + ".";
    size_t left = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        left += e.path().filename().string().rfind(prefix, 0) == 0;
    EXPECT_EQ(left, 1u);  // the folder alone
    std::filesystem::remove_all(taken);
    std::filesystem::remove(path);
}

// A file made read-only is not replaced: the write is refused, as an open for writing is. Run
// as a user the mode binds (root writes any file).
TEST(WavFile, WholeFileWriteOverAReadOnlyFileIsRefused) {
    const std::string folder = ScratchFile("read_only");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/kept.wav";
    std::ofstream(path, std::ios::binary) << "old";
    ::chmod(path.c_str(), 0444);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
        std::string error;
        const bool written = xhwav::WriteWavFile(path, {48000, {{0.5}}}, xhwav::WavSampleFormat::kPcm16, error);
        ::_exit(written ? 1 : error == "cannot write " + path ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ExpectTheOldFile(path);
    std::filesystem::remove_all(folder);
}

// A link whose file is not there yet: the file is made where it points, and the link stays.
TEST(WavFile, WholeFileWriteThroughALinkToNoFileMakesItsFile) {
    const std::string folder = ScratchFile("dangling");
    std::filesystem::create_directories(folder + "/renders");
    const std::string link = folder + "/out.wav";
    std::filesystem::create_symlink("renders/named.wav", link);
    std::string error;
    ASSERT_TRUE(xhwav::WriteWavFile(link, {48000, {{0.5}}}, xhwav::WavSampleFormat::kPcm16, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::file_size(folder + "/renders/named.wav"), 46u);
    std::filesystem::remove_all(folder);
}

// A short file stays buffered until the close; a device that takes nothing fails the write.
TEST(WavFile, WholeFileWriteThatCannotBeFinishedFails) {
    std::string error;
    EXPECT_FALSE(xhwav::WriteWavFile("/dev/full", {48000, {{0.5}}}, xhwav::WavSampleFormat::kPcm16, error));
    EXPECT_EQ(error, "cannot write /dev/full");
}
#endif
