// The qpn3host tool on the probe plug-in, run as a separate program: WAV in and out
// bit-exact, output changes as CSV, state saved and reloaded, assertion and input errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "module_fixture.h"
#include "qpn3host/editorsession.h"
#include "qpn3host/hostobjects.h"
#include "qpn3host/statefile.h"
#include "qpn3host/wavfile.h"
#include "xh/art/bitmap_font.h"
#include "xh/art/png_image.h"
#include "xhplat/process.h"

using namespace qpn3host;

namespace {

std::u16string folder() {
    return xhplat::FolderOf(xhplat::ModuleFilePath());
}

// A file in the test folder; name may lead into another folder with '/'.
std::string inFolder(const std::string& name) {
    std::u16string path = folder() + xhplat::kPathSeparator + toUtf16(name);
    for (char16_t& c : path)
        if (c == u'/') c = xhplat::kPathSeparator;
    return toUtf8(path.c_str());
}

// Runs the tool with a module (the probe by default; a path in the test folder); the exit
// code, or -1 when it did not end in time.
int runTool(std::vector<std::string> args, const std::string& module = QPN3_PROBE_MODULE_FILE) {
    std::vector<std::u16string> wide;
    bool commandSeen = false;
    for (const std::string& a : args) {
        wide.push_back(toUtf16(a));
        if (!commandSeen && a != "--allow-asserts") {
            wide.push_back(toUtf16(inFolder(module)));
            commandSeen = true;
        }
    }
    xhplat::Process tool;
    uint32_t error = 0;
    if (!tool.Start(folder() + xhplat::kPathSeparator + toUtf16(QPN3HOST_TOOL_FILE), wide, folder(), &error))
        return -2;
    uint32_t code = 0;
    if (tool.Wait(120000, &code) != 0) return -1;
    return int(code);
}

// A file the tool wrote, read with `parse`.
template <typename T, typename Parse>
T readParsed(const std::string& path, Parse parse) {
    std::vector<uint8> bytes;
    std::string error;
    T value;
    EXPECT_TRUE(readFile(path, bytes, error)) << error;
    EXPECT_TRUE(parse(bytes, value, error)) << error;
    return value;
}

Audio readWav(const std::string& path) {
    return readParsed<Audio>(path, [](const auto& b, Audio& a, std::string& e) { return parseWav(b, a, e); });
}

std::string readText(const std::string& path) {
    std::vector<uint8> bytes;
    std::string error;
    readFile(path, bytes, error);
    return std::string(bytes.begin(), bytes.end());
}

// The generated ramp: (s mod 256) / 256 - 0.5, exact in 32-bit samples.
double ramp(int s) {
    return double(s % 256) / 256. - 0.5;
}

TEST(Tool, ProcessIsBitExactAndWritesTheChanges) {
    for (const char* size : {"32", "64"}) {
        const std::string out = inFolder(std::string("tool_out") + size + ".wav");
        const std::string csv = inFolder(std::string("tool_changes") + size + ".csv");
        ASSERT_EQ(runTool({"process", "--generate", "ramp", "--length", "300", "--channels", "2", "--rate", "48000",
                           "--block", "64", "--sample-size", size, "--param", "0@100=0.25", "--note", "64@70-90:0.5",
                           "--out", out, "--changes", csv}),
                  0);
        const Audio audio = readWav(out);
        ASSERT_EQ(audio.channels.size(), 2u);
        ASSERT_EQ(audio.frames(), 300u);
        EXPECT_EQ(audio.sampleRate, 48000.);
        // Gain 2 x 0.5 = 1 up to sample 99, 2 x 0.25 = 0.5 from sample 100.
        int wrong = 0;
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 300; ++s) wrong += audio.channels[size_t(c)][size_t(s)] != ramp(s) * (s < 100 ? 1. : 0.5);
        EXPECT_EQ(wrong, 0) << size;

        const std::string changes = readText(csv);
        EXPECT_EQ(changes.rfind("sample,id,value\n", 0), 0u);
        // Block 0: peak |ramp(0)| = 0.5. Block 128..191 at gain 0.5: peak ramp(191) x 0.5 =
        // (191 / 256 - 0.5) / 2 = 0.123046875. The note at 70: 64 / 127.
        EXPECT_NE(changes.find("\n0,268435456,0.5\n"), std::string::npos) << changes;
        EXPECT_NE(changes.find("\n128,268435456,0.123046875\n"), std::string::npos) << changes;
        EXPECT_NE(changes.find("\n70,1,0.5039370078740157\n"), std::string::npos) << changes;
    }
}

