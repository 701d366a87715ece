// The controls over the channel strip's own placeholder art, checked through the art's frame
// codes: one frame of a small editor with an open guide dial, a highlighted drive knob, a
// modified Morph knob and a value text, and one with the morph-data browser, the knee switch,
// an on/off button, a meter, the morph-data name button and the about picture. With
// XH_CHSTRIP_GUI_PNG (and XH_CHSTRIP_GUI2_PNG) set, the frames are also written there as PNGs
// to look at.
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
#include "../klmd_temp_folder.h"
#include "dgm_aboutpicture.h"
#include "klmd_manager.h"
#include "quiet_wrapper.h"
#include "zchannel_stripeffect.h"
#include "zchannel_stripstorage.h"
#include "zdgm_animvumeter.h"
#include "zdgm_buttons.h"
#include "zdgm_filedialog.h"
#include "zdgm_kneeswitch.h"

namespace chguitest {
namespace {

// Each test builds a small editor, puts its controls into known states, draws one frame to an
// off-screen canvas and reads back which art frame appears at chosen points. The art table
// supplies the cell sizes and frame counts, so the layouts and the reading points follow the art.
// The build function only runs once the editor opens, and it fills the control pointers held by
// the test, so every call on a control has to come after Open(). Values and input follow, then the
// drawing, then the checks.
class RenderTest : public StripGuiTest {};

// Three frame checks share one drawing, so the states have to hold together: the guide is still
// held open by the pressed button while the drive knob is highlighted and the Morph knob is marked
// modified.
TEST_F(RenderTest, OneFrameOverThePlaceholderArt) {
#if !XH_ART_HAVE_DATA
    // The body under #else is compiled out in this case, so the test counts as skipped, not
    // failed, and no PNG is written.
    GTEST_SKIP() << "this build carries no art pixels";
#else
    const xh::art::ImageInfo* knobArt = xh::art::findImage("klcs_knb.png");
    const xh::art::ImageInfo* guideArt = xh::art::findImage("klcs_knb_gid.png");
    const xh::art::ImageInfo* driveArt = xh::art::findImage("klcs_knb_drv.png");
    const xh::art::ImageInfo* morphArt = xh::art::findImage("klcs_knb_mrp.png");
    const xh::art::ImageInfo* fontArt = xh::art::findImage("klcs_fon.png");
    // Stops the test before a null entry is read for its cell size just below.
    ASSERT_TRUE(knobArt && guideArt && driveArt && morphArt && fontArt);
    // Knob, guide and drive cells are taken as square: the one width also serves as the height in
    // their rectangles. The Morph cell keeps a separate width and height.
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
        // The function ignores the value, so the picture shows the same text whatever parameter 0
        // is. It writes six bytes to the buffer, counting the closing zero.
        text->SetToTextFunction([](float, char* out) { std::strcpy(out, "12.5k"); });
        e.AddControl(text);
        drive = ZDGM_DriveDial::Create(&e, {300, 60, 300 + d, 60 + d}, 2, e.GetBitmap("klcs_knb_drv.png"), back,
                                       driveArt->frames, d, kZDialClockwise, 30, 330, d / 2, d / 2, 0, 1, 2);
        e.AddControl(drive);
        morph = ZDGM_MorphDial::Create(&e, {360, 180, 360 + mw, 180 + mh}, 1, e.GetBitmap("klcs_knb_mrp.png"), back,
                                       morphArt->frames, mh, kZDialClockwise, 30, 330, mw / 2, mh / 2, 0, 1, 2,
                                       {0, 0, mw, mh}, {0, 0, mw, mh});
        e.AddControl(morph);
        // The guide starts from the knob's corner and size, {150, 150} and {k, k}, and is given
        // {g, g} as its full size. The check at the knob's centre reads the guide's art, so the
        // guide has to lie over the knob there.
        guide = ZDGM_GuideUpperDial::Create(&e, {150, 150}, {k, k}, {g, g}, 0, e.GetBitmap("klcs_knb_gid.png"),
                                            guideArt->frames, g, kZDialClockwise, 30, 330, g / 2, g / 2);
        e.AddControl(guide);
        guide->Hide();
        // Each dial needs a pointer to the other, so the links are made only after both exist.
        knob->SetGuideDial(guide);
        guide->SetKnob(knob);
    };
    Open();
    // The frame is the value times 100, as for a strip of 101 frames: 0.3 gives 30, 0.75 gives 75
    // and 0.5 gives 50.
    SetParam(0, 0.3f);   // frame 30
    SetParam(1, 0.75f);  // frame 75
    SetParam(2, 0.5f);   // frame 50
    drive->ShowHighlight(true, true);
    morph->SetMorphModified(true);
    // The guide opens on a press on the knob and grows to its full size.
    const ZPoint centre{150 + k / 2, 150 + k / 2};
    Press(centre, 1000);
    // These are 23 idle steps of 10 ms, up to 230 ms after the press. IdleAt passes on the buttons
    // set by Press, and nothing releases them, so the button counts as held all the way through.
    for (uint32_t t = 1010; t <= 1230; t += 10) IdleAt(t, centre);
    // A guide still growing would make the frame check at its middle meaningless, so the test ends
    // here if it is not fully open.
    ASSERT_EQ(guide->GetState(), ZDGM_GuideUpperDial::kOpen);

