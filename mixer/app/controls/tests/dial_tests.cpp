// The knob widget: angle and row maths, drawing, the three mouse modes, fine mode, wheel and
// keys. Expected values are worked out by hand from the knob's formulas.
#include <QCursor>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <climits>
#include <memory>

#include "cdial.h"
#include "support.h"

using namespace xh::mixer;
using namespace xh::mixer::test;

namespace {

// A 41 x 41 knob (centre 20.5, 20.5) from -150 to 150 degrees: sweep W = 300, dead zone 60.
class Dial : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(200, 200);
        dial = new CDial(window.get());
        dial->setGeometry(50, 50, 41, 41);
        dial->setRange(0, 100);
        window->show();
        takeWarnings();
    }
    void TearDown() override { EXPECT_EQ(warnings(), ""); }
    std::unique_ptr<QWidget> window;
    CDial* dial = nullptr;
};

TEST_F(Dial, AngleAndValueMaths) {
    // Top centre: atan2(0, 20.5) = 0; wrap(0 + 150 + 30) - 30 = 150 degrees from the minimum.
    EXPECT_DOUBLE_EQ(dial->angleAt(QPointF(20.5, 0)), 150);
    // Straight right: 90; wrap(90 + 180) - 30 = 240.
    EXPECT_DOUBLE_EQ(dial->angleAt(QPointF(41, 20.5)), 240);
    // Straight below: 180; wrap(360) - 30 = -30, the dead zone's middle.
    EXPECT_DOUBLE_EQ(dial->angleAt(QPointF(20.5, 41)), -30);
    // R = 100: value of 150 degrees = int(101 x 150 / (300 + 3) + 0.5) = int(50.5) = 50.
    EXPECT_EQ(dial->angleToValue(150), 50);
    // 240 degrees: 101 x 240 / 303 = 80; out-of-range angles clamp to the ends.
    EXPECT_EQ(dial->angleToValue(240), 80);
    EXPECT_EQ(dial->angleToValue(-30), 0);
    EXPECT_EQ(dial->angleToValue(400), 100);
    // Value 25: wrap(25 x 300 / 100) = 75.
    EXPECT_DOUBLE_EQ(dial->valueToAngle(25), 75);
    EXPECT_DOUBLE_EQ(CDial::wrap(-30), 330);
    EXPECT_DOUBLE_EQ(CDial::wrap(-360), 360) << "360 - fmod(360, 360)";

    // Degrees are brought into -180..180; no range maps everything to the minimum.
    dial->setMaximumDegree(200);
    EXPECT_DOUBLE_EQ(dial->maximumDegree(), -160);
    dial->setRange(5, 5);
    EXPECT_EQ(dial->angleToValue(100), 5);
    EXPECT_EQ(dial->frameIndex(), 0);
}

struct RowCase {
    int subImages;
    int disabledIndex;
    bool inverted;
    int value;
    int row;
};

TEST_F(Dial, RangeAsWideAsIntNeitherOverflowsNorWrapsAround) {
    dial->setRange(INT_MIN, INT_MAX);  // R = 2^32 - 1
    dial->setNSubImages(5);
    dial->setValue(INT_MAX);
    // (INT_MAX - INT_MIN) x 300 / R = 300 degrees; the top row of five.
    EXPECT_DOUBLE_EQ(dial->valueToAngle(INT_MAX), 300);
    EXPECT_EQ(dial->frameIndex(), 4);
    EXPECT_EQ(dial->angleToValue(300), INT_MAX);
    EXPECT_EQ(dial->angleToValue(0), INT_MIN);
    // Steps past either end stop there instead of coming round from the other end.
    dial->setPageStep(10);
    key(dial, Qt::Key_PageUp);
    EXPECT_EQ(dial->value(), INT_MAX);
    wheel(dial, 240, QPoint(20, 20));
    EXPECT_EQ(dial->value(), INT_MAX);
    dial->setValue(INT_MIN);
    key(dial, Qt::Key_Down);
    EXPECT_EQ(dial->value(), INT_MIN);
    // Equal end angles leave no sweep: every angle is the minimum.
    dial->setRange(0, 100);
    dial->setMinimumDegree(10);
    dial->setMaximumDegree(10);
    EXPECT_EQ(dial->angleToValue(5), 0);
}

