#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "qpngui/lib/controls/ctextlabel.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

// Fonts on the headless platform: every character size / 2 wide, lines 2.2 * size high.
class TextControlTest : public testing::Test {
protected:
  // Each test gets a fresh context, so no records carry over from one test to the next.
  void SetUp() override { context = owned(HeadlessDrawContext::create(300, 200)); }

  // The drawString records, in order.
  std::vector<const HeadlessDrawContext::Primitive*> strings() const {
    // The pointers lead into the context's own list. Use them before anything more is drawn or the
    // list is cleared.
    std::vector<const HeadlessDrawContext::Primitive*> out;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    for (const auto& p : context->getPrimitives())
      if (p.call.rfind("drawString", 0) == 0)
        out.push_back(&p);
    return out;
  }
  static std::string textOf(const HeadlessDrawContext::Primitive* p) {
    // "drawString x y text"
    const std::string& c = p->call;
    // Three blanks are skipped, and the rest is kept whole even if it has blanks itself:
    // "drawString 1 -4 a b" gives "a b".
    std::size_t pos = c.find(' ');
    pos = c.find(' ', pos + 1);
    pos = c.find(' ', pos + 1);
    return c.substr(pos + 1);
  }

  // Declared first, so it exists before font10 is made and is destroyed after the font and the
  // context.
  HeadlessPlatform platform;
  SharedPointer<HeadlessDrawContext> context;
  SharedPointer<CFontDesc> font10 = owned(new CFontDesc("Arial", 10));
};

TEST_F(TextControlTest, ValueTextUsesThePrecisionUnlessTheFunctionAnswers) {
  // A comma locale must not change the text.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name))
      break;
  // setlocale returns null for a locale that is not installed, so the loop stops at the first one
  // present. With none of them the checks run in the locale that was already set.
  auto display = makeOwned<CParamDisplay>(CRect(0, 0, 100, 20));
  // Two decimals are the default.
  EXPECT_EQ(display->valueToText(0.25f), "0.25");
  display->setPrecision(3);
  EXPECT_EQ(display->valueToText(0.25f), "0.250");
  // The result has 257 characters, more than the 256 that the char array form of the function can
  // hold.
  display->setPrecision(255);
  const std::string longText = display->valueToText(0.25f);
  EXPECT_EQ(longText.size(), 257u);  // "0." and 255 decimals
  EXPECT_EQ(longText.substr(0, 6), "0.2500");
  display->setPrecision(3);

  // Captured by reference, so the same function first declines and later accepts. When it
  // declines, the "high" it has already written is dropped and the precision decides.
  bool answer = false;
  display->setValueToStringFunction([&](float v, std::string& text, CParamDisplay*) {
    text = v > 0.5f ? "high" : "low";
    return answer;
  });
  EXPECT_EQ(display->valueToText(0.75f), "0.750");
  answer = true;
  EXPECT_EQ(display->valueToText(0.75f), "high");
  display->setValueToStringFunction(CParamDisplay::ValueToStringFunction2(
      [](float, char text[256], CParamDisplay*) {
        std::memset(text, 'x', 256);  // no terminator of its own
        return true;
      }));
  // The last of the 256 bytes is kept for the terminator, so 255 characters come through.
  EXPECT_EQ(display->valueToText(0.f), std::string(255, 'x'));
  // The locale belongs to the whole process and would otherwise leak into the tests that follow.
  std::setlocale(LC_NUMERIC, "C");

  // An empty function brings back the conversion by precision, still 3 here.
  display->setValueToStringFunction(CParamDisplay::ValueToStringFunction());
  display->setValue(0.25f);
  display->draw(context);
  const auto drawn = strings();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(textOf(drawn[0]), "0.250");
  EXPECT_EQ(drawn[0]->state.fontColor, CColor(255, 255, 255, 255));
  EXPECT_FALSE(display->isDirty());
}