TEST(Tool, WavThroughAtUnityIsUnchanged) {
    const std::string first = inFolder("tool_sine.wav");
    const std::string second = inFolder("tool_sine_again.wav");
    ASSERT_EQ(runTool({"process", "--generate", "sine:997", "--length", "1000", "--block", "100", "--out", first}), 0);
    ASSERT_EQ(runTool({"process", "--in", first, "--block", "37", "--out", second}), 0);
    EXPECT_EQ(readText(first), readText(second));
    EXPECT_EQ(readText(first).size(), 44u + 1000u * 2u * 4u);
}

TEST(Tool, StateSavedAndReloaded) {
    const std::string state = inFolder("tool_state.bin");
    const std::string out = inFolder("tool_state_out.wav");
    ASSERT_EQ(runTool({"state", "--set", "0=0.25", "--save", state}), 0);
    PluginState saved;
    std::vector<uint8> bytes;
    std::string error;
    ASSERT_TRUE(readFile(state, bytes, error));
    ASSERT_TRUE(parseStateFile(bytes, saved, error)) << error;
    // "PRB1" and 0.25 as a little-endian double: 0x3FD0000000000000.
    EXPECT_EQ(saved.processor, (std::vector<uint8>{'P', 'R', 'B', '1', 0, 0, 0, 0, 0, 0, 0xD0, 0x3F}));
    ASSERT_EQ(runTool({"state", "--load", state}), 0);
    // The reloaded gain 2 x 0.25 halves an impulse.
    ASSERT_EQ(runTool({"process", "--state-in", state, "--generate", "impulse", "--length", "4", "--out", out}), 0);
    EXPECT_EQ(readWav(out).channels[0][0], 0.5);

    bytes.resize(bytes.size() - 3);
    ASSERT_TRUE(xhplat::WriteWholeFile(state, bytes, error));
    EXPECT_EQ(runTool({"state", "--load", state}), 1);
}

TEST(Tool, AssertionsAndBadInput) {
    const std::string out = inFolder("tool_assert.wav");
    // The probe reports a change of an unknown parameter: the run fails unless allowed.
    EXPECT_EQ(runTool({"process", "--generate", "silence", "--length", "8", "--param", "77@0=1", "--out", out}), 1);
    EXPECT_EQ(runTool({"--allow-asserts", "process", "--generate", "silence", "--length", "8", "--param", "77@0=1",
                       "--out", out}),
              0);

    const std::string junk = inFolder("tool_junk.wav");
    std::string error;
    ASSERT_TRUE(xhplat::WriteWholeFile(junk, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 9, 0, 0, 0},
                          error));
    EXPECT_EQ(runTool({"process", "--in", junk, "--out", out}), 1);
    // A bad command line ends with the usage and exit code 64; --help with 0.
    EXPECT_EQ(runTool({"--help"}), 0);
    EXPECT_EQ(runTool({"info", "--help"}), 0);
    EXPECT_EQ(runTool({"--bogus"}), 64);
    EXPECT_EQ(runTool({"info", "--bogus"}), 64);
    EXPECT_EQ(runTool({"process", "--generate", "noise", "--out", out}), 64);
    EXPECT_EQ(runTool({"process", "--generate", "silence", "--block", "0", "--out", out}), 64);
    EXPECT_EQ(runTool({"process", "--generate", "silence", "--note", "200@0", "--out", out}), 64);
    EXPECT_EQ(runTool({"process", "--generate", "silence", "--bogus", "1", "--out", out}), 64);
    // Rates a WAV file cannot state: past its 32-bit fields (2 channels of 4 bytes: at most
    // 536870911 Hz), not whole, not positive.
    for (const char* rate : {"1e12", "536870912", "44100.5", "0", "-48000"})
        EXPECT_EQ(runTool({"process", "--generate", "sine:440", "--rate", rate, "--out", out}), 64) << rate;
    EXPECT_EQ(runTool({"process", "--generate", "silence", "--length", "8", "--rate", "536870911", "--out", out}),
              0);
    EXPECT_EQ(readWav(out).sampleRate, 536870911.);
    // One channel of 4 bytes: up to 1073741823 Hz.
    EXPECT_EQ(runTool({"process", "--generate", "silence", "--length", "8", "--channels", "1", "--rate", "536870912",
                       "--out", out}),
              0);
    EXPECT_EQ(readWav(out).sampleRate, 536870912.);

    EXPECT_EQ(runTool({"info", "--do", "open"}), 64);
    // The editor's bus is mono or stereo; --channels belongs to editor and process alone.
    EXPECT_EQ(runTool({"editor", "--channels", "0"}), 64);
    EXPECT_EQ(runTool({"editor", "--channels", "3"}), 64);
    EXPECT_EQ(runTool({"params", "--channels", "2"}), 64);
    EXPECT_EQ(runTool({"state", "--out", out}), 64);
}