TEST_F(Dial, FrameRows) {
    dial->setRange(0, 127);
    // R / n with R = 127: n = 4 gives 31.75 per row; 127 / 31.75 = 4, limited to row 3.
    const RowCase cases[] = {
        {5, 4, false, 0, 0},    {5, 4, false, 127, 3}, {5, 4, false, 63, 1},
        {5, 4, true, 0, 3},     {5, 4, true, 127, 0},  {5, 0, false, 0, 1},
        {5, 0, false, 127, 4},  {5, 0, true, 0, 4},    {5, 0, true, 127, 1},
        {5, -1, false, 127, 4}, {1, 0, false, 50, -1},
    };
    for (const RowCase& c : cases) {
        dial->setNSubImages(c.subImages);
        dial->setDisabledImageIndex(c.disabledIndex);
        dial->setInverted(c.inverted);
        dial->setValue(c.value);
        EXPECT_EQ(dial->frameIndex(), c.row) << c.subImages << " rows, disabled " << c.disabledIndex
                                             << (c.inverted ? " inverted" : "") << " at " << c.value;
    }
}

TEST_F(Dial, DrawsTheCellOfValueColumnOrDisabledRow) {
    QTemporaryDir dir;
    // Two looks by five rows of 41 x 41; row 4 is the disabled look.
    dial->setCombinedImage(QPixmap(writeGrid(dir, "grid.png", 2, 5, 41, 41)));
    dial->setNSubImages(5);
    dial->setNImageCategories(2);
    dial->setDisabledImageIndex(4);
    dial->setValue(100);
    EXPECT_EQ(dial->currentPixmap().toImage().pixelColor(20, 20), cellColour(0, 3));
    dial->setCurrentImage(1);
    EXPECT_EQ(dial->currentPixmap().toImage().pixelColor(20, 20), cellColour(1, 3));
    dial->setCurrentImage(2);  // no such look: unchanged
    EXPECT_EQ(dial->currentImage(), 1);
    dial->setEnabled(false);
    dial->updateDial();
    EXPECT_EQ(dial->currentPixmap().toImage().pixelColor(20, 20), cellColour(1, 4));
    dial->setCombinedImage(QPixmap());
    EXPECT_EQ(dial->currentPixmap().toImage().pixelColor(20, 20).alpha(), 0);
}

TEST_F(Dial, AbsolutePressAndDragKeepTheEnd) {
    press(dial, QPoint(20, 0));  // x = 20: atan2(-0.5, 20.5) = -1.4 degrees -> 148.6 -> int(50.03)
    EXPECT_EQ(dial->value(), 50);
    release(dial, QPoint(20, 0));
    press(dial, QPoint(19, 40));  // just left of straight down: dead zone, minimum side
    EXPECT_EQ(dial->value(), 0);
    release(dial, QPoint(19, 40));
    press(dial, QPoint(22, 40));  // just right: maximum side
    EXPECT_EQ(dial->value(), 100);
    // On through the dead zone to the minimum's side: the angle stays continuous.
    move(dial, QPoint(20, 40));
    move(dial, QPoint(10, 38));
    move(dial, QPoint(0, 30));
    EXPECT_EQ(dial->value(), 100);
    release(dial, QPoint(0, 30));
}

TEST_F(Dial, ResetRequestAndModifierCombinations) {
    QSignalSpy reset(dial, &CDial::resetToDefault);
    dial->setValue(10);
    {
        Modifiers control(Qt::ControlModifier);
        press(dial, QPoint(20, 0));
    }
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(dial->value(), 10) << "a reset starts no drag";
    {
        Modifiers both(Qt::ControlModifier | Qt::ShiftModifier);
        press(dial, QPoint(20, 0));
        EXPECT_FALSE(dial->fineMode());
    }
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(dial->value(), 50) << "an ordinary absolute press";
}

TEST_F(Dial, WheelStepsPerWholeNotch) {
    dial->setValue(40);
    wheel(dial, 60, QPoint(20, 20));
    EXPECT_EQ(dial->value(), 40);
    wheel(dial, 60, QPoint(20, 20));
    EXPECT_EQ(dial->value(), 41);
    wheel(dial, -120, QPoint(20, 20));
    EXPECT_EQ(dial->value(), 40);
    wheel(dial, 120, QPoint(60, 20));  // outside the knob: no step
    EXPECT_EQ(dial->value(), 40);
}

TEST_F(Dial, KeysStepAndShiftIsFineMode) {
    dial->setValue(40);
    dial->setSingleStep(1);
    dial->setPageStep(10);
    key(dial, Qt::Key_Right);
    key(dial, Qt::Key_Up);
    key(dial, Qt::Key_PageUp);
    EXPECT_EQ(dial->value(), 52);
    key(dial, Qt::Key_Left);
    key(dial, Qt::Key_PageDown);
    EXPECT_EQ(dial->value(), 41);
    key(dial, Qt::Key_Shift);
    EXPECT_TRUE(dial->fineMode());
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(dial, &up);
    EXPECT_FALSE(dial->fineMode());
}