TEST_F(TextControlTest, TextRotationIsBroughtIntoZeroTo360) {
  struct Case {
    double in;
    double stored;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Both 0 and 360 are allowed results. Whole turns come off until the value is in range, so 720
  // stops at 360 and 725 goes on to 5, while -360 comes up to 0 and -725 + 3 * 360 gives 355.
  // Values that are not finite become 0.
  for (const Case& c : {Case{-30, 330}, Case{720, 360}, Case{725, 5}, Case{-90, 270}, Case{360, 360}, Case{-360, 0},
                        Case{-725, 355}, Case{3600.5, 0.5}, Case{inf, 0}, Case{-inf, 0},
                        Case{std::nan(""), 0}}) {
    auto display = makeOwned<CParamDisplay>(CRect(0, 0, 10, 10));
    // Starts from 45, so that a stored 0 proves the call set it and did not just leave the old
    // angle.
    display->setTextRotation(45);
    display->setTextRotation(c.in);
    EXPECT_EQ(display->getTextRotation(), c.stored) << c.in;
    // Negative zero compares equal to 0, so the check above would let it pass.
    EXPECT_FALSE(std::signbit(display->getTextRotation())) << c.in;
  }
  auto display = makeOwned<CParamDisplay>(CRect(0, 0, 10, 10));
  // At this size neighbouring doubles lie much further apart than 360, so adding a turn changes
  // nothing. The remainder has no useful meaning, which is why only the range is checked.
  display->setTextRotation(-1e300);  // would take the loop forever
  EXPECT_GE(display->getTextRotation(), 0);
  EXPECT_LE(display->getTextRotation(), 360);
}

TEST_F(TextControlTest, SettersMarkDirtyOnlyOnAChangeAndAntialiasNever) {
  auto d = makeOwned<CParamDisplay>(CRect(0, 0, 10, 10));
  using Setter = std::function<void(CParamDisplay&, bool changed)>;
  // Each setter runs with the current value or with a new one. The current value is read from the
  // display because the changes of earlier rows stay in place. The rotation row passes the angle
  // less 360, so it also demands that the comparison comes after bringing the angle into range:
  // -360 is stored as 0 and counts as no change.
  const std::vector<std::pair<const char*, Setter>> setters = {
      {"fontColor", [](CParamDisplay& p, bool c) { p.setFontColor(c ? CColor(1, 2, 3, 4) : p.getFontColor()); }},
      {"backColor", [](CParamDisplay& p, bool c) { p.setBackColor(c ? CColor(0, 0, 0, 254) : p.getBackColor()); }},
      {"frameColor", [](CParamDisplay& p, bool c) { p.setFrameColor(c ? CColor(0, 0, 1, 255) : p.getFrameColor()); }},
      {"shadowColor", [](CParamDisplay& p, bool c) { p.setShadowColor(c ? CColor(255, 0, 0, 0) : p.getShadowColor()); }},
      {"shadowOffset", [](CParamDisplay& p, bool c) { p.setShadowTextOffset(c ? CPoint(1, 2) : p.getShadowTextOffset()); }},
      {"align", [](CParamDisplay& p, bool c) { p.setHoriAlign(c ? kLeftText : p.getHoriAlign()); }},
      {"inset", [](CParamDisplay& p, bool c) { p.setTextInset(c ? CPoint(0, 1) : p.getTextInset()); }},
      {"rotation", [](CParamDisplay& p, bool c) { p.setTextRotation(c ? 10 : p.getTextRotation() - 360); }},
      {"radius", [](CParamDisplay& p, bool c) { p.setRoundRectRadius(c ? 7 : p.getRoundRectRadius()); }},
      {"frameWidth", [](CParamDisplay& p, bool c) { p.setFrameWidth(c ? -1 : p.getFrameWidth()); }},
      {"style", [](CParamDisplay& p, bool c) { p.setStyle(c ? kStyle3DIn : p.getStyle()); }},
      {"precision", [](CParamDisplay& p, bool c) { p.setPrecision(c ? 4 : p.getPrecision()); }},
  };
  for (const auto& [name, set] : setters) {
    // The call without a change has to come first; the dirty flag set by the other one would hide
    // its result.
    d->setDirty(false);
    set(*d, false);
    EXPECT_FALSE(d->isDirty()) << name;
    set(*d, true);
    EXPECT_TRUE(d->isDirty()) << name;
  }
  d->setDirty(false);
  d->setAntialias(false);
  EXPECT_FALSE(d->isDirty());
  EXPECT_FALSE(d->getAntialias());
}

TEST_F(TextControlTest, CopyKeepsTheLookAndSharesTheFont) {
  auto d = makeOwned<CParamDisplay>(CRect(0, 0, 10, 10), nullptr, kStyleShadowText);
  d->setShadowTextOffset(CPoint(3, 4));
  d->setFont(font10);
  d->setPrecision(5);
  auto copy = owned(static_cast<CParamDisplay*>(d->newCopy()));
  EXPECT_EQ(copy->getShadowTextOffset(), CPoint(3, 4));
  EXPECT_EQ(copy->getFont(), font10.get());
  // One reference each for the fixture, the display and the copy. A copied font would leave the
  // count at 2.
  EXPECT_EQ(font10->getNbReference(), 3);
  EXPECT_EQ(copy->getPrecision(), 5);
  EXPECT_EQ(copy->getStyle(), kStyleShadowText);
}

TEST_F(TextControlTest, NoDrawStyleStartsCleanAndDrawsNothing) {
  auto d = makeOwned<CParamDisplay>(CRect(0, 0, 10, 10), nullptr, kStyleNoDraw);
  EXPECT_FALSE(d->isDirty());
  d->draw(context);
  // Not even the background is recorded.
  EXPECT_TRUE(context->getPrimitives().empty());
}

// The last frame stroke colours of the two 3D edges: the first edge goes left and top.
TEST_F(TextControlTest, ThreeDimensionalEdgesUseBackAndFrameColours) {
  const CColor back(10, 10, 10, 255);
  const CColor frame(200, 200, 200, 255);
  for (int32_t style : {kStyle3DIn, kStyle3DOut}) {
    // Both styles draw into the same context, so the records of the first must go before the
    // second is counted.
    context->clearPrimitives();
    auto d = makeOwned<CParamDisplay>(CRect(0, 0, 40, 20), nullptr, style);
    d->setBackColor(back);
    d->setFrameColor(frame);
    d->drawBack(context);
    // The state is stored with each record, so every stroke keeps the colour that was set when it
    // was drawn. A stroked frame line would show up here as a third entry.
    std::vector<CColor> strokes;
    for (const auto& p : context->getPrimitives())
      if (p.call == "drawGraphicsPath 2")
        strokes.push_back(p.state.frameColor);
    // Filled, not framed (3D suppresses the frame line), then the two edges.
    ASSERT_EQ(strokes.size(), 2u) << style;
    EXPECT_EQ(strokes[0], style == kStyle3DIn ? back : frame);
    EXPECT_EQ(strokes[1], style == kStyle3DIn ? frame : back);
    // The centre lies away from both edges and shows the fill alone.
    EXPECT_EQ(context->getPixel(20, 10), back);
  }
}

TEST_F(TextControlTest, ShadowTextIsDrawnFirstAtItsOffsetAndRotationTurnsAboutTheCentre) {
  auto d = makeOwned<CParamDisplay>(CRect(0, 0, 40, 20), nullptr, kStyleShadowText);
  d->setFont(font10);
  d->setHoriAlign(kLeftText);
  d->setTextRotation(90);
  d->draw(context);
  const auto drawn = strings();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0]->state.fontColor, CColor(255, 0, 0, 255));
  EXPECT_EQ(drawn[1]->state.fontColor, CColor(255, 255, 255, 255));
  // Left text at x 0 (shadow at 1); 90 degrees about (20, 10) maps (0, 0) to (30, -10).
  EXPECT_EQ(drawn[0]->call.substr(0, 13), "drawString 1 ");
  // The trailing blank belongs to the compared 13 characters; without it an x of 10 would match as
  // well.
  EXPECT_EQ(drawn[1]->call.substr(0, 13), "drawString 0 ");
  // Seen from the centre, (0, 0) is (-20, -10). Turned by 90 degrees this is (10, -20), and adding
  // the centre back gives (30, -10).
  CPoint corner(0, 0);
  drawn[1]->transform.transform(corner);
  EXPECT_NEAR(corner.x, 30, 1e-9);
  EXPECT_NEAR(corner.y, -10, 1e-9);
  // Whatever the rotation pushed has to be popped again, or the next view would be drawn turned.
  EXPECT_EQ(context->getSavedStateCount(), 0u);
  EXPECT_TRUE(context->getCurrentTransform().isIdentity());
}