// ---- the stereo channel strip ----

constexpr ParamID kTotalGain = 17;

PluginState readState(const std::string& path) {
    return readParsed<PluginState>(
        path, [](const auto& b, PluginState& st, std::string& e) { return parseStateFile(b, st, e); });
}

class StripTool : public qpn3host_test::LoadedModule<> {
protected:
    std::u16string modulePath() const override { return toUtf16(inFolder(QPN3_STRIP_MODULE)); }

    // Total Gain as the controller has it after the state is loaded.
    double totalGainIn(const std::string& stateFile) {
        const PluginState state = readState(stateFile);
        PluginInstance plugin(module.factory(), processorClass, host, handler);
        EXPECT_TRUE(plugin.isValid());
        EXPECT_TRUE(plugin.loadState(state.processor, &state.controller));
        return plugin.getController()->getParamNormalized(kTotalGain);
    }
};

// A Total Gain change at sample 4096 (a block's first sample) to 0, that is -18 dB, in
// realtime and offline processing: the output is the same as without it up to sample 4095,
// differs from 4096 on, and once the gain's smoothing (10 ms) has settled it is the plain
// output times 10^(-18 / 20). The saved state holds the new value, 0 (the plain run's: the
// default 0.5, 0 dB).
TEST_F(StripTool, TotalGainChangesTheOutputAtItsSampleInBothModes) {
    for (const bool offline : {false, true}) {
        const std::string mode = offline ? "offline" : "realtime";
        std::vector<std::string> args = {"process", "--generate", "sine:1000", "--length", "16384", "--rate", "48000",
                                         "--block", "512"};
        if (offline) args.push_back("--offline");
        std::vector<std::string> plainArgs = args, changedArgs = args;
        const std::string plainOut = inFolder("strip plain " + mode + ".wav");
        const std::string changedOut = inFolder("strip changed " + mode + ".wav");
        const std::string plainState = inFolder("strip plain " + mode + ".bin");
        const std::string changedState = inFolder("strip changed " + mode + ".bin");
        plainArgs.insert(plainArgs.end(), {"--out", plainOut, "--state-out", plainState});
        changedArgs.insert(changedArgs.end(),
                           {"--param", "17@4096=0", "--out", changedOut, "--state-out", changedState});
        ASSERT_EQ(runTool(plainArgs, QPN3_STRIP_MODULE), 0) << mode;
        ASSERT_EQ(runTool(changedArgs, QPN3_STRIP_MODULE), 0) << mode;
        const Audio plain = readWav(plainOut), changed = readWav(changedOut);
        ASSERT_EQ(plain.channels.size(), 2u);
        ASSERT_EQ(changed.channels.size(), 2u);
        ASSERT_EQ(changed.frames(), 16384u);
        const double gain = std::pow(10.0, -18.0 / 20.0);
        for (size_t c = 0; c < 2; ++c) {
            const std::vector<double>& p = plain.channels[c];
            const std::vector<double>& q = changed.channels[c];
            EXPECT_TRUE(std::equal(p.begin(), p.begin() + 4096, q.begin())) << mode;
            EXPECT_NE(p[4096], q[4096]) << mode;
            int off = 0;
            for (size_t s = 12288; s < 16384; ++s) off += std::fabs(q[s] - p[s] * gain) > 1e-6;
            EXPECT_EQ(off, 0) << mode << " channel " << c;
        }
        EXPECT_EQ(totalGainIn(plainState), 0.5) << mode;
        EXPECT_EQ(totalGainIn(changedState), 0.0) << mode;
    }
}

