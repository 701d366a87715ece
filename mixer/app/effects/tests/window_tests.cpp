// Effect window: module hosting, channel binding, the master window's reverb type, placement
// and closing.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>
#include <utility>

#include "combo_box.h"
#include "custom_combo_box.h"
#include "scene_memory.h"
#include "settings.h"
#include "support.h"
#include "xhclient/elements.h"

namespace xh::mixer::test {
namespace {

const QRect kMainFrame(100, 100, 600, 400);  // left 100, top 100, right 699, bottom 499

class EffectWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        MySettings().remove(QStringLiteral("FX"));
        takeWarnings();
    }
    void TearDown() override { EXPECT_EQ(takeWarnings(), QStringList()); }

    EffectWindow* channelWindow(int kind, int ch) {
        return new EffectWindow(model.setup, model.memory.get(), false, kind, 0, ch, kMainFrame);
    }
    static QStringList rows(ComboBoxController* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << QStringLiteral("%1=%2").arg(combo->itemText(i)).arg(combo->itemData(i).toInt());
        return out;
    }

    Model model;
};

TEST_F(EffectWindowTest, HostsTheEditorAndBindsItToTheChannelsUnit) {
    FxFolder fx({QStringLiteral("chstrip")});
    model.memory->change(client::ChFxInsPrePatch, 0, 1);  // unit 1
    model.memory->change(client::ChFxInsPrePatch, 2, 2);  // unit 2
    QPointer<EffectWindow> w = channelWindow(0, 2);
    ASSERT_NE(w->currentEffect(), nullptr);
    // 300 x 20 editor: width max(300, 417) + 4 = 421, height max(20, 30) + 36 = 66;
    // editor x = 421 / 2 - 300 / 2 = 210 - 150 = 60.
    EXPECT_EQ(w->size(), QSize(421, 66));
    // No sizing border and no maximise: the size is fixed.
    EXPECT_EQ(w->minimumSize(), QSize(421, 66));
    EXPECT_EQ(w->maximumSize(), QSize(421, 66));
    EXPECT_EQ(w->currentEffect()->editor->mapTo(w.data(), QPoint(0, 0)), QPoint(60, 32));
    EXPECT_TRUE(w->currentEffect()->editor->isVisible());
    EXPECT_EQ(calls(fx.module(QStringLiteral("chstrip"))),
              (QStringList{"createEditor", "getEditorSize", "getEditorSize", "setMemoryApi 1",
                           "setStereo 0", "setChannel 1", "setSampleRate 44100"}));
    EXPECT_EQ(rows(w->channelCombo()), (QStringList{"ANLG 1=0", "ANLG 3=2"}));
    EXPECT_EQ(w->channelCombo()->currentIndex(), 1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Kaleo Strip"));
    // Twelve observed addresses: pair flag and the two insert elements of channels 0 to 3.
    EXPECT_EQ(model.memory->observers, 12);
    delete w;
    EXPECT_EQ(model.memory->observers, 0);
    EXPECT_EQ(model.memory->refs(), 0);
    // A sink without its window refuses the notice.
    FxMemObserver orphan(nullptr);
    EXPECT_EQ(orphan.Notify(client::ChFxInsPrePatch, 0, 1, nullptr), E_FAIL);
}

TEST_F(EffectWindowTest, WithoutAFittingModuleOnlyTheToolBarShows) {
    struct Case {
        const char* name;
        QStringList modules;
        bool folder;
    };
    const Case cases[] = {
        {"no fx folder", {}, false},
        {"only reverbs", {"hall", "room"}, true},
        {"crunch for a lead channel", {"crunch"}, true},
    };
    model.setup->setChannelFxType(0, 3);  // Lead
    model.memory->insertQuietly(1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FxFolder> fx;
        if (c.folder) {
            fx = std::make_unique<FxFolder>(c.modules);
        } else {
            EffectWindow::setModuleFolder(QStringLiteral("/nonexistent/fx"));
        }
        QPointer<EffectWindow> w = channelWindow(1, 0);
        EXPECT_EQ(w->currentEffect(), nullptr);
        EXPECT_EQ(w->size(), QSize(421, 30));
        EXPECT_EQ(w->minimumSize(), QSize(421, 30));
        EXPECT_EQ(w->maximumSize(), QSize(421, 30));
        EXPECT_EQ(w->presetCombo()->count(), 0);
        if (fx && c.modules.contains("crunch")) {
            EXPECT_EQ(calls(fx->module(QStringLiteral("crunch"))), QStringList());  // never asked
        }
        delete w;
    }
    EffectWindow::setModuleFolder({});
}

TEST_F(EffectWindowTest, AmpWindowTakesTheModuleOfTheChannelsAmpType) {
    FxFolder fx({QStringLiteral("crunch"), QStringLiteral("lead")});
    model.setup->setChannelFxType(1, 3);  // Lead
    model.memory->insertQuietly(1, 1);
    QPointer<EffectWindow> w = channelWindow(1, 1);
    ASSERT_NE(w->currentEffect(), nullptr);
    EXPECT_EQ(w->currentEffect()->editor->objectName(), QStringLiteral("lead"));
    EXPECT_EQ(calls(fx.module(QStringLiteral("crunch"))), QStringList());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tubeline"));
    EXPECT_EQ(rows(w->channelCombo()), (QStringList{"ANLG 2=1"}));
    delete w;
}

TEST_F(EffectWindowTest, LinkedPairIsListedOnceAndTheModuleRunsStereoOnTheEvenUnit) {
    FxFolder fx({QStringLiteral("chstrip")});
    // The service re-assigns units when a pair forms: the units are written after it.
    model.memory->change(client::ChPairOnf, 0, 1);
    model.memory->change(client::ChFxInsPrePatch, 2, 1);
    model.memory->change(client::ChFxInsPrePatch, 0, 2);
    model.memory->change(client::ChFxInsPrePatch, 1, 3);
    ASSERT_EQ(model.memory->read(client::ChFxInsPrePatch, 0), 2);
    ASSERT_EQ(model.memory->read(client::ChFxInsPrePatch, 1), 3);
    QObject* module = fx.module(QStringLiteral("chstrip"));
    QPointer<EffectWindow> w = channelWindow(0, 1);
    EXPECT_EQ(rows(w->channelCombo()), (QStringList{"ANLG1 + ANLG2=0", "ANLG 3=2"}));
    EXPECT_EQ(w->channelCombo()->currentIndex(), 0);
    // Stereo, and the even channel's unit 2 as the zero-based 1.
    EXPECT_TRUE(calls(module).contains("setStereo 1"));
    EXPECT_TRUE(calls(module).contains("setChannel 1"));

    // Unlinking reaches the window as a device change: mono on channel 1's own unit 3.
    clearCalls(module);
    model.memory->change(client::ChPairOnf, 0, 0);
    model.memory->change(client::ChFxInsPrePatch, 0, 2);
    model.memory->change(client::ChFxInsPrePatch, 1, 3);
    pass();
    EXPECT_TRUE(calls(module).contains("setStereo 0"));
    EXPECT_EQ(calls(module).last(), "setChannel 2");
    EXPECT_EQ(rows(w->channelCombo()), (QStringList{"ANLG 1=0", "ANLG 2=1", "ANLG 3=2"}));
    delete w;
}

TEST_F(EffectWindowTest, ClosingALinkedPairsWindowGivesUpBothChannels) {
    FxFolder fx({QStringLiteral("chstrip")});
    model.memory->change(client::ChPairOnf, 2, 1);
    model.memory->change(client::ChFxInsPrePatch, 2, 1);
    QPointer<EffectWindow> w = channelWindow(0, 2);
    QSignalSpy closed(w.data(), &EffectWindow::closed);
    w->clicked_closeButton();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(QList<QVariantList>(closed.begin(), closed.end()),
              (QList<QVariantList>{{3, 1, 0}, {2, 1, 0}}));
    delete w;
}

TEST_F(EffectWindowTest, InsertSwitchedOffClosesTheWindowWithItsChannel) {
    FxFolder fx({QStringLiteral("chstrip")});
    model.memory->insertQuietly(0, 0);
    model.memory->insertQuietly(0, 1);
    model.memory->insertQuietly(0, 3);
    QPointer<EffectWindow> w = channelWindow(0, 3);
    QObject* module = fx.module(QStringLiteral("chstrip"));
    QSignalSpy closed(w.data(), &EffectWindow::closed);
    // A hidden window leaves its channel binding alone.
    w->hide();
    clearCalls(module);
    model.memory->change(client::ChFxInsPrePatch, 1, 0);
    pass();
    EXPECT_EQ(calls(module), QStringList());
    EXPECT_EQ(rows(w->channelCombo()), (QStringList{"ANLG 1=0", "ANLG 2=1", "ANLG 4=3"}));
    w->show();
    // Another channel's insert going off only shortens the list.
    model.memory->change(client::ChFxInsPrePatch, 0, 0);
    pass();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(rows(w->channelCombo()), (QStringList{"ANLG 4=3"}));
    model.memory->change(client::ChFxInsPrePatch, 3, 0);
    pass();
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed[0], (QVariantList{3, 1, 0}));
    delete w;
}