TEST_F(TextControlTest, FocusPathIsARingAroundTheFrameLine) {
  auto d = makeOwned<CParamDisplay>(CRect(10, 10, 50, 30));
  CGraphicsPath* path = context->createGraphicsPath();
  // The call succeeds either way; a display that does not want the focus just leaves the path
  // empty.
  EXPECT_TRUE(d->getFocusPath(*path));
  EXPECT_TRUE(path->getElements().empty());  // does not want the focus
  d->setWantsFocus(true);
  d->setFrameWidth(4);
  EXPECT_TRUE(d->getFocusPath(*path));
  // Inset by 4 / 2, then grown by the default focus width 2.
  EXPECT_EQ(path->getBoundingBox(), CRect(10, 10, 50, 30));
  // The ring lies between (10, 10, 50, 30) and (12, 12, 48, 28). With the even-odd rule x 11 is
  // inside it, while the middle of the view falls into the hole.
  EXPECT_TRUE(path->hitTest(CPoint(11, 20), true));
  EXPECT_FALSE(path->hitTest(CPoint(30, 20), true));
  // The path comes with a reference for the caller, who has to give it back.
  path->forget();
}

// ---- labels ----

TEST_F(TextControlTest, LabelsShortenAtTheChosenEnd) {
  struct Dependent : CBaseObject {
    CMessageResult notify(CBaseObject*, IdStringPtr m) override {
      if (m == CTextLabel::kMsgTruncatedTextChanged)
        ++count;
      return kMessageNotified;
    }
    int count{0};
  };
  auto dependent = makeOwned<Dependent>();
  // Four characters of width 5 fit into 20.
  auto label = makeOwned<CTextLabel>(CRect(0, 0, 20, 10), "abcdef");
  label->addDependency(dependent);
  label->setFont(font10);
  label->setTextTruncateMode(kTruncateTail);
  // All six characters need 30. The two dots count towards the four that fit, which leaves room
  // for two letters.
  EXPECT_EQ(label->getTruncatedText(), "ab..");
  label->setTextTruncateMode(kTruncateHead);
  EXPECT_EQ(label->getTruncatedText(), "..ef");
  // One message for each of the two modes; setting the font before had shortened nothing.
  EXPECT_EQ(dependent->count, 2);
  label->draw(context);
  ASSERT_EQ(strings().size(), 1u);
  EXPECT_EQ(textOf(strings()[0]), "..ef");

  label->setViewSize(CRect(0, 0, 30, 10));  // the whole text fits now
  // Empty means that nothing was cut, not that the label has no text.
  EXPECT_TRUE(label->getTruncatedText().empty());
  label->setViewSize(CRect(0, 0, 20, 10));
  // Rotated text is not shortened: the text cut for width 20 is dropped, and even width 10 does
  // not bring it back.
  label->setTextRotation(10);
  EXPECT_TRUE(label->getTruncatedText().empty());
  label->setViewSize(CRect(0, 0, 10, 10));
  EXPECT_TRUE(label->getTruncatedText().empty());
  label->removeDependency(dependent);

  EXPECT_FALSE(label->onWheel(CPoint(1, 1), 1.f, CButtonState()));
  EXPECT_TRUE(label->sizeToFit());
  EXPECT_EQ(label->getViewSize(), CRect(0, 0, 30, 10));  // 6 * 5
}

