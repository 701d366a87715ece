// The main window on screens of several sizes, places and pixel ratios: a laptop screen at
// 200 % too small for the page, one left of it at negative coordinates, and two at 125 % and
// 150 % that hold it.
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

#include "buttons.h"
#include "effect_window.h"
#include "fader_controller.h"
#include "fx_folder.h"
#include "import_scene_dialog.h"
#include "mixer_area.h"
#include "output_unit.h"
#include "scene_store_dialog.h"
#include "screen_fit.h"
#include "settings.h"
#include "test_support.h"

using namespace xh::mixer;
using namespace xh::mixer::testing;

namespace {

// Logical geometry, as the offscreen platform takes it.
constexpr char kScreens[] = R"({ "screens": [
  { "name": "laptop", "x": 0, "y": 0, "width": 683, "height": 384, "dpr": 2 },
  { "name": "left", "x": -1280, "y": -300, "width": 1280, "height": 1024, "dpr": 1 },
  { "name": "wide", "x": 683, "y": 0, "width": 1536, "height": 864, "dpr": 1.25 },
  { "name": "tall", "x": 2219, "y": 0, "width": 1280, "height": 720, "dpr": 1.5 } ] })";

QScreen* screenNamed(const char* name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String(name)) return screen;
    return nullptr;
}

class ScreenTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        MySettings().clear();
        ASSERT_EQ(QGuiApplication::screens().size(), 4);
    }
    // A window that saved its place at `at` last time.
    void openAt(QPoint at) {
        {
            MySettings settings;
            settings.setValue(QStringLiteral("x"), at.x());
            settings.setValue(QStringLiteral("y"), at.y());
        }
        window = std::make_unique<MainWindow>(handOver());
    }
    int bar() const {
        return window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window.get());
    }
};

TEST(FittedSizeTest, ThePageWhereItFitsElseTheAreaWithRoomForTheBars) {
    const QSize page(485, 504);
    const struct {
        QSize available, want;
    } cases[] = {
        {{1366, 768}, {485, 504}},
        {{485, 504}, {485, 504}},       // exactly the page
        {{485, 800}, {485, 504}},       // exactly its width: no bar below
        {{683, 384}, {485 + 16, 384}},  // too low: a vertical bar beside the page
        {{490, 384}, {490, 384}},       // and too narrow for the bar as well
        {{400, 800}, {400, 504 + 16}},  // too narrow: a horizontal bar below it
        {{400, 510}, {400, 510}},       // the bar would not fit below: both bars
        {{0, -5}, {1, 1}},              // no area at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittedSize(page, c.available, 16), c.want)
            << c.available.width() << " x " << c.available.height();
}

// 504 rows on 384: the lower part (master, faders, names) is reached by scrolling.
TEST_F(ScreenTest, OnAScreenTooSmallTheWindowKeepsToItAndEveryPartScrollsIntoView) {
    const QRect laptop = screenNamed("laptop")->availableGeometry();
    ASSERT_EQ(laptop, QRect(0, 0, 683, 384));
    openAt(QPoint(0, 0));
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(485 + bar(), 384));
    EXPECT_TRUE(laptop.contains(window->frameGeometry()));
    QScrollArea* scroll = window->scrollArea();
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 504 - 384);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    const QList<FaderController*> faders = window->page()->findChildren<FaderController*>();
    ASSERT_EQ(faders.size(), 6);  // four inputs, the workstation return, the master
    QList<QWidget*> parts(faders.begin(), faders.end());
    parts << window->areaManager()->toolArea();
    for (QWidget* part : parts) {
        scroll->ensureWidgetVisible(part, 0, 0);
        const QRect shown(part->mapTo(scroll->viewport(), QPoint(0, 0)), part->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << part->metaObject()->className();
    }
    // Down to the page's last row (the names below the faders).
    scroll->ensureVisible(484, 503, 1, 1);
    EXPECT_TRUE(scroll->viewport()->rect().contains(
        window->page()->mapTo(scroll->viewport(), QPoint(484, 503))));
    // A view opened on the small screen keeps the window to it.
    window->areaManager()->setupData()->setViewType(ViewSetup);
    EXPECT_EQ(window->size(), QSize(485 + bar(), 384));
    EXPECT_EQ(window->areaManager()->setupView()->parentWidget(), window->page());
    window->areaManager()->setupData()->setViewType(ViewMixer);  // and back on the mixer page
    EXPECT_EQ(window->size(), QSize(485 + bar(), 384));
}