TEST_F(EffectWindowTest, MasterFollowsTheReverbTypeWhileHiddenAndReusesLoadedModules) {
    FxFolder fx({QStringLiteral("hall"), QStringLiteral("room")});
    model.memory->change(client::FxRevType, 0, 1);
    QPointer<EffectWindow> w =
        new EffectWindow(model.setup, model.memory.get(), true, 0, 0, 6, kMainFrame);
    ASSERT_NE(w->currentEffect(), nullptr);
    EXPECT_EQ(w->currentEffect()->editor->objectName(), QStringLiteral("room"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("SORVO"));
    EXPECT_FALSE(w->channelCombo()->isEnabled());
    EXPECT_EQ(w->channelCombo()->displayText(), QStringLiteral("MASTER"));
    QObject* room = fx.module(QStringLiteral("room"));
    EXPECT_EQ(calls(room), (QStringList{"createEditor", "getEditorSize", "getEditorSize",
                                        "setMemoryApi 1", "setChannel 0"}));
    w->hide();
    model.memory->change(client::FxRevType, 0, 0);
    pass();
    EXPECT_EQ(w->reverb(), 0);
    EXPECT_EQ(w->currentEffect()->editor->objectName(), QStringLiteral("hall"));
    clearCalls(room);
    model.memory->change(client::FxRevType, 0, 1);
    pass();
    EXPECT_EQ(w->currentEffect()->editor->objectName(), QStringLiteral("room"));
    EXPECT_EQ(w->loadedCount(), 2);
    EXPECT_FALSE(calls(room).contains("createEditor"));
    EXPECT_TRUE(w->currentEffect()->editor->isVisibleTo(w));
    // Only Hall, Room and Plate are taken.
    for (int type : {3, -1}) {
        w->selectReverbType(type);
        EXPECT_EQ(w->reverb(), 1) << type;
        EXPECT_TRUE(w->currentEffect()->editor->isVisibleTo(w)) << type;
    }
    delete w;
    EXPECT_EQ(model.memory->observers, 0);
}

// The master window takes the size of each reverb's editor as the device's type changes:
// 300 x 20 gives 421 x 66, 530 x 450 gives 534 x 486.
TEST_F(EffectWindowTest, TheMasterWindowTakesTheSizeOfEachReverbsEditor) {
    FxFolder fx({QStringLiteral("hall"), QStringLiteral("bigroom")});
    QPointer<EffectWindow> w =
        new EffectWindow(model.setup, model.memory.get(), true, 0, 0, 6, kMainFrame);
    ASSERT_NE(w->currentEffect(), nullptr);
    EXPECT_EQ(w->size(), QSize(421, 66));
    for (const auto& [type, size] : {std::pair{1, QSize(534, 486)}, std::pair{0, QSize(421, 66)},
                                     std::pair{1, QSize(534, 486)}}) {
        w->selectReverbType(type);
        EXPECT_EQ(w->size(), size) << type;
        EXPECT_EQ(w->currentEffect()->editor->mapTo(w.data(), QPoint(0, 0)),
                  QPoint(size.width() / 2 - (type ? 530 : 300) / 2, 32))
            << type;
    }
    delete w;
}

TEST_F(EffectWindowTest, PlacementBelowTheMainWindowUnlessAStoredPositionFitsAScreen) {
    FxFolder fx({});
    QPointer<EffectWindow> ch = channelWindow(0, 0);
    EXPECT_EQ(ch->pos(), QPoint(100, 500));  // left edge, bottom 499 + 1
    delete ch;
    QPointer<EffectWindow> master =
        new EffectWindow(model.setup, model.memory.get(), true, 0, 0, 6, kMainFrame);
    EXPECT_EQ(master->pos(), QPoint(287, 500));  // right 699 - 412
    // Closing stores the position in the settings and the scene memory's view record.
    master->move(40, 30);
    master->close();
    pass();
    EXPECT_TRUE(master.isNull());
    MySettings settings;
    EXPECT_EQ(settings.value("FX/SORVO/x").toInt(), 40);
    EXPECT_EQ(settings.value("FX/SORVO/y").toInt(), 30);
    EXPECT_EQ(model.setup->sceneMemory()->viewSettings().sorvoX, 40);

    settings.setValue("FX/FX1/x", 60);
    settings.setValue("FX/FX1/y", 70);
    settings.setValue("FX/FX0/x", 5000);
    settings.setValue("FX/FX0/y", 10);
    settings.sync();
    QPointer<EffectWindow> stored = channelWindow(1, 0);
    EXPECT_EQ(stored->pos(), QPoint(60, 70));
    stored->move(61, 71);
    stored->close();
    pass();
    EXPECT_EQ(model.setup->sceneMemory()->viewSettings().fxWindowPos[1], QPoint(61, 71));
    QPointer<EffectWindow> outside = channelWindow(0, 0);
    EXPECT_NE(outside->pos().x(), 5000);
    delete outside;
}

// A stored place is kept as it is where a screen holds the window; anywhere else the window
// goes beside the main window, below it here.
TEST_F(EffectWindowTest, AStoredPlaceIsKeptOnlyWhereAScreenHoldsTheWindow) {
    FxFolder fx({});  // tool bar alone: 421 x 30
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(area.height(), 531);  // room below kMainFrame
    // The last places that fit: the window's last column and row on the area's edges.
    const int right = area.right() - 421 + 1, bottom = area.bottom() - 30 + 1;
    const QPoint beside(100, 500);
    struct Case {
        const char* name;
        QPoint stored, shown;
    };
    // Inclusive edges: x + 421 - 1 <= right and y + 30 - 1 <= bottom.
    const Case cases[] = {
        {"touches right and bottom", QPoint(right, bottom), QPoint(right, bottom)},
        {"one short of both", QPoint(right - 1, bottom - 1), QPoint(right - 1, bottom - 1)},
        {"top left corner", area.topLeft(), area.topLeft()},
        {"over the main window", QPoint(150, 150), QPoint(150, 150)},
        {"one past the right", QPoint(right + 1, area.top() + 7), beside},
        {"one past the bottom", QPoint(area.left() + 9, bottom + 1), beside},
        {"left of the screen", QPoint(area.left() - 1, area.top()), beside},
        {"above the screen", QPoint(area.left() + 5, area.top() - 500), beside},
        // Places that a damaged settings file can hold: no sum may run past the int range.
        {"at the largest x", QPoint(std::numeric_limits<int>::max() - 1, area.top()), beside},
        {"at the largest y", QPoint(area.left(), std::numeric_limits<int>::max() - 1), beside},
        {"at the smallest x and y", QPoint(std::numeric_limits<int>::min(), std::numeric_limits<int>::min()),
         beside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MySettings settings;
        settings.setValue("FX/FX0/x", c.stored.x());
        settings.setValue("FX/FX0/y", c.stored.y());
        settings.sync();
        QPointer<EffectWindow> w = channelWindow(0, 0);
        ASSERT_EQ(w->size(), QSize(421, 30));
        EXPECT_EQ(w->pos(), c.shown);
        delete w;
    }
}

// Two screens side by side, each with its panel taken off the available area, and a window
// frame with a 24-pixel title bar and 1-pixel borders around the 421 x 30 tool bar: 423 x 55.
TEST(EffectWindowPlacement, AStoredPlaceCountsTheWholeFrame) {
    const QRect left(QPoint(0, 0), QPoint(1919, 1039));
    const QRect right(QPoint(1920, 0), QPoint(3199, 1023));
    const QSize frame = QSize(421, 30).grownBy(QMargins(1, 24, 1, 1));
    ASSERT_EQ(frame, QSize(423, 55));
    struct Case {
        const char* name;
        QPoint at;
        bool held;
    };
    const Case cases[] = {
        {"ends on the bottom row: 985 + 55 - 1 = 1039", QPoint(100, 985), true},
        {"one row past it", QPoint(100, 986), false},
        // The last place of the tool bar alone would leave the title bar's height below.
        {"bottom edge of the client alone", QPoint(100, 1009), false},
        {"title bar above the top", QPoint(100, -20), false},
        {"fills the second screen's corner: 2777 + 423 - 1 = 3199", QPoint(2777, 969), true},
        {"past the second screen's right", QPoint(2778, 969), false},
        {"past the second screen's bottom", QPoint(2777, 970), false},
        {"across both screens", QPoint(1700, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EffectWindow::onScreen(c.at, frame, {left, right}), c.held);
    }
}

// The three effect windows (channel strip 560 x 315, reverb 530 x 450, amp 691 x 190) for a main
// window of 485 x 504 at the top, middle and bottom (and left, centre and right) of two
// available areas: wherever a part of the area beside the main window holds the window, the
// window does not touch the main window; elsewhere it keeps clear of the fader and value rows
// where the area leaves room for that.
TEST(EffectWindowPlacement, EffectWindowsGoBesideTheMainWindowWhereverTheyFit) {
    const QSize mainSize(485, 504);
    const struct {
        const char* name;
        QSize size;
        bool master;
    } windows[] = {{"strip", {560, 315}, false}, {"reverb", {530, 450}, true}, {"amp", {691, 190}, false}};
    // Both edges of the area inclusive.
    const auto holds = [](const QRect& area, const QRect& r) { return area.contains(r); };
    for (const QRect area : {QRect(0, 0, 1600, 1000), QRect(0, 0, 1366, 768)}) {
        const int xs[] = {area.left(), area.left() + (area.width() - mainSize.width()) / 2,
                          area.right() - mainSize.width()};
        const int ys[] = {area.top(), area.top() + (area.height() - mainSize.height()) / 2,
                          area.bottom() - mainSize.height()};
        for (const int mx : xs) {
            for (const int my : ys) {
                const QRect main(QPoint(mx, my), mainSize);
                const QRect rows = EffectWindow::faderRows(main);
                ASSERT_EQ(rows, QRect(QPoint(mx, my + 292), QPoint(main.right(), my + 477)));
                for (const auto& w : windows) {
                    SCOPED_TRACE(QStringLiteral("%1 in %2x%3, main at %4,%5")
                                     .arg(QLatin1String(w.name))
                                     .arg(area.width())
                                     .arg(area.height())
                                     .arg(mx)
                                     .arg(my)
                                     .toStdString());
                    const int preferredX = w.master ? main.right() - 412 : main.left();
                    const QRect placed(EffectWindow::placeBeside(w.size, main, area, preferredX, rows), w.size);
                    EXPECT_TRUE(holds(area, placed)) << placed.x() << "," << placed.y();
                    // The free parts: the whole area below, right of, left of and above the main window.
                    const int width = w.size.width(), height = w.size.height();
                    const bool free = (width <= area.width() && (height <= area.bottom() - main.bottom() ||
                                                                 height <= main.top() - area.top())) ||
                                      (height <= area.height() && (width <= area.right() - main.right() ||
                                                                   width <= main.left() - area.left()));
                    const bool clearOfRows = height <= area.bottom() - rows.bottom() || height <= rows.top() - area.top();
                    if (free) {
                        EXPECT_FALSE(placed.intersects(main)) << placed.x() << "," << placed.y();
                    } else if (clearOfRows) {
                        EXPECT_FALSE(placed.intersects(rows)) << placed.x() << "," << placed.y();
                    }
                }
            }
        }
    }
}

// The places worked out by hand for a main window at (557, 248) in a 1600 x 1000 area: its
// right edge 1041, bottom 751, fader rows 540 to 725.
TEST(EffectWindowPlacement, PlacesBesideAMainWindowInTheMiddle) {
    const QRect area(0, 0, 1600, 1000);
    const QRect main(QPoint(557, 248), QSize(485, 504));
    const QRect rows = EffectWindow::faderRows(main);
    ASSERT_EQ(rows, QRect(QPoint(557, 540), QPoint(1041, 725)));
    const struct {
        const char* name;
        QSize size;
        int preferredX;
        QPoint placed;
    } cases[] = {
        // 752 + 190 - 1 = 941 <= 999: below, at the main window's left edge.
        {"amp below", {691, 190}, 557, {557, 752}},
        // Below (752 + 200 - 1 = 951) and to the right (1042 + 400 - 1 = 1441) both hold it:
        // below.
        {"below before the right", {400, 200}, 557, {557, 752}},
        // Not below (752 + 300 - 1 > 999); right (1042 + 500 - 1 = 1541) and left (557 - 500 =
        // 57) both hold it: the right.
        {"right before the left", {500, 300}, 557, {1042, 248}},
        // Below 752 + 450 - 1 > 999; right 1042 + 530 - 1 = 1571 <= 1599, level with the top.
        {"reverb to the right", {530, 450}, 1041 - 412, {1042, 248}},
        // No part beside holds 560 x 315 (1042 + 560 - 1 > 1599, 557 < 560, 248 < 315, 752 + 315
        // - 1 > 999), nor does the room below the rows (726 + 315 - 1 > 999): above the rows,
        // 540 - 315.
        {"strip over the top of the main window", {560, 315}, 557, {557, 225}},
        // Too wide for beside, too tall below the rows: above them, at the area's top edge; x
        // at most 1599 - 1200 + 1 = 400.
        {"tall and wide", {1200, 540}, 557, {400, 0}},
        // Taller than the room above or below the rows: the area's top (0 to 599) covers 60 of
        // them, its bottom (400 to 999) all 186: the top.
        {"too tall for either", {1200, 600}, 557, {400, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EffectWindow::placeBeside(c.size, main, area, c.preferredX, rows), c.placed);
    }
    // Below a main window ending on row 809, the amp's last row is the area's last: 810 + 190
    // - 1 = 999.
    const QRect high(QPoint(557, 306), QSize(485, 504));
    EXPECT_EQ(EffectWindow::placeBeside({691, 190}, high, area, 557, EffectWindow::faderRows(high)),
              QPoint(557, 810));
    // Nothing fits below or to the right of a main window at (1100, 490) (bottom 993, right
    // 1584): to its left, 1100 - 530, level with its top.
    const QRect lowRight(QPoint(1100, 490), QSize(485, 504));
    EXPECT_EQ(EffectWindow::placeBeside({530, 450}, lowRight, area, 1100, EffectWindow::faderRows(lowRight)),
              QPoint(570, 490));
    // Left (1100 - 500 = 600) and above (490 - 400 = 90) both hold 500 x 400: the left.
    EXPECT_EQ(EffectWindow::placeBeside({500, 400}, lowRight, area, 1100, EffectWindow::faderRows(lowRight)),
              QPoint(600, 490));
    // Nor to either side of one at (557, 495) for the strip: above it, 495 - 315.
    const QRect low(QPoint(557, 495), QSize(485, 504));
    EXPECT_EQ(EffectWindow::placeBeside({560, 315}, low, area, 557, EffectWindow::faderRows(low)), QPoint(557, 180));
}

// A main window near the bottom of the screen: the place below it does not fit, nor do the
// sides, so the window opens just above the main window, and comes back there when reopened.
TEST_F(EffectWindowTest, WhereNothingFitsBelowTheMainWindowTheWindowGoesBesideIt) {
    FxFolder fx({});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(area.width(), 600 + 421);  // no room to the right or left of a 600-wide main window
    const QRect low(100, area.bottom() - 100, 600, 90);  // bottom edge 10 above the screen's
    const QPoint expected(100, area.bottom() - 130);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        QPointer<EffectWindow> w = new EffectWindow(model.setup, model.memory.get(), false, 0, 0, 0, low);
        EXPECT_EQ(w->pos(), expected);
        EXPECT_TRUE(area.contains(w->frameGeometry())) << w->frameGeometry().bottom();
        EXPECT_FALSE(w->frameGeometry().intersects(low));
        w->close();
        pass();
        EXPECT_TRUE(w.isNull());
    }
    EXPECT_EQ(model.setup->sceneMemory()->viewSettings().fxWindowPos[0], expected);
    // The master window's place (412 left of the main window's right edge) likewise.
    QPointer<EffectWindow> master = new EffectWindow(model.setup, model.memory.get(), true, 0, 0, 6, low);
    EXPECT_EQ(master->pos(), QPoint(699 - 412, area.bottom() - 130));
    delete master;
}

TEST_F(EffectWindowTest, SampleRateIsAlwaysTakenFromTheModelService) {
    FxFolder fx({QStringLiteral("chstrip"), QStringLiteral("hall")});
    QObject* strip = fx.module(QStringLiteral("chstrip"));
    model.memory->sampleRate = 96000;
    QPointer<EffectWindow> w = channelWindow(0, 0);
    EXPECT_EQ(calls(strip).last(), "setSampleRate 96000");
    // The signal carries the rate index; the window asks the service again.
    clearCalls(strip);
    model.memory->sampleRate = 48000;
    model.setup->setSamplingFrequency(1);
    EXPECT_EQ(calls(strip), QStringList{"setSampleRate 48000"});
    delete w;
    // The master window never passes one.
    QPointer<EffectWindow> master =
        new EffectWindow(model.setup, model.memory.get(), true, 0, 0, 6, kMainFrame);
    ASSERT_NE(master->currentEffect(), nullptr);
    model.setup->setSamplingFrequency(3);
    for (const QString& call : calls(fx.module(QStringLiteral("hall"))))
        EXPECT_FALSE(call.startsWith("setSampleRate")) << call.toStdString();
    delete master;
}

TEST_F(EffectWindowTest, DraggingMovesTheFramelessWindow) {
    FxFolder fx({});
    QPointer<EffectWindow> w = channelWindow(0, 0);
    w->move(50, 50);
    const QPoint origin(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(origin), QPointF(w->mapToGlobal(origin)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent drag(QEvent::MouseMove, QPointF(origin), QPointF(200, 150), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drag);
    EXPECT_EQ(w->pos(), QPoint(190, 140));  // global (200, 150) - press point (10, 10)
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(origin), QPointF(200, 150), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
    QMouseEvent hover(QEvent::MouseMove, QPointF(origin), QPointF(300, 300), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &hover);
    EXPECT_EQ(w->pos(), QPoint(190, 140));
    delete w;
}

TEST_F(EffectWindowTest, CloseDuringTheFileDialogWaitsForIt) {
    FxFolder fx({QStringLiteral("chstrip")});
    model.memory->insertQuietly(0, 0);
    // A folder of this run's own: a file at a fixed name in the shared temporary folder may be
    // another run's, or another user's that cannot be removed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        QPointer<EffectWindow> w = channelWindow(0, 0);
        QSignalSpy closed(w.data(), &EffectWindow::closed);
        const QString target = dir.filePath(QStringLiteral("never-written.qpnpreset"));
        bool aliveInDialog = false;
        EffectWindow::setFileDialogHook([&](EffectWindow* window, bool) {
            window->close();
            pass();
            aliveInDialog = !w.isNull() && closed.isEmpty();
            return target;
        });
        if (save) {
            w->fileSave();
        } else {
            w->fileOpen();
        }
        EffectWindow::setFileDialogHook({});
        EXPECT_TRUE(aliveInDialog);
        pass();
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(closed.count(), 1);
        EXPECT_FALSE(QFile::exists(target));
    }
}

TEST_F(EffectWindowTest, WithoutMemoryTheModuleGetsNoneAndNothingIsListed) {
    FxFolder fx({QStringLiteral("chstrip")});
    QPointer<EffectWindow> w = new EffectWindow(model.setup, nullptr, false, 0, 0, 1, kMainFrame);
    ASSERT_NE(w->currentEffect(), nullptr);
    EXPECT_EQ(calls(fx.module(QStringLiteral("chstrip"))),
              (QStringList{"createEditor", "getEditorSize", "getEditorSize", "setMemoryApi 0",
                           "setStereo 0", "setChannel 0", "setSampleRate 44100"}));
    EXPECT_EQ(w->channelCombo()->count(), 0);
    delete w;
}

TEST_F(EffectWindowTest, ToolBarPaintsItsCapsAroundTheStretchedCentre) {
    FxFolder fx({QStringLiteral("chstrip")});
    model.memory->change(client::ChFxInsPrePatch, 0, 1);
    QPointer<EffectWindow> w = channelWindow(0, 0);
    const QImage shot = w->grab().toImage();
    const QImage left(QStringLiteral(":/images/fx_toolbar_l.png"));
    const QImage right(QStringLiteral(":/images/fx_toolbar_r.png"));
    const QImage centre(QStringLiteral(":/images/fx_toolbar_c.png"));
    ASSERT_EQ(left.size(), QSize(5, 27));
    ASSERT_EQ(right.size(), QSize(5, 27));
    // Left cap at (2, 2); centre 417 - 5 - 5 = 407 wide from x 7; right cap at 5 + 407 + 2 = 414.
    EXPECT_EQ(shot.pixelColor(2 + 1, 2 + 26), left.pixelColor(1, 26));
    EXPECT_EQ(shot.pixelColor(414 + 3, 2 + 26), right.pixelColor(3, 26));
    EXPECT_EQ(shot.pixelColor(7 + 406, 2 + 26), centre.pixelColor(centre.width() - 1, 26));
    // Behind the selectors: black, and the window's own background below the tool bar.
    EXPECT_EQ(shot.pixelColor(228, 5), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(1, 60), QColor(Qt::black));
    delete w;
}

}  // namespace
}  // namespace xh::mixer::test