TEST_F(TextControlTest, LabelTextChangesMarkDirtyAndValueChangesSetTheText) {
  auto label = makeOwned<CTextLabel>(CRect(0, 0, 20, 10), "abc");
  EXPECT_TRUE(label->isDirty());
  label->setDirty(false);
  label->setText("abc");
  EXPECT_FALSE(label->isDirty());
  label->setValueToStringFunction([](float v, std::string& t, CParamDisplay*) {
    t = v > 0.5f ? "on" : "off";
    return true;
  });
  // The text follows the value in valueChanged, where the function turns 1 into "on".
  label->setValue(1.f);
  label->valueChanged();
  EXPECT_EQ(label->getText(), "on");
  auto copy = owned(static_cast<CTextLabel*>(label->newCopy()));
  EXPECT_EQ(copy->getText(), "on");
}

struct LayoutCase {
  const char* text;
  CMultiLineTextLabel::LineLayout layout;
  CCoord width;
  std::vector<std::string> lines;
};

// Deriving from the text fixture gives each case the headless platform and font10.
class LineLayoutTest : public TextControlTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(LineLayoutTest, LaysOutTheExpectedLines) {
  auto label = makeOwned<CMultiLineTextLabel>(CRect(0, 0, GetParam().width, 100));
  label->setFont(font10);
  label->setLineLayout(GetParam().layout);
  label->setText(GetParam().text);
  // The label is neither attached nor drawn here, so the layout is asked for directly.
  label->layoutLines();
  std::vector<std::string> got;
  for (const auto& line : label->getLines())
    got.push_back(line.str.getString());
  EXPECT_EQ(got, GetParam().lines);
}

