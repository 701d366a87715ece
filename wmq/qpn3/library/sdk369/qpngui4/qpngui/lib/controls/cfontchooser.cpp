/*
 * Keeps a set of font controls and one private font description in step. A new font enters through
 * changePreviewFont, which copies it and sets the controls from the copy. The user's edits come
 * back through valueChanged and rowSelected, which change that copy in place, redraw the preview
 * and tell the delegate if there is one. The constructor has to create the list, the size field,
 * the boxes and the preview before its first call of changePreviewFont, because that method uses
 * them without checking for null.
 */
#include "cfontchooser.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <string>

#include "../cdatabrowser.h"
#include "../cdrawcontext.h"
#include "../platform/iplatformfont.h"
#include "ccheckbox.h"
#include "cscrollbar.h"
#include "ctextedit.h"
#include "ctextlabel.h"
#include "xhplat/text.h"

namespace QPNGUI {

namespace CFontChooserInternal {

FontPreviewView::FontPreviewView(const CRect& size, const CColor& fontColor) : CView(size), fontColor(fontColor) {}

void FontPreviewView::draw(CDrawContext* context) {
  // Without a platform font there are no metrics to lay the lines out with.
  SharedPointer<IPlatformFont> platformFont = font ? font->getPlatformFont() : nullptr;
  if (!platformFont) {
    setDirty(false);
    return;
  }
  context->setFontColor(fontColor);
  context->setFont(font, 0, -1);
  // Rounded up so that the lines start a whole number of units apart: an ascent of 11.2, a descent
  // of 2.8 and a leading of 0.5 give 16.5 with the extra 2, so 17.
  const CCoord lineHeight =
      std::ceil(platformFont->getAscent() + platformFont->getDescent() + platformFont->getLeading() + 2);
  const IFontPainter* painter = platformFont->getPainter();
  const CRect& view = getViewSize();
  CCoord y = view.top;
  std::string line;
  for (char c = '!'; c <= '}'; ++c) {
    line.push_back(c);
    const UTF8String text(line);
    const CCoord width = painter ? painter->getStringWidth(context, text.getPlatformString(), true) : -1;
    // The width already includes the newest character, so the one that reaches the right edge
    // still belongs to this line. In a view 70 wide with characters 8 wide, the ninth makes 72 and
    // ends the line. The last character forces out whatever is left, however short.
    if (view.left + width >= view.right || c == '}') {
      context->drawString(text.getPlatformString(), CRect(view.left, y, view.left + width, y + lineHeight),
                          kLeftText, true);
      y += lineHeight;
      line.clear();
    }
  }
  setDirty(false);
}

}  // namespace CFontChooserInternal

using namespace CFontChooserInternal;

namespace {

// Row lines, overlay scrollbars, no frame, a vertical scrollbar.
constexpr int32_t kFontListStyle = 0x96;

}  // namespace

CFontChooser::CFontChooser(IFontChangeDelegate* fontDelegate, CFontDesc* initialFont,
                           const CFontChooserSettings& settings)
    : CViewContainer(CRect(0, 0, 300, 500)) {
  std::list<UTF8String> families;
  IPlatformFont::getAllFamilies(families);
  fontNames.assign(families.begin(), families.end());
  std::sort(fontNames.begin(), fontNames.end(),
            [](const UTF8String& a, const UTF8String& b) { return a.getString() < b.getString(); });

  // The source gets a pointer to fontNames, not a list of its own, so the names are filled and
  // sorted before this and a row number is also an index into fontNames.
  auto* source = new GenericStringListDataBrowserSource(&fontNames, this);
  source->setupUI(settings.selectionColor, settings.fontColor, settings.rowlineColor, settings.rowBackColor,
                  settings.rowAlternateBackColor, settings.font, settings.rowHeight, CPoint(2, 0));
  fontBrowser = new CDataBrowser(CRect(0, 0, 200, 500), source,
                                 kFontListStyle, settings.scrollbarWidth);
  fontBrowser->setAutosizeFlags(kAutosizeLeft | kAutosizeTop | kAutosizeBottom);
  fontBrowser->setTransparency(true);
  if (CScrollbar* bar = fontBrowser->getVerticalScrollbar()) {
    bar->setBackgroundColor(settings.scrollbarBackgroundColor);
    bar->setFrameColor(settings.scrollbarFrameColor);
    bar->setScrollerColor(settings.scrollbarScrollerColor);
  }
  addView(fontBrowser);
  source->forget();  // the list holds it

  CFontDesc* textFont = settings.font ? settings.font : kNormalFont;
  auto* label = new CTextLabel(CRect(210, 0, 300, 20), "Size:");
  label->setFont(textFont);
  label->setFontColor(settings.fontColor);
  label->sizeToFit();
  label->setHoriAlign(kLeftText);
  label->setTransparency(true);
  label->setAutosizeFlags(kAutosizeLeft | kAutosizeTop);
  addView(label);

  // The size field is placed from the label's right edge, so the label must have its final size by
  // now.
  const CRect& l = label->getViewSize();
  sizeEdit = new CTextEdit(CRect(l.right + 5, l.top, 300, l.bottom), this, kSizeTag);
  sizeEdit->setFont(textFont);
  sizeEdit->setFontColor(settings.fontColor);
  sizeEdit->setHoriAlign(kLeftText);
  sizeEdit->setTransparency(true);
  sizeEdit->setAutosizeFlags(kAutosizeLeft | kAutosizeTop);
  sizeEdit->setMax(2000);
  sizeEdit->setMin(6);
  // The largest allowed value is set just for sizeToFit, so the field is measured with four
  // digits; changePreviewFont puts the real size in later.
  sizeEdit->setValue(2000);
  sizeEdit->sizeToFit();
  sizeEdit->setStringToValueFunction([](UTF8StringPtr txt, float& result, CTextEdit*) {
    // Null text or text that is not a number gives 0, and the function still reports success.
    result = static_cast<float>(xhplat::ParseDouble(txt ? txt : "").value_or(0.));
    return true;
  });
  addView(sizeEdit);

  const char* titles[4] = {"Bold", "Italic", "Underline", "Strikeout"};
  CCheckBox** boxes[4] = {&boldBox, &italicBox, &underlineBox, &strikeoutBox};
  // Titles, box pointers and tags share one order: i = 2 makes the "Underline" box with kBoldTag +
  // 2, which is kUnderlineTag, from y 60 to 80. A change to the Tags enum has to be matched in
  // both arrays.
  for (int32_t i = 0; i < 4; ++i) {
    auto* box = new CCheckBox(CRect(210, 20 + 20 * i, 300, 40 + 20 * i), this, kBoldTag + i, titles[i], nullptr, 0);
    box->setFont(textFont);
    box->setFontColor(settings.fontColor);
    box->setAutosizeFlags(kAutosizeLeft | kAutosizeTop);
    box->sizeToFit();
    *boxes[i] = box;
    addView(box);
  }

  auto* previewContainer = new CViewContainer(CRect(210, 110, 300, 500));
  previewContainer->setBackgroundColor(settings.previewBackgroundColor);
  previewContainer->setAutosizeFlags(kAutosizeAll);
  const CRect& pc = previewContainer->getViewSize();
  fontPreviewView = new FontPreviewView(CRect(10, 10, pc.getWidth() - 10, pc.getHeight() - 10),
                                        settings.previewTextColor);
  fontPreviewView->setAutosizeFlags(kAutosizeAll);
  previewContainer->addView(fontPreviewView);
  addView(previewContainer);

  changePreviewFont(initialFont ? initialFont : kSystemFont);
  sizeToFit();
  // Set last, so that control changes made during construction cannot reach the delegate.
  delegate = fontDelegate;
}

CFontChooser::~CFontChooser() = default;

CCheckBox* CFontChooser::getStyleBox(int32_t tag) const {
  switch (tag) {
    case kBoldTag: return boldBox;
    case kItalicTag: return italicBox;
    case kUnderlineTag: return underlineBox;
    case kStrikethroughTag: return strikeoutBox;
    default: return nullptr;
  }
}

void CFontChooser::showFont() {
  // The preview shares the chooser's font object. Edits change that object in place, so the redraw
  // request is needed even when the pointer is the same as before.
  fontPreviewView->setFont(font);
  fontPreviewView->invalid();
}

void CFontChooser::changePreviewFont(CFontDesc* newFont) {
  if (newFont) {
    // The chooser edits its own copy and leaves the caller's font alone. The copy is in place
    // before the controls are set, so a callback they cause already works on the new font.
    font = owned(new CFontDesc(*newFont));
    sizeEdit->setValue(static_cast<float>(font->getSize()));
    const int32_t style = font->getStyle();
    boldBox->setValue((style & kBoldFace) ? 1.f : 0.f);
    italicBox->setValue((style & kItalicFace) ? 1.f : 0.f);
    underlineBox->setValue((style & kUnderlineFace) ? 1.f : 0.f);
    strikeoutBox->setValue((style & kStrikethroughFace) ? 1.f : 0.f);
    // A family that is not in the list leaves the selected row as it was; the font still keeps its
    // name.
    for (std::size_t i = 0; i < fontNames.size(); ++i) {
      if (fontNames[i] == font->getName()) {
        fontBrowser->setSelectedRow(static_cast<int32_t>(i), true);
        break;
      }
    }
    showFont();
  }
  invalid();
}

int32_t CFontChooser::onKeyDown(KeyCode& keyCode) { return fontBrowser->onKeyDown(keyCode); }

bool CFontChooser::attached(CView* parent) {
  if (!CViewContainer::attached(parent))
    return false;
  // Brings the row that was selected before the view was attached into sight.
  fontBrowser->makeRowVisible(fontBrowser->getSelectedRow());
  return true;
}

void CFontChooser::valueChanged(CControl* control) {
  // Until the first changePreviewFont there is no font to edit, so reports from the controls are
  // dropped.
  if (!font)
    return;
  int32_t bit = 0;
  switch (control->getTag()) {
    case kSizeTag:
      sizeEdit->setValue(sizeEdit->getValue());
      font->setSize(sizeEdit->getValue());
      break;
    case kBoldTag: bit = kBoldFace; break;
    case kItalicTag: bit = kItalicFace; break;
    case kUnderlineTag: bit = kUnderlineFace; break;
    case kStrikethroughTag: bit = kStrikethroughFace; break;
    default: return;
  }
  // For a size change bit is still 0 and the style stays as it is. Otherwise one bit is set or
  // cleared and the other styles are kept.
  if (bit)
    font->setStyle(control->getValue() == 1.f ? (font->getStyle() | bit) : (font->getStyle() & ~bit));
  // The delegate gets the chooser's own font object, not a copy, so a pointer it keeps will show
  // later edits until changePreviewFont replaces the object.
  if (delegate)
    delegate->fontChanged(this, font);
  showFont();
}

void CFontChooser::rowSelected(int32_t selectedRow, GenericStringListDataBrowserSource*) {
  if (!font)
    return;
  // A row outside the list, such as -1 for no selection, keeps the current family, but the preview
  // and the delegate are still updated.
  if (selectedRow >= 0 && selectedRow < static_cast<int32_t>(fontNames.size()))
    font->setName(fontNames[static_cast<std::size_t>(selectedRow)]);
  showFont();
  if (delegate)
    delegate->fontChanged(this, font);
}

}  // namespace QPNGUI
