// A small headless editor for the channel strip's own controls: the framework's test editor
// with a listener that records the controls' messages, test film strips whose cells carry
// the art's frame codes, and input helpers that set the event time of every call.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../../wmq/common/gui/tests/editor_fixture.h"
#include "../../../wmq/common/gui/tests/film_strip.h"
#include "qpn3host/editorsession.h"
#include "xh/art/frame_code.h"

namespace chguitest {

// Test strips: a 40 x 40 knob in three columns (normal, highlighted, disabled), its 80 x 80
// guide, a 60 x 60 morph knob in three columns (normal, highlighted, modified) and the editor
// background.
inline constexpr const char* kKnob = "test knob 40";
inline constexpr const char* kGuide = "test guide 80";
inline constexpr const char* kMorph = "test morph 60";
inline constexpr const char* kBack = "test background";
inline constexpr const char* kGlyphs = "test glyphs";
inline constexpr const char* kGlyphChars = "0123456789 .,=/F-+kIN";
inline constexpr int32_t kFrames = 101;

// With the environment variable set, the screen is written to the PNG file it names.
inline void WritePngIfAsked(const wmqtest::Screen& screen, const char* variable) {
    const char* path = std::getenv(variable);
    if (!path) return;
    qpn3host::Picture picture;
    picture.width = screen.imp.GetWidth();
    picture.height = screen.imp.GetHeight();
    picture.rgba = screen.imp.GetPixels().rgba;
    EXPECT_TRUE(qpn3host::writePng(path, picture));
}

// Records what the controls tell their listeners, beside the editor.
class Recorder : public ZListener {
public:
    struct Note {
        int32_t code;
        void* from;
    };
    void Message(int32_t code, void* data) override { notes.push_back({code, data}); }
    void ValueChanged(int32_t, float value) override { values.push_back(value); }
    std::vector<int32_t> Codes() const {
        std::vector<int32_t> codes;
        for (const Note& n : notes) codes.push_back(n.code);
        return codes;
    }
    void Clear() {
        notes.clear();
        values.clear();
    }
    std::vector<Note> notes;
    std::vector<float> values;
};

// True when the text is whole UTF-8: no cut or stray sequence.
inline bool IsWholeUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                                         : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// The frame whose code a test strip shows at a point (wmqtest::RegisterFilmStrip); -1 for no
// code.
inline int32_t ScreenFrameAt(const wmqtest::Screen& screen, int32_t x, int32_t y) {
    const ZRgba c = screen.At(x, y);
    if (c.a != 255) return -1;
    return xh::art::frameOfCode({c.r, c.g, c.b});
}

// The frame of the shipped art strip `art` drawn with its cell's centre at (x, y); -1 for none.
inline int32_t ArtFrameAt(const wmqtest::Screen& screen, const xh::art::ImageInfo* art, int32_t x, int32_t y) {
    return xh::art::frameAround(*art, x, y, [&](int32_t px, int32_t py) {
        const ZRgba c = screen.At(px, py);
        return xh::art::Rgb{c.r, c.g, c.b};
    });
}

class StripGuiTest : public wmqtest::EditorTest {
protected:
    StripGuiTest() {
        wmqtest::RegisterFilmStrip(wrapper, kKnob, 120, 40, kFrames);
        wmqtest::RegisterFilmStrip(wrapper, kGuide, 80, 80, kFrames);
        wmqtest::RegisterFilmStrip(wrapper, kMorph, 180, 60, kFrames);
        wmqtest::RegisterFilmStrip(wrapper, kGlyphs, 15, 11, 21);
        wmqtest::RegisterBackground(wrapper, kBack, 400, 300);
    }

    // The control joins the editor (which hands values back) and the recorder.
    template <class Control>
    Control* Add(Control* control) {
        editor.AddControl(control);
        control->AddListener(&recorder);
        return control;
    }

    bool Press(ZPoint p, uint32_t t, int32_t buttons = kZButtonLeft) {
        eventImp.SetTime(t);
        eventImp.SetButtons(buttons);
        return editor.OnMouseDown(&event, p, buttons, 0, t);
    }
    bool Drag(ZPoint p, uint32_t t) {
        eventImp.SetTime(t);
        return editor.OnMouseMove(&event, p, kZButtonLeft, 0, t);
    }
    bool Release(ZPoint p, uint32_t t) {
        eventImp.SetTime(t);
        eventImp.SetButtons(0);
        return editor.OnMouseUp(&event, p, 0, 0, t);
    }
    bool Wheel(ZPoint p, int32_t delta, uint32_t t) {
        eventImp.SetTime(t);
        return editor.OnMouseWheel(&event, p, delta, t);
    }
    bool Key(int32_t code, uint32_t t) {
        eventImp.SetTime(t);
        return editor.OnKeyDown(&event, 0, 0, code, t);
    }
    void IdleAt(uint32_t t, ZPoint p = {0, 0}) {
        eventImp.SetTime(t);
        editor.OnIdle(&event, p, eventImp.GetMouseButtons(), 0, t);
    }

    // A parameter value as the host would set it: in the storage and in the controls.
    void SetParam(int32_t tag, float value) {
        storage.SetNormalizedValue(tag, value);
        editor.SetParameterValue(tag, value);
    }

    static int32_t FrameAt(const wmqtest::Screen& screen, int32_t x, int32_t y) { return ScreenFrameAt(screen, x, y); }
    static int32_t FrameAt(const wmqtest::Screen& screen, const xh::art::ImageInfo* art, int32_t x, int32_t y) {
        return ArtFrameAt(screen, art, x, y);
    }

    Recorder recorder;
};

}  // namespace chguitest