using L = CMultiLineTextLabel::LineLayout;
// A newline at the end adds no line, but an empty line in between is kept. Wrapping drops the
// blank at the break and keeps the hyphen: 25 holds "one-t", and the line goes back to "one-". A
// word without a break is cut after the six characters that fit, and truncating spends two of
// those six on the dots.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineLayoutTest,
    testing::Values(LayoutCase{"a\n\nb", L::clip, 100, {"a", "", "b"}}, LayoutCase{"a\n", L::clip, 100, {"a"}},
                    // 30 holds "hello" and "hello " (6 * 5) but not "hello w".
                    LayoutCase{"hello world", L::wrap, 30, {"hello", "world"}},
                    LayoutCase{"abcdefgh", L::wrap, 30, {"abcdef", "gh"}},
                    // A first character wider than the view gives an empty line.
                    LayoutCase{"ab", L::wrap, 3, {"", "a", "b"}},
                    LayoutCase{"one-two", L::wrap, 25, {"one-", "two"}},
                    LayoutCase{"abcdefgh", L::truncate, 30, {"abcd.."}}));

TEST_F(TextControlTest, LineRectanglesAndAutoHeight) {
  CFrame* frame = new CFrame(CRect(0, 0, 300, 200), nullptr);
  int parent = 0;
  ASSERT_TRUE(frame->open(&parent));
  auto* label = new CMultiLineTextLabel(CRect(10, 10, 110, 20));
  frame->addView(label);
  label->setFont(font10);
  label->setTextInset(CPoint(3, 2));
  label->setText("ab\nc");
  label->layoutLines();
  ASSERT_EQ(label->getLines().size(), 2u);
  // Clip: (ix, y, ix + width, y + 22 + iy), y from 2 in steps of 22.
  EXPECT_EQ(label->getLines()[0].r, CRect(3, 2, 13, 26));
  // Second line: y is 2 + 22 = 24, the bottom 24 + 22 + 2 = 48 and the right edge 3 + 5 = 8. The
  // numbers are relative to the label, not to the frame.
  EXPECT_EQ(label->getLines()[1].r, CRect(3, 24, 8, 48));
  EXPECT_EQ(label->getMaxLineWidth(), 10);
  label->setAutoHeight(true);
  // top + iy + last bottom = 10 + 2 + 48.
  EXPECT_EQ(label->getViewSize(), CRect(10, 10, 110, 60));
  // A new text lays out again by itself while auto height is on, and the label can shrink as well
  // as grow.
  label->setText("a");
  EXPECT_EQ(label->getViewSize(), CRect(10, 10, 110, 38));  // 10 + 2 + (2 + 22 + 2)

  label->drawRect(context, label->getViewSize());
  ASSERT_EQ(strings().size(), 1u);
  // The lines are kept in label coordinates, so drawing has to shift them by the label's origin.
  EXPECT_EQ(strings()[0]->transform, CGraphicsTransform().translate(10, 10));
  frame->close();
}

TEST_F(TextControlTest, LinesNeedAFontThatMeasures) {
  // font10 already exists, so the failure has to be noticed when it is measured, not when it is
  // created.
  platform.setFailFonts(true);
  auto label = makeOwned<CMultiLineTextLabel>(CRect(0, 0, 100, 100));
  label->setFont(font10);
  label->setText("a\nb");
  label->layoutLines();
  EXPECT_TRUE(label->getLines().empty());
  EXPECT_EQ(label->getMaxLineWidth(), 0);
  label->drawRect(context, label->getViewSize());
  EXPECT_TRUE(strings().empty());
}

}  // namespace