// Changes are played in time order whatever the command line's order: two changes of Total
// Gain in one block, the later one (0) given first, leave 0 in the saved state.
TEST_F(StripTool, ChangesGivenOutOfOrderEndAtTheLatestValue) {
    const std::string out = inFolder("strip order.wav"), state = inFolder("strip order.bin");
    ASSERT_EQ(runTool({"process", "--generate", "sine:1000", "--length", "1024", "--block", "512", "--param",
                       "17@300=0", "--param", "17@100=1", "--out", out, "--state-out", state},
                      QPN3_STRIP_MODULE),
              0);
    EXPECT_EQ(totalGainIn(state), 0.0);
}

// Closing the editor mid-drag on the EQ graph's mid handle releases the button held: the
// editor gets the release, its gesture ends once, and after opening again the host holds no
// button, so a move makes no edit.
TEST_F(StripTool, ClosingTheEditorReleasesTheButtonsHeld) {
    const OpenEditor editor = openEditor();
    ASSERT_TRUE(editor.session);
    EditorSession& session = *editor.session;
    session.mouseDown(407, 90, EditorSession::kLeft);
    session.mouseMove(417, 90, 0);
    EXPECT_EQ(session.heldButtons(), EditorSession::kLeft);
    ASSERT_FALSE(handler->calls.empty());
    EXPECT_EQ(handler->calls.front(), "beginEdit 12");
    session.close();
    EXPECT_EQ(session.heldButtons(), 0u);
    EXPECT_EQ(std::count(handler->calls.begin(), handler->calls.end(), "endEdit 12"), 1);
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    const size_t seen = handler->calls.size();
    session.mouseMove(427, 80, 0);
    EXPECT_EQ(handler->calls.size(), seen);
}

// Mouse actions take the words the kit's mouse events carry, and no others. A bad action is a
// bad command line, refused before the module is looked at: a module that does not exist is
// never reached.
TEST(Tool, EditorMouseActionsTakeButtonsAndModifiers) {
    EXPECT_EQ(runTool({"editor", "--do", "press 1 2 left shift ctrl command alt", "--do", "move 3 4 alt", "--do",
                       "release 3 4 right alt", "--do", "click 5 6 middle", "--do", "wheel 3 4 1 shift"},
                      QPN3_STRIP_MODULE),
              0);
    for (const char* action : {"press 1 2 alt bogus", "move 1 2 left", "click 1 2 left right", "wheel 1 2 1 left",
                               "bogus 1 2", "", "png", "png  ", "close now", "open 1", "key 97 98", "key 97.5",
                               "find 1", "idle -1", "scale 0", "find 40000 10"}) {
        EXPECT_EQ(runTool({"editor", "--do", "find 1 1", "--do", action}, QPN3_STRIP_MODULE), 64) << action;
        EXPECT_EQ(runTool({"editor", "--do", action}, "no such module"), 64) << action;
    }
    EXPECT_EQ(runTool({"editor", "--do", "find 1 1"}, "no such module"), 1);
}

// Whether the text lies in the picture in the built-in 5 x 8 font, ink in one colour on
// another: the first glyph's box at (x, y), each next one 5 or 6 pixels on (cells of S / 2
// for the 11-pixel size).
bool textAt(const xh::art::PngImage& picture, std::string_view text, xh::art::Pixel ink, int x, int y) {
    if (text.empty()) return true;
    const xh::artgen::BitmapFont& font = xh::artgen::font5x8();
    if (x < 0 || y < 0 || x + font.width > picture.width || y + font.height > picture.height) return false;
    const uint8_t* rows = font.rows(text[0]);
    for (int r = 0; r < font.height; ++r)
        for (int c = 0; c < font.width; ++c)
            if ((picture.at(x + c, y + r) == ink) != (((rows[r] >> (font.width - 1 - c)) & 1) != 0)) return false;
    return textAt(picture, text.substr(1), ink, x + 5, y) || textAt(picture, text.substr(1), ink, x + 6, y);
}