    wmqtest::Screen screen(560, 315);
    editor.DrawAll(&screen.canvas, 1240);
    EXPECT_EQ(FrameAt(screen, guideArt, centre.x, centre.y), 30);         // the guide's middle at natural size
    // The highlighted column does not change the expected number: it is 50, from the value 0.5
    // alone. The same holds for the modified Morph knob below.
    EXPECT_EQ(FrameAt(screen, driveArt, 300 + d / 2, 60 + d / 2), 50);     // drive knob, highlighted column
    EXPECT_EQ(FrameAt(screen, morphArt, 360 + mw / 2, 180 + mh / 2), 75);  // Morph knob, modified column
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());

    // A failed EXPECT does not end the test, so the picture is written even when a frame above is
    // wrong.
    WritePngIfAsked(screen, "XH_CHSTRIP_GUI_PNG");
#endif
}

// The parts of the layout that are not taken from the art, such as the knee zones and the dialog's
// parts, are fixed editor coordinates and must be moved together with the rectangles they belong
// to.
TEST_F(RenderTest, BrowserSwitchButtonsAndMeterOverThePlaceholderArt) {
#if !XH_ART_HAVE_DATA
    GTEST_SKIP() << "this build carries no art pixels";
#else
    // Declared first so that it is destroyed last, after the storage that was opened on its path.
    chstriptest::TempFolder folder;
    folder.file("Factory/Vocal.kld", 512);
    folder.file("Factory/Drums.kld", 512);
    folder.file("Bass.kld", 512);
    folder.file("Guitar.kld", 512);
    folder.file("Piano.kld", 512);
    ZChannel_StripStorage stripStorage(folder.utf8());
    KLMD_Manager* manager = stripStorage.GetMorphDataManager();
    manager->SetCurrent(manager->FindByName("Drums"));
    chstrip::QuietWrapper effectWrapper;
    ZChannel_StripEffect effect(&effectWrapper);
    // The effect and the manager are given the same set name, so both agree on what is current.
    effect.SetMorphDataName("Drums");
    // The fixture's wrapper outlives this local effect, which is why the pointer is cleared again
    // at the end.
    wrapper.effect = &effect;

    const xh::art::ImageInfo* kneeArt = xh::art::findImage("klcs_tsw.png");
    const xh::art::ImageInfo* meterArt = xh::art::findImage("klcs_lmt_cmp.png");
    const xh::art::ImageInfo* onArt = xh::art::findImage("klcs_nsw_cmp.png");
    ASSERT_TRUE(kneeArt && meterArt && onArt);
    const int32_t kh = kneeArt->cellHeight(), mh = meterArt->cellHeight(), mw = meterArt->cellWidth();
    const ZRect kneeRect{20, 40, 20 + kneeArt->cellWidth(), 40 + kh};
    const ZRect meterRect{150, 40, 150 + mw, 40 + mh};
    const ZRect onRect{20, 120, 20 + onArt->cellWidth(), 120 + onArt->cellHeight()};
    const ZRect dialogRect{300, 20, 532, 289};

    ZDGM_FileDialog* dialog = nullptr;
    ZDGM_KneeSwitch* knee = nullptr;
    ZDGM_AnimVuMeter* meter = nullptr;
    ZDGM_AnimOnOffButton* onOff = nullptr;
    editor.build = [&](wmqtest::TestEditor& e) {
        e.AddControl(ZBitmapPicture::Create(&e, {0, 0, 560, 315}, kZNoTag, e.GetBitmap("klcs_bak.png"), {0, 0}));
        // Three zones of 39 x 13 pixels lie edge to edge from x = 20 to 137, starting at the knee
        // rectangle's top left corner.
        const ZRect zones[3] = {{20, 40, 59, 53}, {59, 40, 98, 53}, {98, 40, 137, 53}};
        knee = ZDGM_KneeSwitch::Create(&e, kneeRect, 7, e.GetBitmap("klcs_tsw.png"), e.GetBitmap("klcs_tsw.png"), 3, kh,
                                       zones);
        // One step is a third of the range, so the value 0.5 set later falls between 1/3 and 2/3,
        // in the middle position.
        knee->SetStep(1.0f / 3);
        e.AddControl(knee);
        meter = ZDGM_AnimVuMeter::Create(&e, meterRect, 0, e.GetBitmap("klcs_lmt_cmp.png"), meterArt->frames, mh,
                                         {0, 0});
        e.AddControl(meter);
        onOff = ZDGM_AnimOnOffButton::Create(&e, onRect, 8, e.GetBitmap("klcs_nsw_cmp.png"), onArt->frames,
                                             onArt->cellHeight(), {0, 0}, 0, kZOnAtRelease | kZOffAtRelease);
        e.AddControl(onOff);
        e.AddControl(ZDGM_KLMDTextButton::Create(&e, {20, 220, 237, 241}, 10, e.GetBitmap("klcs_pdm.png"), {0, 0},
                                                 {4, 0, 213, 21}, 12, {255, 255, 255}, &stripStorage,
                                                 kZClickOnPress, 100));
        e.AddControl(DGM_AboutPicture::Create(&e, {20, 250, 280, 305}, kZNoTag, e.GetBitmap("klcs_bak_abt.png"),
                                              {20, 250}, "XH-LN4 Channel Strip", {8, 4, 252, 26}, "Version 1.0",
                                              {8, 28, 252, 50}, 14, {255, 255, 255}));
        dialog = ZDGM_FileDialog::Create(&e, dialogRect, 11, e.GetBitmap("klcs_bak_dlg.png"));
        dialog->SetFontSize(11);
        dialog->SetRowsPerPage(8);
        // The part is 62 x 19 pixels, and the check further down reads its centre at (347, 264),
        // since 19 / 2 rounds down to 9.
        dialog->SetPart(ZDGM_FileDialog::kPartOk, e.GetBitmap("klcs_nsw_ok.png"), 3, {316, 255, 378, 274});
        dialog->SetPart(ZDGM_FileDialog::kPartCancel, e.GetBitmap("klcs_nsw_ccl.png"), 2, {400, 255, 460, 272});
        // The list is 200 pixels high. The scroll column beside it fills the same span, y = 40 to
        // 240, without gaps: top, up, track, down, bottom. Changing one height means shifting its
        // neighbours.
        dialog->SetPart(ZDGM_FileDialog::kPartList, nullptr, 0, {310, 40, 500, 240});
        dialog->SetPart(ZDGM_FileDialog::kPartTop, e.GetBitmap("klcs_nsw_top.png"), 2, {508, 40, 523, 54});
        dialog->SetPart(ZDGM_FileDialog::kPartUp, e.GetBitmap("klcs_nsw_up.png"), 2, {508, 54, 523, 68});
        dialog->SetPart(ZDGM_FileDialog::kPartDown, e.GetBitmap("klcs_nsw_dwn.png"), 2, {508, 212, 523, 226});
        dialog->SetPart(ZDGM_FileDialog::kPartBottom, e.GetBitmap("klcs_nsw_btm.png"), 2, {508, 226, 523, 240});
        dialog->SetPart(ZDGM_FileDialog::kPartTrack, nullptr, 0, {508, 68, 523, 212});
        dialog->SetThumbStyle(2, 0, 28, 42, 57);
        dialog->SetFolderIcon(e.GetBitmap("klcs_nsw_fld.png"), {0, 0, 9, 8}, 2, 8);
        // The manager has to be set before Show(), which relies on it to find the folder and the
        // current set.
        dialog->SetManager(manager);
        e.AddControl(dialog);
        dialog->Hide();
    };
    Open();
    // This goes to the editor's controls only, whereas SetParam would write the storage as well.
    editor.SetParameterValue(7, 0.5f);   // the knee's middle position
    // Lighting the switch adds 3 to its frame, one full set of positions, so the middle goes from
    // 1 to 4.
    knee->SetLit(true, true);
    editor.SetParameterValue(8, 1.0f);   // on
    meter->SetValue(1.0f);              // full gain reduction: frame 36
    dialog->Show();                     // opens Factory and puts the cursor on Drums
    // The row number, counted from 0, depends on the files created at the top, so changing that
    // set can change it.
    ASSERT_EQ(dialog->RowOf(dialog->GetCursor()), 1);

    wmqtest::Screen screen(560, 315);
    editor.DrawAll(&screen.canvas, 1000);
    // Frames read at their cells' centres.
    EXPECT_EQ(FrameAt(screen, kneeArt, kneeRect.left + kneeArt->cellWidth() / 2, kneeRect.top + kh / 2), 4);  // lit middle: 1 + 3
    EXPECT_EQ(FrameAt(screen, meterArt, meterRect.left + mw / 2, meterRect.top + mh / 2), 36);
    EXPECT_EQ(FrameAt(screen, onArt, onRect.left + onArt->cellWidth() / 2, onRect.top + onArt->cellHeight() / 2), 1);
    // OK (62 x 19 cells) inactive on the current set.
    EXPECT_EQ(FrameAt(screen, xh::art::findImage("klcs_nsw_ok.png"), 316 + 62 / 2, 255 + 19 / 2), 0);
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());
    WritePngIfAsked(screen, "XH_CHSTRIP_GUI2_PNG");
    // The controls hold pointers to the storage, its manager and the bitmaps, so the editor is
    // closed while the local objects still exist.
    editor.Close();
    wrapper.effect = nullptr;
#endif
}

}  // namespace
}  // namespace chguitest
