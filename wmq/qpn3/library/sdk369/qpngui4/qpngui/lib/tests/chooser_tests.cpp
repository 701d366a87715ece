/*
 * Drives the colour chooser and the font chooser on a headless platform by acting on their inner
 * controls: text goes into an edit, a row is selected, a check box is set, a colour text is
 * dropped. Each input is followed to the chosen colour or font, to the delegate that logs the
 * change, and back to the other controls that display it. The fixtures own the platform and the
 * log, which have to outlive the chooser. The two preview views are also drawn on their own, and
 * their recorded draw calls are checked as text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qpngui/lib/cdatabrowser.h"
#include "qpngui/lib/cdropsource.h"
#include "qpngui/lib/controls/ccheckbox.h"
#include "qpngui/lib/controls/ccolorchooser.h"
#include "qpngui/lib/controls/cfontchooser.h"
#include "qpngui/lib/controls/ctextedit.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

// Keeps each reported colour in order, so a test can count the reports as well as look at the
// colours.
struct ColorLog : IColorChangeDelegate {
  void colorChanged(CColorChooser*, const CColor& c) override { colors.push_back(c); }
  std::vector<CColor> colors;
};

// Members are destroyed in reverse order: the chooser's reference goes first, while the log it
// reports to, the font and the platform still exist. Keep that order when adding members.
class ColorChooserTest : public testing::Test {
protected:
  // The chooser is built in the body because it takes the settings, and these need their font and
  // margin first. It starts as opaque red, which the typed values below build on.
  ColorChooserTest() {
    settings.font = font;
    settings.margin = CPoint(5, 5);
    chooser = owned(new CColorChooser(&log, CColor(255, 0, 0, 255), settings));
  }
  // Acts as a finished text entry: the text is set, then the change is announced by hand. The pair
  // counts as one change, as the report count in TypedValuesUseTheByteScale shows. The tag must
  // belong to an edit, since the pointer is used unchecked.
  void type(int32_t tag, const char* text) {
    CTextEdit* edit = chooser->getEdit(tag);
    edit->setText(text);
    edit->valueChanged();
  }
  HeadlessPlatform platform;
  SharedPointer<CFontDesc> font{owned(new CFontDesc("Arial", 12))};
  CColorChooserSettings settings;
  ColorLog log;
  SharedPointer<CColorChooser> chooser;
};

TEST_F(ColorChooserTest, LayoutFollowsMarginAndFont) {
  // h = 12 + 2; rows start at 100 + 5 + 1 = 106 and step by h + 5, with a second margin
  // before hue and before alpha.
  EXPECT_EQ(chooser->getColorView()->getViewSize(), CRect(1, 1, 240, 100));
  struct Case {
    int32_t tag;
    CRect rect;
  };
  // One step is 14 + 5 = 19: 106, 125, 144. Hue comes a further margin down at 144 + 19 + 5 = 168,
  // and alpha at 206 + 19 + 5 = 230. Left is 1 + 5 + 40 = 46, right is 46 + 150 = 196.
  const Case cases[] = {
      {CColorChooser::kRedTag, CRect(46, 106, 196, 120)},
      {CColorChooser::kGreenTag, CRect(46, 125, 196, 139)},
      {CColorChooser::kBlueTag, CRect(46, 144, 196, 158)},
      {CColorChooser::kHueTag, CRect(46, 168, 196, 182)},
      {CColorChooser::kSaturationTag, CRect(46, 187, 196, 201)},
      {CColorChooser::kBrightnessTag, CRect(46, 206, 196, 220)},
      {CColorChooser::kAlphaTag, CRect(46, 230, 196, 244)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooser->getSlider(c.tag)->getViewSize(), c.rect) << c.tag;
    // Edits: 1 + 5 + 40 + 150 + 5 = 201, 40 wide, on the same row.
    EXPECT_EQ(chooser->getEdit(c.tag)->getViewSize(), CRect(201, c.rect.top, 241, c.rect.bottom)) << c.tag;
  }
  // One unit remains beyond the edits' right edge (241 + 1) and below the alpha row (244 + 1).
  EXPECT_EQ(chooser->getViewSize(), CRect(0, 0, 242, 245));
  // The handle is a square of the slider's height.
  EXPECT_EQ(chooser->getSlider(CColorChooser::kRedTag)->getHandleRect().getWidth(), 14);
  // Slider values run from 0 to 1, so a wheel step of 10 / 255 is ten byte levels.
  EXPECT_FLOAT_EQ(chooser->getSlider(CColorChooser::kRedTag)->getWheelInc(), 10.f / 255.f);
}

// The steps build on one another: each typed value changes one part of the colour that the step
// before left behind, so their order matters.
TEST_F(ColorChooserTest, TypedValuesUseTheByteScale) {
  EXPECT_EQ(chooser->getEdit(CColorChooser::kRedTag)->getText(), "255");
  type(CColorChooser::kGreenTag, "300");  // clamped to 255
  EXPECT_EQ(chooser->getColor(), CColor(255, 255, 0, 255));
  type(CColorChooser::kGreenTag, "127.9");  // 127.9 / 255 * 255, integer part
  EXPECT_EQ(chooser->getColor().green, 127);
  // The edit is rewritten from the stored byte, so the typed fraction disappears from the text
  // too.
  EXPECT_EQ(chooser->getEdit(CColorChooser::kGreenTag)->getText(), "127");
  type(CColorChooser::kGreenTag, "abc");  // no number: 0
  EXPECT_EQ(chooser->getColor().green, 0);
  // Hue 255 of 255 is 359 degrees: setHSV (359, 1, 1): sector 5, f = 59/60, blue = 1 - 59/60
  // = 0.0167 -> 4.25 -> 4.
  type(CColorChooser::kHueTag, "255");
  // The hue acts on the (255, 0, 0) left by the step above, whose saturation and brightness are 1.
  // Red therefore stays full, green stays 0, and blue alone shows the distance to a full turn.
  EXPECT_EQ(chooser->getColor(), CColor(255, 0, 4, 255));
  type(CColorChooser::kAlphaTag, "-20");
  EXPECT_EQ(chooser->getColor().alpha, 0);
  // Five entries, five reports: the clamped texts and the one without a number count as changes as
  // well.
  EXPECT_EQ(log.colors.size(), 5u);
  // The sliders follow: alpha 0, red 255 / 255.
  EXPECT_EQ(chooser->getSlider(CColorChooser::kAlphaTag)->getValue(), 0.f);
  EXPECT_EQ(chooser->getSlider(CColorChooser::kRedTag)->getValue(), 1.f);

  MessageLog dependent;
  chooser->addDependency(&dependent);
  // Starting and ending an edit on an inner slider reaches the chooser's dependents as the
  // chooser's own begin and end messages, so they need not know the sliders.
  chooser->getSlider(CColorChooser::kRedTag)->beginEdit();
  chooser->getSlider(CColorChooser::kRedTag)->endEdit();
  EXPECT_EQ(dependent.messages,
            (std::vector<IdStringPtr>{CColorChooser::kMsgBeginColorChange, CColorChooser::kMsgEndColorChange}));
  // The message log is a local while the chooser lives in the fixture, so it has to be
  // unregistered before it goes out of scope.
  chooser->removeDependency(&dependent);
}

// Accepted is a # followed by exactly six or eight hex digits. Six give alpha 255; with eight the
// last pair is the alpha, 0x80 = 128.
TEST_F(ColorChooserTest, DroppedColourTexts) {
  struct Case {
    std::string text;
    bool accepted;
    CColor color;
  };
  const Case cases[] = {
      {"#00FF00", true, CColor(0, 255, 0, 255)},
      {"#00ff0080", true, CColor(0, 255, 0, 128)},
      {"00FF00", false, {}},
      {"#00FF0", false, {}},
      {"#00GG00", false, {}},  // not hex
      {"# 0FF00", false, {}},
      {"#00FF00800", false, {}},
  };
  for (const Case& c : cases) {
    // No accepted case yields this colour, so a refused drop that still wrote a part of it would
    // be noticed.
    chooser->setColor(CColor(1, 2, 3, 4));
    auto drag = CDropSource::create(c.text.data(), static_cast<uint32_t>(c.text.size()), IDataPackage::kText);
    EXPECT_EQ(chooser->getColorView()->onDrop(drag, CPoint()), c.accepted) << c.text;
    EXPECT_EQ(chooser->getColor(), c.accepted ? c.color : CColor(1, 2, 3, 4)) << c.text;
  }
  // The same seven characters were accepted as text above; here the package type alone makes the
  // drop fail.
  auto binary = CDropSource::create("#00FF00", 7, IDataPackage::kBinary);
  EXPECT_FALSE(chooser->getColorView()->onDrop(binary, CPoint()));
}

TEST(ColorView, CheckerboardOnlyBehindTranslucentColours) {
  CColorChooserSettings settings;
  // Draws a fresh view with the given alpha and returns just its rectangle calls, in drawing
  // order.
  auto drawRects = [&](uint8_t alpha) {
    CColorChooserInternal::ColorView view(CRect(0, 0, 10, 20), nullptr, 0, CColor(9, 9, 9, alpha), settings);
    auto context = owned(new HeadlessDrawContext(CRect(0, 0, 50, 50)));
    view.draw(context);
    std::vector<std::string> out;
    for (const std::string& call : context->getCalls())
      if (call.rfind("drawRect", 0) == 0)
        out.push_back(call);
    return out;
  };
  // An opaque colour hides what is behind it, so one rectangle is enough. At alpha 128 a rectangle
  // for the ground and four squares come first, and the colour goes over them last.
  EXPECT_EQ(drawRects(255), (std::vector<std::string>{"drawRect 0 0 10 20 2"}));
  // Columns 5 wide: the even one (x 0) starts 5 down, the odd one (x 5) at the top; every 10.
  EXPECT_EQ(drawRects(128), (std::vector<std::string>{"drawRect 0 0 10 20 1", "drawRect 0 5 5 10 1",
                                                      "drawRect 0 15 5 20 1", "drawRect 5 0 10 5 1",
                                                      "drawRect 5 10 10 15 1", "drawRect 0 0 10 20 2"}));
}

// ---- font chooser ----

struct FontLog : IFontChangeDelegate {
  // Puts name, size and style bits into one string so that a whole series of changes compares at
  // once. The size is cut to an integer, so a fraction would not show here.
  void fontChanged(CFontChooser*, CFontDesc* font) override {
    calls.push_back(font->getName().getString() + " " + std::to_string(static_cast<int>(font->getSize())) + " " +
                    std::to_string(font->getStyle()));
  }
  std::vector<std::string> calls;
};

class FontChooserTest : public testing::Test {
protected:
  // The families are given unsorted and before a test creates its chooser. The chooser lists them
  // sorted, which makes Arial row 0, Courier row 1 and Zeta row 2.
  FontChooserTest() { platform.setFontFamilies({"Zeta", "Courier", "Arial"}); }
  HeadlessPlatform platform;
  FontLog log;
};

TEST_F(FontChooserTest, StartsWithTheSystemFontAndReportsEachChange) {
  auto chooser = owned(new CFontChooser(&log));
  EXPECT_TRUE(log.calls.empty());  // nothing during construction
  EXPECT_EQ(chooser->getFontNames(), (std::vector<UTF8String>{"Arial", "Courier", "Zeta"}));
  EXPECT_EQ(chooser->getFontDesc()->getName(), "Arial");
  EXPECT_EQ(chooser->getFontDesc()->getSize(), 12);
  EXPECT_EQ(chooser->getSizeEdit()->getText(), "12.00");
  EXPECT_EQ(chooser->getFontList()->getSelectedRow(), 0);

  // A family from the list keeps size and style.
  chooser->getStyleBox(CFontChooser::kItalicTag)->setValue(1.f);
  chooser->valueChanged(chooser->getStyleBox(CFontChooser::kItalicTag));
  // Selecting the row is enough for the chooser to take the family: no valueChanged call follows,
  // unlike for the boxes and the size field.
  chooser->getFontList()->setSelectedRow(2);
  EXPECT_EQ(chooser->getFontDesc()->getName(), "Zeta");
  chooser->getSizeEdit()->setText("3");  // clamped to the minimum 6
  chooser->valueChanged(chooser->getSizeEdit());
  chooser->getStyleBox(CFontChooser::kItalicTag)->setValue(0.f);
  chooser->valueChanged(chooser->getStyleBox(CFontChooser::kItalicTag));
  // One entry for each of the four changes. The italic bit 4 survives the new family and the new
  // size, and goes only when its box is cleared.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"Arial 12 4", "Zeta 12 4", "Zeta 6 4", "Zeta 6 0"}));
  EXPECT_EQ(chooser->getPreview()->getFont(), chooser->getFontDesc());

  // A given font: its own copy, its style on the boxes.
  auto bold = owned(new CFontDesc("Courier", 20, kBoldFace | kUnderlineFace));
  chooser->changePreviewFont(bold);
  // The chooser edits its own copy, so later changes to style or size leave the caller's font
  // alone.
  EXPECT_NE(chooser->getFontDesc(), bold.get());
  EXPECT_EQ(chooser->getFontList()->getSelectedRow(), 1);
  EXPECT_EQ(chooser->getStyleBox(CFontChooser::kBoldTag)->getValue(), 1.f);
  EXPECT_EQ(chooser->getStyleBox(CFontChooser::kUnderlineTag)->getValue(), 1.f);
  EXPECT_EQ(chooser->getStyleBox(CFontChooser::kItalicTag)->getValue(), 0.f);
  EXPECT_EQ(chooser->getSizeEdit()->getValue(), 20.f);

  // Each box owns one style bit (bold 2, italic 4, underline 8, strikeout 16), set only by a
  // value of exactly 1: a mixed 0.5 clears it.
  const struct {
    int32_t tag, bit;
  } boxes[] = {{CFontChooser::kBoldTag, 2},
               {CFontChooser::kItalicTag, 4},
               {CFontChooser::kUnderlineTag, 8},
               {CFontChooser::kStrikethroughTag, 16}};
  for (const auto& box : boxes) {
    // Each round starts from a font without style bits, so the exact comparison below also shows
    // that a box sets no bit but its own.
    chooser->changePreviewFont(owned(new CFontDesc("Courier", 20, 0)));
    CCheckBox* b = chooser->getStyleBox(box.tag);
    b->setValue(1.f);
    chooser->valueChanged(b);
    EXPECT_EQ(chooser->getFontDesc()->getStyle(), box.bit) << box.tag;
    b->setValue(0.5f);
    chooser->valueChanged(b);
    EXPECT_EQ(chooser->getFontDesc()->getStyle(), 0) << box.tag;
  }
}

TEST_F(FontChooserTest, PreviewLinesAndNoPreviewWithoutAPlatformFont) {
  CFontChooserInternal::FontPreviewView preview(CRect(0, 0, 100, 50), CColor(0, 0, 0, 255));
  auto font = owned(new CFontDesc("Arial", 10));
  preview.setFont(font);
  auto context = owned(new HeadlessDrawContext(CRect(0, 0, 200, 400)));
  preview.draw(context);
  std::vector<std::string> strings;
  for (const std::string& call : context->getCalls())
    if (call.rfind("drawString", 0) == 0)
      strings.push_back(call);
  // Characters are 5 wide at size 10: a line ends at the 20th (width 100, no longer below 100);
  // 93 characters make four lines of 20 and one of 13.
  EXPECT_EQ(strings.size(), 5u);

  // Failure is switched on before the next font is created and set, so the preview is given a font
  // for which no platform font can be had.
  platform.setFailFonts(true);
  auto plain = owned(new CFontDesc("Arial", 10));
  preview.setFont(plain);
  auto empty = owned(new HeadlessDrawContext(CRect(0, 0, 200, 400)));
  preview.draw(empty);
  // Without a platform font nothing at all is recorded, not even a background.
  EXPECT_TRUE(empty->getCalls().empty());
}

}  // namespace
