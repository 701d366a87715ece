// The old editors: main and about views over bitmaps, where the add operations put panes,
// resizing, product messages, repainting after a background change and the layout-table
// placement.
#include <functional>
#include <limits>

#include "controls/zpicture.h"
#include "controls/zvumeter.h"
#include "editor_fixture.h"
#include "film_strip.h"
#include "gui/zhoverview.h"
#include "gui/zmultitextview.h"
#include "old/zoldguieditor.h"

namespace {

using namespace wmqtest;

// The sizes noted here are the ones OpenWith registers, and the rects expected below are built
// from them, so a change has to be made in all three places.
constexpr const char* kBack = "back.png";    // 560 x 315
constexpr const char* kAbout = "about.png";  // 209 x 176

// Lets one set of test code drive either old editor class: the inherited constructors keep Base's
// way of being created, and the two overrides turn its virtual calls into a scene supplied by the
// test and a log the test can read.
template <class Base>
class OldEditor : public Base {
public:
    using Base::Base;
    // May be empty, as after OpenWith(nullptr); BuildGui then adds nothing and the editor opens
    // without views.
    std::function<void(OldEditor&)> build;
    std::vector<int32_t> messages;
    void BuildGui() override {
        if (build) build(*this);
    }
    // Keeps only the code, in order of arrival, so a test can tell from the list both which
    // messages got here and which were taken earlier.
    void HandleEditorMessage(int32_t code, void*) override { messages.push_back(code); }
};

// Counts its draws.
class CountingPane : public ZPane {
public:
    CountingPane(ZGuiEditor* editor, const ZRect& rect) : ZPane(editor) { SetRect(rect); }
    // Paints nothing, so a repaint is measured by the count and not by pixels.
    void DrawEnabled(ZCanvas*, uint32_t) override { ++draws; }
    int draws = 0;
};

// Adds a second editor, of the class under test, to the fixture. It uses the same wrapper as the
// base fixture, so bitmaps registered there are found by old.
template <class Base>
class OldEditorTest : public EditorTest {
protected:
    // The order matters: the bitmaps must be registered and build must be set before Open, because
    // the scene is built while opening and looks the bitmaps up by name. The function stays stored
    // in old, so whatever it captures by reference must be alive whenever the editor is opened.
    void OpenWith(std::function<void(OldEditor<Base>&)> build) {
        RegisterBackground(wrapper, kBack, 560, 315);
        RegisterBackground(wrapper, kAbout, 209, 176);
        old.build = std::move(build);
        old.Open({0, 0});
    }
    // Declared in the derived fixture, so it is constructed after the base's wrapper and destroyed
    // before it.
    OldEditor<Base> old{&wrapper};
};

using OldGui = OldEditorTest<ZOldGuiEditor>;
using OldHover = OldEditorTest<ZOldHoverGuiEditor>;


TEST_F(OldGui, BackgroundSettersCreateTheViewsAndViewsSwitch) {
    OpenWith([](auto& e) {
        e.SetMainBackground(kBack);  // no main view yet: creates it
        e.SetAboutBackground(kAbout);
    });
    ASSERT_NE(old.GetMainView(), nullptr);
    ASSERT_NE(old.GetAboutView(), nullptr);
    // The new view takes its size from the bitmap: 560 x 315 at the origin gives {0, 0, 560, 315}.
    EXPECT_EQ(old.GetMainView()->GetRect(), (ZRect{0, 0, 560, 315}));
    EXPECT_EQ(old.GetMainBackground()->GetRect(), (ZRect{0, 0, 560, 315}));
    EXPECT_EQ(old.GetMainBackground()->GetTag(), kZNoTag);
    EXPECT_EQ(old.GetMainBackground()->GetParent(), old.GetMainView());
    EXPECT_EQ(old.GetMainBackground()->GetBackInfo().bitmap, old.GetBitmap(kBack));
    // Only the normal setter has run so far, so creating the view must have filled the disabled
    // look with the same bitmap.
    EXPECT_EQ(old.GetMainBackground()->GetDisabledBackInfo().bitmap, old.GetBitmap(kBack));
    EXPECT_EQ(old.GetAboutView()->GetRect(), (ZRect{0, 0, 209, 176}));
    EXPECT_EQ(old.GetAboutBackground()->GetParent(), old.GetAboutView());

    // Both views start out visible; it takes one of the Show calls to make them exclusive.
    EXPECT_TRUE(old.GetMainView()->IsVisible());
    EXPECT_TRUE(old.GetAboutView()->IsVisible());
    old.ShowMainView();
    EXPECT_TRUE(old.GetMainView()->IsVisible());
    EXPECT_FALSE(old.GetAboutView()->IsVisible());
    old.ShowAboutView();
    EXPECT_FALSE(old.GetMainView()->IsVisible());
    EXPECT_TRUE(old.GetAboutView()->IsVisible());

    // With the view there, a setter changes only the background: each view is given the
    // other's bitmap, disabled first (the picture takes its size), then normal.
    using Editor = ZOldGuiEditor;
    // Member pointers let the main and the about view go through identical steps; own is the
    // bitmap the view was created with, other is the one it is switched to.
    struct ViewCase {
        const char* name;
        ZView* (Editor::*view)();
        ZBitmapPicture* (Editor::*background)();
        void (Editor::*setNormal)(const char*);
        void (Editor::*setDisabled)(const char*);
        const char *own, *other;
        ZRect otherRect;
    } const views[] = {
        {"main", &Editor::GetMainView, &Editor::GetMainBackground, &Editor::SetMainBackground,
         &Editor::SetMainDisabledBackground, kBack, kAbout, ZRect{0, 0, 209, 176}},
        {"about", &Editor::GetAboutView, &Editor::GetAboutBackground, &Editor::SetAboutBackground,
         &Editor::SetAboutDisabledBackground, kAbout, kBack, ZRect{0, 0, 560, 315}},
    };
    for (const ViewCase& c : views) {
        SCOPED_TRACE(c.name);
        Editor& e = old;
        ZView* view = (e.*c.view)();
        (e.*c.setDisabled)(c.other);
        // The same pointer as before means that the view was kept and not rebuilt, so panes
        // already added to it stay valid.
        EXPECT_EQ((e.*c.view)(), view);
        // For the main view the picture shrinks from 560 x 315 to 209 x 176, and for the about
        // view it grows the other way.
        EXPECT_EQ((e.*c.background)()->GetRect(), c.otherRect);
        EXPECT_EQ((e.*c.background)()->GetDisabledBackInfo().bitmap, old.GetBitmap(c.other));
        // Has to be checked before the normal setter runs: at this point only the disabled bitmap
        // may have changed.
        EXPECT_EQ((e.*c.background)()->GetBackInfo().bitmap, old.GetBitmap(c.own));
        (e.*c.setNormal)(c.other);
        EXPECT_EQ((e.*c.view)(), view);
        EXPECT_EQ((e.*c.background)()->GetBackInfo().bitmap, old.GetBitmap(c.other));
    }
    EXPECT_TRUE(asserts.reports.empty());

    old.Close();
    // Closing must reset the stored pointers, since callers use null to tell that no view exists.
    EXPECT_EQ(old.GetMainView(), nullptr);
    EXPECT_EQ(old.GetMainBackground(), nullptr);
    EXPECT_EQ(old.GetAboutView(), nullptr);
    EXPECT_EQ(old.GetAboutBackground(), nullptr);
}

TEST_F(OldGui, SetSizeResizesAllFourPanesAtTheirPlaces) {
    OpenWith([](auto& e) {
        e.CreateMainView(kBack);
        e.CreateAboutView(kAbout);
    });
    // Moved off the origin so that a resize which also resets the position would show up.
    old.GetAboutView()->SetPosition({7, 9});
    old.SetSize(640, 400);
    EXPECT_EQ(old.GetMainView()->GetRect(), (ZRect{0, 0, 640, 400}));
    EXPECT_EQ(old.GetMainBackground()->GetRect(), (ZRect{0, 0, 640, 400}));
    // The view keeps its corner and only the far edges follow the size: 7 + 640 = 647 and 9 + 400
    // = 409. Its background is placed relative to the view, so it stays at 0, 0.
    EXPECT_EQ(old.GetAboutView()->GetRect(), (ZRect{7, 9, 647, 409}));
    EXPECT_EQ(old.GetAboutBackground()->GetRect(), (ZRect{0, 0, 640, 400}));
}

TEST_F(OldGui, ProductMessagesReachTheHookWithTheirOwnCode) {
    OpenWith(nullptr);
    // The hook receives the code less 10000, here 10005 - 10000 = 5. It returns nothing, and the
    // message is still answered with false.
    EXPECT_FALSE(old.HandleMessage(10005, nullptr));
    bool bypass = true;
    EXPECT_TRUE(old.HandleMessage(kZEditorBypass, &bypass));  // the base takes it: no hook
    EXPECT_EQ(old.messages, (std::vector<int32_t>{5}));
}

TEST_F(OldGui, DirtyBackgroundRepaintsTheWholeView) {
    CountingPane* other = nullptr;
    OpenWith([&](auto& e) {
        e.CreateMainView(kBack);
        other = new CountingPane(&e, {100, 100, 110, 110});
        e.AddPaneToView(e.GetMainView(), other);
    });
    Screen screen(560, 315);
    old.DrawAll(&screen.canvas, 0);
    const int before = other->draws;
    // Only a lower bound, because the exact number of draws up to here does not matter; the later
    // checks compare against this count.
    EXPECT_GE(before, 1);
    old.Draw(&screen.canvas, 0, {0, 0, 0, 0});  // nothing dirty: nothing drawn
    EXPECT_EQ(other->draws, before);
    // The counting pane itself is not marked dirty. It must be drawn again all the same, because
    // the background lies beneath it and repainting that alone would paint over it.
    old.GetMainBackground()->SetDirty(true);
    old.Draw(&screen.canvas, 0, {0, 0, 0, 0});
    EXPECT_EQ(other->draws, before + 1);
}

TEST_F(OldGui, MissingBitmapGivesAnEmptyViewThatLaterAddsUse) {
    OpenWith([](auto& e) { e.CreateMainView("no_such.png"); });
    EXPECT_FALSE(asserts.reports.empty());
    ASSERT_NE(old.GetMainView(), nullptr);
    ASSERT_NE(old.GetMainBackground(), nullptr);
    // With no bitmap to measure, the view is 0 x 0, but it exists, so later adds have a parent to
    // go to.
    EXPECT_EQ(old.GetMainView()->GetRect(), (ZRect{0, 0, 0, 0}));
    EXPECT_EQ(old.GetMainBackground()->GetBackInfo().bitmap, nullptr);
    auto* picture = new ZBitmapPicture(&old, {0, 0, 5, 5}, 1);
    old.AddControlToMainView(picture);
    EXPECT_EQ(picture->GetParent(), old.GetMainView());
    // A second failed lookup comes first, to show that it does not stop the good name after it
    // from taking effect.
    old.SetMainBackground("still_missing.png");
    old.SetMainBackground(kBack);  // a later good bitmap sizes the background
    EXPECT_EQ(old.GetMainBackground()->GetRect(), (ZRect{0, 0, 560, 315}));
    Screen screen(20, 20);
    old.DrawAll(&screen.canvas, 0);

    // Adding before any about view exists is reported, not a crash.
    asserts.reports.clear();
    auto* lost = new ZBitmapPicture(&old, {0, 0, 5, 5}, 1);
    old.AddControlToAboutView(lost);
    EXPECT_FALSE(asserts.reports.empty());
    // No parent was found, so the picture belongs to no view and is removed explicitly below.
    EXPECT_EQ(lost->GetParent(), nullptr);
    old.RemovePane(lost, true);
}

TEST_F(OldGui, BadCallsAreReportedAndLeaveAWorkingEditor) {
    OpenWith([](auto& e) {
        e.SetMainBackground(nullptr);  // a null name: reported, a 0 x 0 view
        // The disabled setter also creates a missing view, which is why the about view is expected
        // below although its normal setter is never called.
        e.SetAboutDisabledBackground(nullptr);
    });
    EXPECT_FALSE(asserts.reports.empty());
    ASSERT_NE(old.GetMainView(), nullptr);
    ASSERT_NE(old.GetAboutView(), nullptr);
    old.AddControlToMainView(nullptr);
    old.AddVuMeterToAboutView(nullptr, 3);
    old.AddCreatedControl(ZControlLayoutRecord{}, nullptr);
    // Codes at the ends of the range reach the hook without overflowing.
    const int32_t lowest = std::numeric_limits<int32_t>::min();
    const int32_t highest = std::numeric_limits<int32_t>::max();
    EXPECT_FALSE(old.HandleMessage(lowest, nullptr));
    EXPECT_FALSE(old.HandleMessage(highest, nullptr));
    // The highest code is shifted down by 10000, while the lowest arrives unchanged: subtracting
    // 10000 from the smallest int32_t would overflow.
    EXPECT_EQ(old.messages, (std::vector<int32_t>{lowest, highest - 10000}));
    old.SetSize(highest, -5);
    // The size is taken as given, without clamping, so even a negative height ends up in the rect.
    // A usable size is set again before drawing.
    EXPECT_EQ(old.GetMainView()->GetRect(), (ZRect{0, 0, highest, -5}));
    old.ShowAboutView();
    old.SetSize(20, 20);
    Screen screen(20, 20);
    old.DrawAll(&screen.canvas, 0);
    old.Close();
    // The second call finds the editor already closed and must do nothing harmful.
    old.Close();
    old.ShowMainView();  // no views left: nothing to change
}

TEST_F(OldGui, LayoutRecordsPlaceMetersAndControlsInTheMainView) {
    OpenWith(nullptr);
    ZControlLayoutRecord background;
    background.bitmapName = kBack;
    // Null is the expected result even on success: the record creates the main view with its
    // background, and the caller gets no control to place.
    EXPECT_EQ(old.CreateBackgroundPicture(background), nullptr);
    ASSERT_NE(old.GetMainView(), nullptr);
    EXPECT_EQ(old.GetMainView()->GetRect(), (ZRect{0, 0, 560, 315}));

    ZControlLayoutRecord meterRecord;
    meterRecord.kind = kZLayoutVuMeter;
    auto* meter = new ZAnimVuMeter(&old, {0, 0, 5, 71}, 3);
    old.AddCreatedControl(meterRecord, meter);
    EXPECT_EQ(meter->GetTag(), 3);
    EXPECT_EQ(meter->GetParent(), old.GetMainView());
    // A meter record does two things: the meter gets the main view as its parent and is also
    // entered in the editor's meter list.
    EXPECT_EQ(old.GetVuMeterList().Count(), 1);

    // A record left at its default kind takes the ordinary route into the main view.
    ZControlLayoutRecord plain;
    auto* picture = new ZBitmapPicture(&old, {0, 0, 5, 5}, 2);
    old.AddCreatedControl(plain, picture);
    EXPECT_EQ(picture->GetParent(), old.GetMainView());
    old.AddCreatedControl(plain, nullptr);  // ignored
    // Also covers the null control above: it is dropped without a report.
    EXPECT_TRUE(asserts.reports.empty());
}

TEST_F(OldHover, AddsGoToTheLayersAndValueTextsShareOneView) {
    OpenWith([](auto& e) {
        e.CreateMainView(kBack);
        e.CreateAboutView(kAbout);
    });
    ZHoverView* main = old.GetMainHoverView();
    ZHoverView* about = old.GetAboutHoverView();
    // Here the background's parent is the main layer inside the hover view, whereas in the plain
    // old editor it is the view itself.
    EXPECT_EQ(old.GetMainBackground()->GetParent(), main->GetMainLayer());
    EXPECT_EQ(old.GetAboutBackground()->GetParent(), about->GetMainLayer());

    auto* a = new ZBitmapPicture(&old, {0, 0, 5, 5}, 1);
    auto* b = new ZBitmapPicture(&old, {0, 0, 5, 5}, 1);
    auto* c = new ZBitmapPicture(&old, {0, 0, 5, 5}, 1);
    auto* meter = new ZAnimVuMeter(&old, {0, 0, 5, 5}, 0);
    old.AddControlToMainHoverLayer(a);
    old.AddControlToAboutHoverLayer(b);
    old.AddControlToAboutView(c);
    old.AddVuMeterToAboutView(meter, 1);
    EXPECT_EQ(a->GetParent(), main->GetHoverLayer());
    EXPECT_EQ(b->GetParent(), about->GetHoverLayer());
    // The general add calls put their pane in the main layer; only the calls naming the hover
    // layer reach the other one.
    EXPECT_EQ(c->GetParent(), about->GetMainLayer());
    EXPECT_EQ(meter->GetParent(), about->GetMainLayer());
    // The tag passed to the add call wins over the 0 given to the constructor.
    EXPECT_EQ(meter->GetTag(), 1);

    ZControlLayoutRecord text;
    text.kind = kZLayoutValueText;
    auto* first = new ZBitmapPicture(&old, {0, 0, 5, 5}, 2);
    auto* second = new ZBitmapPicture(&old, {0, 0, 5, 5}, 3);
    // The shared text view is made on demand, so it must not exist before the first value text is
    // added.
    EXPECT_EQ(old.GetValueTextView(), nullptr);
    old.AddCreatedControl(text, first);
    ZMultiTextView* texts = old.GetValueTextView();
    ASSERT_NE(texts, nullptr);
    old.AddCreatedControl(text, second);
    // The second text must reuse the view made for the first, not replace it.
    EXPECT_EQ(old.GetValueTextView(), texts);
    EXPECT_EQ(texts->GetParent(), main->GetHoverLayer());
    // It spans the whole main view, so the texts inside can keep the coordinates they would have
    // there.
    EXPECT_EQ(texts->GetRect(), (ZRect{0, 0, 560, 315}));
    EXPECT_EQ(first->GetParent(), texts);
    EXPECT_EQ(second->GetParent(), texts);

    ZControlLayoutRecord plain;
    auto* d = new ZBitmapPicture(&old, {0, 0, 5, 5}, 4);
    old.AddCreatedControl(plain, d);
    // With the text view already present, a plain record must still go to the main layer and not
    // into the texts.
    EXPECT_EQ(d->GetParent(), main->GetMainLayer());
    EXPECT_TRUE(asserts.reports.empty());

    Screen screen(560, 315);
    old.DrawAll(&screen.canvas, 0);
    old.Close();
    // The text view goes away with the others, so its pointer must be reset too; a stale one would
    // be taken for an existing view after reopening.
    EXPECT_EQ(old.GetValueTextView(), nullptr);
    EXPECT_EQ(old.GetMainView(), nullptr);
}

}  // namespace