int textCount(const xh::art::PngImage& picture, std::string_view text, xh::art::Pixel ink) {
    int found = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) found += textAt(picture, text, ink, x, y);
    return found;
}

// The morph-data button draws the library's name at size 11 in (171, 240, 251): it is in the
// picture once, as the font's glyphs.
TEST(Tool, StripEditorPictureHoldsTheMorphDataNameAsText) {
    const std::string png = inFolder("Strip Editor.png");
    ASSERT_EQ(runTool({"editor", "--do", "png " + png}, QPN3_STRIP_MODULE), 0);
    std::vector<uint8> bytes;
    std::string error;
    ASSERT_TRUE(readFile(png, bytes, error)) << error;
    xh::art::PngImage picture;
    ASSERT_TRUE(xh::art::decodePng(bytes, picture, &error)) << error;
    const xh::art::Pixel ink{171, 240, 251, 255};
    EXPECT_EQ(textCount(picture, "01 Basic", ink), 1);
    EXPECT_EQ(textCount(picture, "01 Basik", ink), 0);
}

TEST(WavFile, RejectsBrokenFiles) {
    struct Case {
        std::vector<uint8> bytes;
        const char* error;
    };
    const std::vector<uint8> fmt = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0,
                                    0x88, 0x58, 1, 0, 2, 0, 16, 0};
    auto riff = [](std::vector<uint8> body) {
        std::vector<uint8> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    std::vector<uint8> cut = fmt;
    cut.insert(cut.end(), {'d', 'a', 't', 'a', 6, 0, 0, 0, 0, 0x40, 0, 0xC0, 0x11});
    std::vector<uint8> bits = fmt;
    bits[22] = 12;
    // A block size that is not channels x sample bytes (4 for one 16-bit channel).
    std::vector<uint8> block = fmt;
    block[20] = 4;
    block.insert(block.end(), {'d', 'a', 't', 'a', 4, 0, 0, 0, 0, 0x40, 0, 0xC0});
    const Case cases[] = {
        {{'R', 'I', 'F', 'X'}, "not a RIFF WAVE file"},
        {riff({'d', 'a', 't', 'a', 0, 0, 0, 0}), "data chunk before the format chunk"},
        {riff({'L', 'I', 'S', 'T', 0xFF, 0xFF, 0xFF, 0xFF}), "chunk cut short"},
        {riff(fmt), "no data chunk"},
        {riff(bits), "unsupported sample format (format 1, 12 bits, 1 channels)"},
        {riff(block), "unsupported sample format (format 1, 16 bits, 1 channels)"},
        {riff(cut), "data chunk cut short"},
    };
    for (const Case& c : cases) {
        Audio audio;
        std::string error;
        EXPECT_FALSE(parseWav(c.bytes, audio, error));
        EXPECT_EQ(error, c.error);
    }
    // A rate beyond the 32-bit rate field is written as its largest value (byte rate: 8 per
    // frame of one 64-bit channel, modulo 2^32).
    for (const double rate : {1e12, 4294967295.0}) {
        Audio big;
        big.sampleRate = rate;
        big.channels.assign(1, std::vector<double>(1, 0.0));
        const std::vector<uint8> bytes = makeWav(big, 64);
        EXPECT_EQ(bytes[24] | bytes[25] << 8 | bytes[26] << 16 | uint32_t(bytes[27]) << 24, 4294967295u) << rate;
        EXPECT_EQ(bytes[28] | bytes[29] << 8 | bytes[30] << 16 | uint32_t(bytes[31]) << 24, 4294967288u) << rate;
    }
    // The whole frames of a cut data chunk are kept (5 of 6 bytes: two frames):
    // 0x4000 / 32768 = 0.5, 0xC000 = -16384 / 32768 = -0.5.
    Audio audio;
    std::string error;
    parseWav(riff(cut), audio, error);
    EXPECT_EQ(audio.channels[0], (std::vector<double>{0.5, -0.5}));
}

}  // namespace
