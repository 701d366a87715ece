// The controls over the channel strip's own placeholder art: one frame of a small editor with
// an open guide dial, a highlighted drive knob, a modified Morph knob and a value text, checked
// through the art's frame codes. With XH_CHSTRIP_GUI_PNG set, the frame is also written there
// as a PNG to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "controls/zpicture.h"
#include "qpn3host/editorsession.h"
#include "strip_gui_fixture.h"
#include "xh/art/art.h"
#include "zdgm_editdial.h"
#include "zdgm_fonttextedit.h"
#include "zdgm_guidedial.h"

namespace chguitest {
namespace {

class RenderTest : public StripGuiTest {};

TEST_F(RenderTest, OneFrameOverThePlaceholderArt) {
#if !XH_ART_HAVE_DATA
    GTEST_SKIP() << "this build carries no art pixels";
#else
    const xh::art::ImageInfo* knobArt = xh::art::findImage("klcs_knb.png");
    const xh::art::ImageInfo* guideArt = xh::art::findImage("klcs_knb_gid.png");
    const xh::art::ImageInfo* driveArt = xh::art::findImage("klcs_knb_drv.png");
    const xh::art::ImageInfo* morphArt = xh::art::findImage("klcs_knb_mrp.png");
    const xh::art::ImageInfo* fontArt = xh::art::findImage("klcs_fon.png");
    ASSERT_TRUE(knobArt && guideArt && driveArt && morphArt && fontArt);
    const int32_t k = knobArt->cellWidth(), g = guideArt->cellWidth();
    const int32_t d = driveArt->cellWidth();
    const int32_t mw = morphArt->cellWidth(), mh = morphArt->cellHeight();

    ZDGM_GuideLowerDial* knob = nullptr;
    ZDGM_GuideUpperDial* guide = nullptr;
    ZDGM_DriveDial* drive = nullptr;
    ZDGM_MorphDial* morph = nullptr;
    ZDGM_FontTextEdit* text = nullptr;
    editor.build = [&](wmqtest::TestEditor& e) {
        ZBitmap* back = e.GetBitmap("klcs_bak.png");
        e.AddControl(ZBitmapPicture::Create(&e, {0, 0, 560, 315}, kZNoTag, back, {0, 0}));
        const ZRect knobRect{150, 150, 150 + k, 150 + k};
        knob = ZDGM_GuideLowerDial::Create(&e, knobRect, 0, e.GetBitmap("klcs_knb.png"), back, knobArt->frames, k,
                                           kZDialClockwise, 30, 330, k / 2, k / 2, 0, 1, 2);
        e.AddControl(knob);
        text = ZDGM_FontTextEdit::Create(&e, {130, 215, 190, 226}, 0, e.GetBitmap("klcs_fon.png"), fontArt->glyphs,
                                         fontArt->glyphWidth, fontArt->glyphHeight, 2, {0, 0}, kZTextEditOpens, 0, 1,
                                         2);
        text->SetToTextFunction([](float, char* out) { std::strcpy(out, "12.5k"); });
        e.AddControl(text);
        drive = ZDGM_DriveDial::Create(&e, {300, 60, 300 + d, 60 + d}, 2, e.GetBitmap("klcs_knb_drv.png"), back,
                                       driveArt->frames, d, kZDialClockwise, 30, 330, d / 2, d / 2, 0, 1, 2);
        e.AddControl(drive);
        morph = ZDGM_MorphDial::Create(&e, {360, 180, 360 + mw, 180 + mh}, 1, e.GetBitmap("klcs_knb_mrp.png"), back,
                                       morphArt->frames, mh, kZDialClockwise, 30, 330, mw / 2, mh / 2, 0, 1, 2,
                                       {0, 0, mw, mh}, {0, 0, mw, mh});
        e.AddControl(morph);
        guide = ZDGM_GuideUpperDial::Create(&e, {150, 150}, {k, k}, {g, g}, 0, e.GetBitmap("klcs_knb_gid.png"),
                                            guideArt->frames, g, kZDialClockwise, 30, 330, g / 2, g / 2);
        e.AddControl(guide);
        guide->Hide();
        knob->SetGuideDial(guide);
        guide->SetKnob(knob);
    };
    Open();
    SetParam(0, 0.3f);   // frame 30
    SetParam(1, 0.75f);  // frame 75
    SetParam(2, 0.5f);   // frame 50
    drive->ShowHighlight(true, true);
    morph->SetMorphModified(true);
    // The guide opens on a press on the knob and grows to its full size.
    const ZPoint centre{150 + k / 2, 150 + k / 2};
    Press(centre, 1000);
    for (uint32_t t = 1010; t <= 1230; t += 10) IdleAt(t, centre);
    ASSERT_EQ(guide->GetState(), ZDGM_GuideUpperDial::kOpen);

    wmqtest::Screen screen(560, 315);
    editor.DrawAll(&screen.canvas, 1240);
    EXPECT_EQ(FrameAt(screen, centre.x, centre.y), 30);            // the guide's middle at natural size
    EXPECT_EQ(FrameAt(screen, 300 + d / 2, 60 + d / 2), 50);        // drive knob, highlighted column
    EXPECT_EQ(FrameAt(screen, 360 + mw / 2, 180 + mh / 2), 75);     // Morph knob, modified column
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());

    if (const char* path = std::getenv("XH_CHSTRIP_GUI_PNG")) {
        qpn3host::Picture picture;
        picture.width = screen.imp.GetWidth();
        picture.height = screen.imp.GetHeight();
        picture.rgba = screen.imp.GetPixels().rgba;
        EXPECT_TRUE(qpn3host::writePng(path, picture));
    }
#endif
}

}  // namespace
}  // namespace chguitest
