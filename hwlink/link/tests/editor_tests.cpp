// The linked editors: the strip's morph-data library on the linked storage, the editor view's
// parameter finder, device changes as editor message 20000, and the strip editor's cover,
// morph data and modified look as the device and the host extension move.
#include <memory>
#include <string>
#include <vector>

#include "controls/zpicture.h"
#include "gui/zpane.h"
#include "gui/zview.h"
#include "klmd_data.h"
#include "klmd_manager.h"
#include "link_test_support.h"
#include "qpn3host/editorsession.h"
#include "qpn3host/runloop.h"
#include "tests/edit_gestures.h"
#include "xhplat/thread.h"
#include "zchannel_stripeditor.h"
#include "zchannel_stripeffect.h"
#include "zchannel_striplinkedstorage.h"
#include "zdgm_editdial.h"
#include "znxqpn3editorviewwrapper.h"

using namespace hwlink_test;
using namespace Kestrafin;

namespace {

class LinkedEditor : public ::testing::Test, protected LinkedStripRig {
protected:
    void SetUp() override { ASSERT_EQ(pair.processorStarted, kResultOk); }
    void TearDown() override {
        if (session) session->close();
        session.reset();
    }
    Link::ZNXQpn3ControllerWrapper& controller() { return *pair.controller; }
    void Open() {
        session = std::make_unique<qpn3host::EditorSession>(pair.controller, &loop);
        std::string error;
        ASSERT_TRUE(session->open(error)) << error;
        view = dynamic_cast<Link::ZNXQpn3EditorViewWrapper*>(session->view());
        ASSERT_NE(view, nullptr);
        editor = dynamic_cast<ZChannel_StripEditor*>(view->GetGuiEditor());
        ASSERT_NE(editor, nullptr);
    }
    ZControl* Pane(int32_t tag) {
        auto& list = editor->GetControlList();
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.GetAtChecked(i)->GetTag() == tag) return list.GetAtChecked(i);
        return nullptr;
    }
    ZPoint Centre(int32_t tag) {
        ZControl* pane = Pane(tag);
        EXPECT_NE(pane, nullptr) << tag;
        if (!pane) return {};
        const ZRect r = pane->GetRect();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    bool Covered() { return editor->GetUnavailablePicture()->IsVisible(); }
    // The controller's timer tick, which hands queued device changes and attaches to the editors.
    void Tick() { controller().OnTimerFired(); }
    const char* Selected() {
        KLMD_Data* current = editor->GetMorphDataManager()->GetCurrent();
        return current ? current->GetName() : "";
    }

    std::unique_ptr<qpn3host::EditorSession> session;
    Link::ZNXQpn3EditorViewWrapper* view = nullptr;
    ZChannel_StripEditor* editor = nullptr;
};

// The strip effect and its morph-data button find the library on the linked storage as on
// the plug-in's own.
TEST_F(LinkedEditor, TheStripEffectFindsTheLibraryOfTheLinkedStorage) {
    auto* storage = dynamic_cast<Link::ZChannel_StripLinkedStorage*>(pair.processor->GetLinkStorage());
    ASSERT_NE(storage, nullptr);
    ASSERT_NE(storage->GetMorphDataManager(), nullptr);
    KLMD_Manager* manager = nullptr;
    ASSERT_TRUE(controller().GetEffect()->QueryObject(kChStripQueryLibrary, &manager));
    EXPECT_EQ(manager, storage->GetMorphDataManager());
}

// The linked Morph couples the 17 morphed parameters to the editor's gesture; a wheel turn
// on one of them (Low Frequency, 8) right after is a gesture of its own. Every beginEdit the
// host sees has exactly one endEdit of its parameter, after the Morph sequence and (where UI
// time is the host's own) after runs of mixed actions. The gesture clock is the host's.
TEST_F(LinkedEditor, EditGesturesStayBalanced) {
    struct LoopClock : ZQpn3Clock {
        qpn3host::HostRunLoop* loop = nullptr;
        uint32_t NowMs() override { return loop->getTicks(); }
    } clock;
    clock.loop = &loop;
    controller().SetClock(&clock);
    Open();
    auto settle = [&] {
        session->idle(2100);
        Tick();
    };
    pair.handler->calls.clear();
    session->mouseMove(278, 272, 0);
    session->idle(30);
    session->wheel(278, 272, 1);
    session->mouseMove(116, 224, 0);
    session->idle(30);
    session->wheel(116, 224, -5);
    settle();
    EXPECT_EQ(edit_gestures::Count(pair.handler->calls, "beginEdit 20"), 1);
    EXPECT_EQ(edit_gestures::Unbalanced(pair.handler->calls), "");
#if !defined(_WIN32)
    for (unsigned seed = 1; seed <= 3; ++seed) {
        pair.handler->calls.clear();
        edit_gestures::MixedActions(*session, 560, 315, seed, 300);
        settle();
        EXPECT_EQ(edit_gestures::Unbalanced(pair.handler->calls), "") << "seed " << seed;
    }
#endif
    session->close();
    controller().SetClock(nullptr);
}

TEST_F(LinkedEditor, OnlyParametersWithADeviceAddressAreReportedToTheHost) {
    Open();
    for (int32_t tag : {0, 20, 19}) {  // Drive, Morph, Compressor Bypass
        const ZPoint p = Centre(tag);
        uint32 id = 99;
        EXPECT_EQ(session->findParameter(p.x, p.y, id), kResultOk) << tag;
        EXPECT_EQ(id, uint32(tag));
    }
    // The browser and the about view (its picture under its close area) are panes with tags of
    // their own, which the framework view would report; the linked view reports nothing there.
    editor->OpenMorphDataBrowser();
    for (int32_t tag : {chstrip::gui::kTagBrowser, chstrip::gui::kTagAboutPicture}) {
        if (tag == chstrip::gui::kTagAboutPicture) {
            editor->CloseMorphDataBrowser();
            editor->ShowAbout(true);
        }
        const ZPoint p = Centre(tag);
        Qpn::ParamID id = 99;
        EXPECT_EQ(view->ZQpn3EditorViewWrapper::findParameter(p.x, p.y, id), kResultOk) << tag;
        EXPECT_GE(id, Qpn::ParamID(chstrip::gui::kTagAboutClose));
        EXPECT_EQ(view->findParameter(p.x, p.y, id), kResultFalse) << tag;
    }
    // Outside the editor: nothing.
    Qpn::ParamID id = 99;
    EXPECT_EQ(view->findParameter(600, 10, id), kResultFalse);
}

TEST_F(LinkedEditor, OpeningTheViewAsksTheDeviceToSwitchItsControlOn) {
    ASSERT_EQ(memory->Connect(), S_OK);
    pair.Attach(memory.p, 1);
    ClearLog(memory.p);
    Open();
    EXPECT_EQ(Log(memory.p), std::vector<std::string>{"SwitchOn"});
    EXPECT_EQ(controller().createView("editor "), nullptr);
}

TEST_F(LinkedEditor, TheCoverShowsOnlyAfterAnAttachAndADetach) {
    Open();
    session->idle(100);
    EXPECT_FALSE(Covered());  // before any attach
    pair.Attach(memory.p, 1);
    session->idle(100);
    EXPECT_FALSE(Covered());
    ASSERT_EQ(pair.processor->attachDeviceMemory(nullptr, 0, 0), kResultOk);
    ASSERT_EQ(pair.processor->setHardwareActive(0), kResultOk);
    session->idle(100);
    EXPECT_TRUE(Covered());
    EXPECT_EQ(editor->GetUnavailablePicture()->GetBackInfo().bitmap, editor->GetBitmap("klcs_bak_ave.png"));
    // The main pane takes no click: a press on Drive starts no gesture.
    pair.handler->calls.clear();
    const ZPoint drive = Centre(0);
    session->mouseDown(drive.x, drive.y, 0x2);
    session->mouseUp(drive.x, drive.y, 0x2);
    EXPECT_TRUE(pair.Calls("beginEdit").empty());
    // Attached again: uncovered.
    pair.Attach(memory.p, 1);
    session->idle(100);
    EXPECT_FALSE(Covered());
}

TEST_F(LinkedEditor, TheMorphDataFollowsTheDevicesChannelAndItsMorphName) {
    WriteMorphName(memory.p, 1, "Vocal");
    WriteMorphName(memory.p, 2, "Choir");
    Open();
    EXPECT_STREQ(Selected(), "");
    pair.Attach(memory.p, 1);
    // The editor hears of the attach on the UI thread, from the controller's timer.
    EXPECT_STREQ(Selected(), "");
    Tick();
    EXPECT_STREQ(Selected(), "Vocal");
    auto* effect = dynamic_cast<ZChannel_StripEffect*>(controller().GetEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_STREQ(effect->GetMorphDataName(), "Vocal");
    pair.Attach(memory.p, 2);
    Tick();
    EXPECT_STREQ(Selected(), "Choir");
    // The device's own change of the name, as the controller hears it; a name that no set has
    // clears the selection. The open browser follows.
    editor->OpenMorphDataBrowser();
    WriteMorphName(memory.p, 2, "Vocal");
    memory->SetValue(FxCompDrive, 2, 5, 0, 0, true);  // a change of another element before the tick
    EXPECT_STREQ(Selected(), "Choir");
    Tick();
    EXPECT_STREQ(Selected(), "Vocal");
    WriteMorphName(memory.p, 2, "Unknown");
    Tick();
    EXPECT_STREQ(Selected(), "");
    // Another address is no morph data: the selection stays.
    WriteMorphName(memory.p, 2, "Choir");
    Tick();
    ZEditorDeviceChange other{29, 2, 5, nullptr};
    EXPECT_FALSE(editor->HandleMessage(kZEditorDeviceChange, &other));
    EXPECT_STREQ(Selected(), "Choir");
}

TEST_F(LinkedEditor, AModifiedDeviceStripShowsTheModifiedLookOnTheMorphKnob) {
    Open();
    auto* dial = dynamic_cast<ZDGM_MorphDial*>(Pane(20));
    ASSERT_NE(dial, nullptr);
    pair.Attach(memory.p, 1);
    Tick();
    EXPECT_FALSE(dial->IsMorphModified());
    // A strip value off its fresh state on channel 2 (EQ low-shelf gain 41).
    memory->SetValue(FxEqHsvFreq, 2, 70, 0, 0, true);
    pair.Attach(memory.p, 2);
    Tick();
    EXPECT_TRUE(dial->IsMorphModified());
    pair.Attach(memory.p, 1);
    Tick();
    EXPECT_FALSE(dial->IsMorphModified());
}

}  // namespace