TEST_F(Dial, LinearModeHidesAndPinsTheCursor) {
    dial->setRange(0, 127);  // R = 127: step 1.0
    dial->mouseMode = 2;
    dial->setValue(60);
    const QPoint centre = dial->mapToGlobal(QPoint(20, 20));  // ((0 + 40) / 2, (0 + 40) / 2)
    const QPoint pressAt = dial->mapToGlobal(QPoint(30, 12));
    QCursor::setPos(pressAt);
    press(dial, QPoint(30, 12));
    EXPECT_EQ(QCursor::pos(), centre);
    EXPECT_EQ(dial->cursor().shape(), Qt::BlankCursor);
    move(dial, QPoint(30, 20));  // 10 right of the centre: +10
    EXPECT_EQ(dial->value(), 70);
    EXPECT_EQ(QCursor::pos(), centre);
    move(dial, QPoint(20, 30));  // 10 down: -10
    EXPECT_EQ(dial->value(), 60);
    move(dial, QPoint(20, -500));  // far up: stops at the maximum
    EXPECT_EQ(dial->value(), 127);
    move(dial, QPoint(20, 21));  // one down from the limit
    EXPECT_EQ(dial->value(), 126);
    // Up to the maximum, one past it (held there), one back: 126, not 127.
    move(dial, QPoint(21, 20));
    move(dial, QPoint(21, 20));
    EXPECT_EQ(dial->value(), 127);
    move(dial, QPoint(19, 20));
    EXPECT_EQ(dial->value(), 126);
    release(dial, QPoint(20, 21));
    EXPECT_EQ(QCursor::pos(), pressAt) << "back where the press happened";
    EXPECT_EQ(dial->cursor().shape(), Qt::ArrowCursor);

    // Fine: 10 px x 1.0 x 0.25 = 2.5, integer part 2.
    Modifiers shift(Qt::ShiftModifier);
    dial->setValue(60);
    press(dial, QPoint(20, 20));
    move(dial, QPoint(30, 20));
    EXPECT_EQ(dial->value(), 62);
    release(dial, QPoint(30, 20));
}

TEST_F(Dial, LinearStepShrinksWithTheRange) {
    // Step by range: R <= 8 0.125, R <= 16 0.25, R <= 32 0.5, else 1; each move is
    // pixels x step = 2 (16 x 0.125, 8 x 0.25, 4 x 0.5, 2 x 1), on both sides of each bound.
    const struct {
        int range, pixels;
    } cases[] = {{8, 16}, {9, 8}, {16, 8}, {17, 4}, {32, 4}, {33, 2}};
    dial->mouseMode = 2;
    for (const auto& c : cases) {
        dial->setRange(0, c.range);
        dial->setValue(3);
        press(dial, QPoint(20, 20));
        move(dial, QPoint(20 + c.pixels, 20));
        EXPECT_EQ(dial->value(), 5) << "R = " << c.range << ", " << c.pixels << " px";
        release(dial, QPoint(20 + c.pixels, 20));
    }
}

TEST_F(Dial, RelativeModeKeepsTheGrabOffset) {
    dial->mouseMode = 1;
    dial->setValue(50);                 // 150 degrees
    press(dial, QPoint(41, 20));        // 240 - 1.4 degrees: no jump on the press
    EXPECT_EQ(dial->value(), 50);
    move(dial, QPoint(20, 0));          // back to the top: 90 degrees less -> 60 degrees
    // offset = 238.6 - 150 = 88.6; 148.6 - 88.6 = 60 degrees: int(101 x 60 / 303 + 0.5) = 20.
    EXPECT_EQ(dial->value(), 20);
    release(dial, QPoint(20, 0));
}

TEST_F(Dial, FineCircularDragScalesTheTurn) {
    dial->setValue(50);  // 150 degrees
    dial->setMagnification(0.2);
    Modifiers shift(Qt::ShiftModifier);
    press(dial, QPoint(20, 0));
    EXPECT_EQ(dial->value(), 50) << "fine press does not jump";
    // Pointer from the top to the right: +90 degrees x 0.2 = 18 -> 168 degrees;
    // int(101 x 168 / 303 + 0.5) = int(56.5) = 56.
    move(dial, QPoint(41, 20));
    EXPECT_EQ(dial->value(), 56);
    release(dial, QPoint(41, 20));
}

TEST_F(Dial, TipShowsOnHover) {
    dial->setNumberToolTip(true);
    ASSERT_NE(dial->tip(), nullptr);
    EXPECT_EQ(dial->tip()->parentWidget(), window.get());
    EXPECT_EQ(dial->tip()->palette().color(QPalette::Window), QColor(255, 255, 60));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(dial->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(dial, &enter);
    EXPECT_TRUE(dial->tip()->isVisible());
    EXPECT_EQ(dial->tip()->pos(), QPoint(50, 90));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(dial, &leave);
    EXPECT_FALSE(dial->tip()->isVisible());
    dial->setNumberToolTip(false);
    EXPECT_FALSE(dial->numberToolTip());
}

}  // namespace