// The red outline of a pressed output tab lies on the page: scrolled with it, it still frames
// the strips.
TEST_F(ScreenTest, APressedTabsOutlineScrollsWithThePage) {
    openAt(QPoint(0, 0));
    window->show();
    QCoreApplication::processEvents();
    QScrollBar* down = window->scrollArea()->verticalScrollBar();
    down->setValue(down->maximum());
    ASSERT_EQ(window->page()->mapTo(window.get(), QPoint(0, 0)), QPoint(0, -120));
    auto* area = qobject_cast<DawMasterArea*>(window->areaManager()->masterArea());
    ASSERT_NE(area, nullptr);
    area->outputUnit()->slotOutputRadioButtonPressed(0);
    TabPage* outline = area->outputUnit()->tabPage();
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->mapTo(window.get(), QPoint(0, 0)), QPoint(0, -120));
    area->outputUnit()->slotOutputRadioButtonReleased(0);
}

// The window refits when its screen's area changes or it reaches another screen.
TEST_F(ScreenTest, TheWindowRefitsWhenItsScreenChanges) {
    const QRect wide = screenNamed("wide")->availableGeometry();
    openAt(wide.topLeft() + QPoint(10, 20));
    window->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(window->size(), QSize(485, 504));
    QWindow* handle = window->windowHandle();
    ASSERT_EQ(handle->screen(), screenNamed("wide"));
    window->growBy(QSize(10, 20));
    ASSERT_EQ(window->size(), QSize(495, 524));
    emit handle->screen()->availableGeometryChanged(wide);
    EXPECT_EQ(window->size(), QSize(485, 504));
    window->move(0, 0);  // onto the laptop
    QCoreApplication::processEvents();
    EXPECT_EQ(handle->screen(), screenNamed("laptop"));
    EXPECT_EQ(window->size(), QSize(485 + bar(), 384));
    window->move(wide.topLeft());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(485, 504));
}

// Screens that hold the page, whatever their place or ratio: the window is the page, unmoved.
TEST_F(ScreenTest, OnScreensThatHoldThePageTheWindowIsThePage) {
    for (const char* name : {"left", "wide", "tall"}) {
        SCOPED_TRACE(name);
        const QRect area = screenNamed(name)->availableGeometry();
        openAt(area.topLeft() + QPoint(10, 20));
        window->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->pos(), area.topLeft() + QPoint(10, 20));
        EXPECT_EQ(window->size(), QSize(485, 504));
        EXPECT_EQ(window->page()->mapTo(window.get(), QPoint(0, 0)), QPoint(0, 0));
        EXPECT_FALSE(window->scrollArea()->verticalScrollBar()->isVisible());
        EXPECT_FALSE(window->scrollArea()->horizontalScrollBar()->isVisible());
        window.reset();
    }
}

// A place on a screen but with the window running past its area comes back onto that screen
// (the right and bottom edges inclusive); a place on no screen leaves the system's.
TEST_F(ScreenTest, SavedPlacePartlyOffItsScreenIsPulledOntoIt) {
    const int w = 485, h = 504;
    const struct {
        const char* name;
        QPoint saved, want;
    } cases[] = {
        {"left top corner, negative", {-1280, -300}, {-1280, -300}},
        {"left bottom right corner", {-1, 723}, {-1 - w + 1, 723 - h + 1}},
        {"wide right edge", {2218, 10}, {2218 - w + 1, 10}},
        {"tall bottom edge", {2300, 719}, {2300, 719 - h + 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openAt(c.saved);
        EXPECT_EQ(window->pos(), c.want);
        EXPECT_EQ(window->size(), QSize(w, h));
        window.reset();
    }
    // On the laptop the window is cut to the screen's height and kept inside its width.
    openAt(QPoint(600, 300));
    EXPECT_EQ(window->frameGeometry(), QRect(683 - (w + bar()), 0, w + bar(), 384));
    window.reset();
    MySettings().clear();
    window = std::make_unique<MainWindow>(handOver());
    const QPoint system = window->pos();
    window.reset();
    openAt(QPoint(5000, 5000));
    EXPECT_EQ(window->pos(), system);
}

// A channel window of 564 x 486 (a 560 x 450 editor): on the laptop its tool bar stays and the
// editor's page (564 x 454) scrolls in the 352 rows below it; on the wide screen it is as laid out.
TEST_F(ScreenTest, AnEffectWindowTooLargeForItsScreenKeepsToItAndItsEditorScrolls) {
    xh::mixer::test::FxFolder fx({QStringLiteral("bigstrip")});
    const struct {
        const char* screen;
        QSize size;  // and the vertical bar beside the page where it scrolls
        int scroll;
    } cases[] = {
        {"laptop", {564, 384}, 454 - 352},
        {"wide", {564, 486}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        const QRect area = screenNamed(c.screen)->availableGeometry();
        MySettings().clear();
        openAt(area.topLeft());
        window->show();
        QPointer<EffectWindow> fxWindow =
            new EffectWindow(window->areaManager()->setupData(), nullptr, false, 0, 0, 0, window->frameGeometry());
        QCoreApplication::processEvents();
        ASSERT_NE(fxWindow->currentEffect(), nullptr);
        const int bar = xh::mixer::scrollBarExtent(fxWindow->editorArea());
        EXPECT_EQ(fxWindow->size(), c.size + QSize(c.scroll ? bar : 0, 0));
        EXPECT_TRUE(area.contains(fxWindow->frameGeometry()));
        QScrollArea* scroll = fxWindow->editorArea();
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), c.scroll);
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        // The editor's last row comes into view; unscrolled, it starts at (2, 32).
        QWidget* editor = fxWindow->currentEffect()->editor;
        EXPECT_EQ(editor->mapTo(fxWindow.data(), QPoint(0, 0)), QPoint(2, 32));
        scroll->ensureWidgetVisible(editor, 0, 0);
        scroll->ensureVisible(2 + 559, 449, 1, 1);
        EXPECT_TRUE(scroll->viewport()->rect().contains(editor->mapTo(scroll->viewport(), QPoint(559, 449))));
        delete fxWindow.data();
        window.reset();
    }
}

// The scene dialogs (store 247 x 472, import 462 x 433) on the laptop: cut to its 384 rows,
// with their OK buttons reached by scrolling; on the wide screen they are as laid out.
TEST_F(ScreenTest, SceneDialogsTallerThanTheScreenKeepToItAndScroll) {
    window = std::make_unique<MainWindow>(handOver());
    SetupData* setup = window->areaManager()->setupData();
    for (const char* name : {"laptop", "wide"}) {
        SCOPED_TRACE(name);
        const QRect area = screenNamed(name)->availableGeometry();
        QList<SceneDialogBase*> dialogs = {new SceneStoreDlg(nullptr, setup), new ImportSceneDlg(nullptr, setup)};
        for (SceneDialogBase* dialog : dialogs) {
            const QSize laidOut = dialog->size();
            dialog->move(area.topLeft() + QPoint(5, 5));
            dialog->show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(area.contains(dialog->frameGeometry())) << dialog->metaObject()->className();
            if (laidOut.height() <= area.height()) {
                EXPECT_EQ(dialog->size(), laidOut);
                EXPECT_EQ(dialog->page(), nullptr);
            } else {
                const int bar = xh::mixer::scrollBarExtent(dialog);
                EXPECT_EQ(dialog->size(), QSize(laidOut.width() + bar, 384));
                ASSERT_NE(dialog->page(), nullptr);
                EXPECT_EQ(dialog->okButton()->parentWidget(), dialog->page());
                auto* scroll = qobject_cast<QScrollArea*>(dialog->page()->parentWidget()->parentWidget());
                ASSERT_NE(scroll, nullptr);
                scroll->ensureWidgetVisible(dialog->okButton(), 0, 0);
                const QRect ok(dialog->okButton()->mapTo(scroll->viewport(), QPoint(0, 0)),
                               dialog->okButton()->size());
                EXPECT_TRUE(scroll->viewport()->rect().contains(ok));
            }
            delete dialog;
        }
    }
}

}  // namespace

int main(int argc, char** argv) { return runAppTests(argc, argv, kScreens); }
