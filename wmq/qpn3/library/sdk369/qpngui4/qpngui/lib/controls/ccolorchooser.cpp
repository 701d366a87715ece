/*
 * Builds and runs the colour editor: one stored colour, a swatch and seven slider rows that all
 * show it. A slider, an edit or a text drop on the swatch reaches CColorChooser::valueChanged,
 * which uses the control's tag to change the matching part of the colour. syncSliders then writes
 * the whole colour back into all the controls, and the delegate is told last. That write-back goes
 * through setValue, which in CControl does not call the listener, so it does not loop back into
 * valueChanged.
 */
#include "ccolorchooser.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "../cdrawcontext.h"
#include "../cframe.h"
#include "../clinestyle.h"
#include "../idatapackage.h"
#include "ctextedit.h"
#include "ctextlabel.h"
#include "xhplat/text.h"

namespace QPNGUI {

const IdStringPtr CColorChooser::kMsgBeginColorChange = "CColorChooser::kMsgBeginColorChange";
const IdStringPtr CColorChooser::kMsgEndColorChange = "CColorChooser::kMsgEndColorChange";

namespace CColorChooserInternal {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Side of one square of the pattern drawn behind a translucent colour.
constexpr CCoord kCheckerSize = 5;

}  // namespace

std::optional<CColor> parseColorText(std::string_view text) {
  // The length test comes first: it makes text[0] readable and leaves an even number of digits
  // after '#', so text[i + 1] below stays in range.
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
    return std::nullopt;
  // Alpha starts at 255 and is overwritten only by a fourth digit pair: "#FF8000" gives 255, 128,
  // 0, 255, and "#FF800080" ends with alpha 128.
  uint8_t bytes[4] = {0, 0, 0, 255};
  for (std::size_t i = 1, b = 0; i < text.size(); i += 2, ++b) {
    const int hi = hexDigit(text[i]);
    const int lo = hexDigit(text[i + 1]);
    if (hi < 0 || lo < 0)
      return std::nullopt;
    bytes[b] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return CColor(bytes[0], bytes[1], bytes[2], bytes[3]);
}

ColorView::ColorView(const CRect& r, IControlListener* listener, int32_t tag, const CColor& color,
                     const CColorChooserSettings& settings)
    : CControl(r, listener, tag, nullptr),
      color(color),
      checkerBoardColor1(settings.checkerBoardColor1),
      checkerBoardColor2(settings.checkerBoardColor2),
      checkerBoardBack(settings.checkerBoardBack) {}

void ColorView::draw(CDrawContext* context) {
  context->setDrawMode(CDrawMode(CDrawMode::kAliasing));
  const CRect& r = getViewSize();
  // An opaque colour would hide the pattern, so it is drawn only for an alpha below 255.
  if (checkerBoardBack && color.alpha != 255) {
    context->setFillColor(checkerBoardColor1);
    context->drawRect(r, kDrawFilled);
    context->setFillColor(checkerBoardColor2);
    int32_t column = 0;
    for (CCoord x = 0; x < r.getWidth(); x += kCheckerSize, ++column) {
      // The first colour already fills the view, so only every second square is painted. Even
      // columns start one square down and odd ones at the top, which staggers them.
      for (CCoord y = (column % 2) ? 0 : kCheckerSize; y < r.getHeight(); y += 2 * kCheckerSize)
        context->drawRect(CRect(r.left + x, r.top + y, r.left + x + kCheckerSize, r.top + y + kCheckerSize),
                          kDrawFilled);
    }
  }
  context->setLineWidth(1);
  context->setFillColor(color);
  context->setFrameColor(CColor(0, 0, 0, 255));
  context->drawRect(r, kDrawFilledAndStroked);
  setDirty(false);
}

// Reads only the first item of the package, and only if it is text. The view points into the
// package's buffer without copying it; the returned colour is a value and does not depend on that
// buffer.
std::optional<CColor> ColorView::colorFromDrag(IDataPackage* drag) {
  if (!drag || drag->getCount() == 0)
    return std::nullopt;
  const void* buffer = nullptr;
  IDataPackage::Type type = IDataPackage::kError;
  uint32_t size = drag->getData(0, buffer, type);
  if (type != IDataPackage::kText || !buffer)
    return std::nullopt;
  std::string_view text(static_cast<const char*>(buffer), size);
  // A terminating zero may be counted in the size. "#FF8000" would then have 8 characters and fail
  // the length test, so one trailing zero is dropped.
  if (!text.empty() && text.back() == '\0')
    text.remove_suffix(1);
  return parseColorText(text);
}

// Runs the same parse as onDrop, so the cursor shows in advance whether the drop will be taken.
void ColorView::onDragEnter(IDataPackage* drag, const CPoint&) {
  if (CFrame* frame = getFrame())
    frame->setCursor(colorFromDrag(drag) ? kCursorCopy : kCursorNotAllowed);
}

void ColorView::onDragLeave(IDataPackage*, const CPoint&) {
  if (CFrame* frame = getFrame())
    frame->setCursor(kCursorNotAllowed);
}

bool ColorView::onDrop(IDataPackage* drag, const CPoint&) {
  const auto dropped = colorFromDrag(drag);
  if (!dropped)
    return false;
  // The colour must be stored before valueChanged, because the chooser fetches it with getColor;
  // the control's float value plays no part in a drop.
  color = *dropped;
  valueChanged();
  return true;
}

Slider::Slider(const CRect& r, IControlListener* listener, int32_t tag)
    : CSlider(r, listener, tag, 0, 0, nullptr, nullptr, CPoint(0, 0), kHorizontal | 0x08) {
  // The handle is a square with the shorter side of the view as its edge.
  widthOfSlider = heightOfSlider = std::min(r.getWidth(), r.getHeight());
  setViewSize(r, false);
  // Ten units on the 0..255 scale that the edits show.
  setWheelInc(10.f / 255.f);
}

// Turns the normalised value into a handle position along rangeHandle, first mirrored for the
// inverse style (0.25 becomes 0.75), and returns it in the coordinates draw uses.
CRect Slider::getHandleRect() const {
  float v = getValueNormalized();
  if (isInverseStyle())
    v = 1.f - v;
  const CCoord d = v * rangeHandle;
  CRect r;
  if (isHorizontal()) {
    // std::clamp is undefined when its upper bound is below the lower one; the inner std::max
    // rules that out if maxTmp falls below minTmp.
    r.left = std::clamp(std::floor(d) + offsetHandle.x, minTmp, std::max(minTmp, maxTmp));
    r.right = r.left + widthOfSlider;
    r.top = offsetHandle.y;
    r.bottom = r.top + heightOfSlider;
  } else {
    r.top = std::clamp(std::floor(d) + offsetHandle.y, minTmp, std::max(minTmp, maxTmp));
    r.bottom = r.top + heightOfSlider;
    r.left = offsetHandle.x;
    r.right = r.left + widthOfSlider;
  }
  // Up to here the rectangle is relative to the view's own corner.
  r.offset(getViewSize().left, getViewSize().top);
  return r;
}

void Slider::draw(CDrawContext* context) {
  context->setDrawMode(CDrawMode(CDrawMode::kAntiAliasing));
  context->setFillColor(CColor(127, 127, 127, 255));
  context->setFrameColor(CColor(0, 0, 0, 255));
  context->setLineWidth(1);
  context->setLineStyle(kLineSolid);
  const CRect& size = getViewSize();
  context->drawRect(CRect(size.left, size.top, size.left + widthControl, size.top + heightControl),
                    kDrawFilledAndStroked);
  context->setFillColor(CColor(255, 255, 255, 255));
  context->drawRect(getHandleRect(), kDrawFilledAndStroked);
  setDirty(false);
}

}  // namespace CColorChooserInternal

using namespace CColorChooserInternal;

namespace {

// The order must follow the tags from kRedTag to kAlphaTag: one index picks the title, the slider,
// the edit and, added to kRedTag, the tag.
constexpr const char* kRowTitles[7] = {"Red", "Green", "Blue", "Hue", "Sat", "Value", "Alpha"};
constexpr CCoord kLabelWidth = 40;
constexpr CCoord kSliderWidth = 150;
constexpr CCoord kEditWidth = 40;

}  // namespace

CColorChooser::CColorChooser(IColorChangeDelegate* delegate, const CColor& initialColor,
                             const CColorChooserSettings& settings)
    : CViewContainer(CRect(0, 0, 0, 0)), delegate(delegate), color(initialColor) {
  setTransparency(true);
  setAutosizeFlags(kAutosizeAll);
  const CCoord mx = settings.margin.x;
  const CCoord my = settings.margin.y;
  const CCoord h = (settings.font ? settings.font->getSize() : 0) + 2;

  // 230 is the sum of the label, slider and edit widths (40 + 150 + 40). With a margin of 5 the
  // swatch ends at 240 and the edits at 241, inside the container's right edge of 242.
  colorView = new ColorView(CRect(1, 1, 2 * mx + 230, 100), this, kColorTag, color, settings);
  colorView->setAutosizeFlags(kAutosizeAll);
  addView(colorView);

  const CRect& cv = colorView->getViewSize();
  // Row tops: red, green, blue one step apart; a wider gap before hue and before alpha.
  CCoord tops[7];
  // With font size 12 and margin 5, h is 14 and the tops are 106, 125, 144, 168, 187, 206 and 230;
  // the container then ends at 245.
  tops[0] = cv.bottom + my + cv.top;
  tops[1] = tops[0] + h + my;
  tops[2] = tops[1] + h + my;
  tops[3] = tops[2] + h + 2 * my;
  tops[4] = tops[3] + h + my;
  tops[5] = tops[4] + h + my;
  tops[6] = tops[5] + h + 2 * my;

  const CCoord sliderLeft = cv.left + mx + kLabelWidth;
  for (int32_t i = 0; i < 7; ++i) {
    sliders[i] = new Slider(CRect(sliderLeft, tops[i], sliderLeft + kSliderWidth, tops[i] + h), this, kRedTag + i);
    sliders[i]->setAutosizeFlags(kAutosizeLeft | kAutosizeRight | kAutosizeBottom);
    addView(sliders[i]);
  }

  // The container grows here from an empty rectangle. Autosizing is off meanwhile so that the
  // swatch and sliders, already added with autosize flags, keep the places just computed; the
  // earlier setting is then restored.
  const bool autosizing = getAutosizingEnabled();
  setAutosizingEnabled(false);
  CRect own = getViewSize();
  own.right = cv.right + 2;
  own.bottom = tops[6] + h + 1;
  setViewSize(own);
  setMouseableArea(own);
  setAutosizingEnabled(autosizing);

  for (int32_t i = 0; i < 7; ++i) {
    auto* label = new CTextLabel(CRect(cv.left, tops[i], cv.left + kLabelWidth, tops[i] + h), kRowTitles[i], nullptr, 0);
    label->setFont(settings.font);
    label->setFontColor(settings.fontColor);
    label->setTransparency(true);
    label->setAutosizeFlags(kAutosizeLeft | kAutosizeBottom);
    addView(label);
  }

  const CCoord editLeft = cv.left + mx + kLabelWidth + kSliderWidth + mx;
  for (int32_t i = 0; i < 7; ++i) {
    // Carries the same tag as the slider of its row, so valueChanged handles both in one case.
    auto* edit = new CTextEdit(CRect(editLeft, tops[i], editLeft + kEditWidth, tops[i] + h), this, kRedTag + i, "",
                               nullptr, 0);
    edit->setFont(settings.font);
    edit->setFontColor(settings.fontColor);
    edit->setTransparency(true);
    edit->setAutosizeFlags(kAutosizeRight | kAutosizeBottom);
    // The edits show every row on the 0..255 scale; text that is no number reads as 0.
    edit->setStringToValueFunction([](UTF8StringPtr txt, float& result, CTextEdit*) {
      // Limited before scaling: "300" gives 1 and "-5" gives 0.
      const double v = xhplat::ParseDouble(txt ? txt : "").value_or(0.);
      result = static_cast<float>(std::clamp(v, 0., 255.) / 255.);
      return true;
    });
    edit->setValueToStringFunction(
        CParamDisplay::ValueToStringFunction([](float value, std::string& result, CParamDisplay*) {
          // The cast cuts off the fraction: 0.5 gives 127.5 and shows as 127.
          result = xhplat::FormatInt(static_cast<int32_t>(value * 255.f));
          return true;
        }));
    edits[i] = edit;
    addView(edit);
  }
  // Must come after the loops, since it dereferences every slider and edit.
  syncSliders();
}

CColorChooser::~CColorChooser() = default;

// A tag outside the seven rows, kColorTag included, gives null.
Slider* CColorChooser::getSlider(int32_t tag) const {
  return (tag >= kRedTag && tag <= kAlphaTag) ? sliders[tag - kRedTag] : nullptr;
}

CTextEdit* CColorChooser::getEdit(int32_t tag) const {
  return (tag >= kRedTag && tag <= kAlphaTag) ? edits[tag - kRedTag] : nullptr;
}

// Does not call the delegate; only valueChanged does.
void CColorChooser::setColor(const CColor& newColor) {
  color = newColor;
  syncSliders();
}

void CColorChooser::syncSliders() {
  double hue, saturation, value;
  color.getHSV(hue, saturation, value);
  // Order as in the tags. Hue is divided by 359 to fit the slider's 0..1, and valueChanged
  // multiplies by the same 359; the two must stay in step.
  const float values[7] = {color.red / 255.f, color.green / 255.f, color.blue / 255.f, static_cast<float>(hue / 359.),
                           static_cast<float>(saturation), static_cast<float>(value), color.alpha / 255.f};
  for (int32_t i = 0; i < 7; ++i)
    sliders[i]->setValue(values[i]);
  colorView->setColor(color);
  // Runs after the sliders are set, because each edit copies the value its slider ended up with.
  for (int32_t i = 0; i < 7; ++i)
    edits[i]->setValue(sliders[i]->getValue());
  for (int32_t i = 0; i < 7; ++i) {
    edits[i]->invalid();
    sliders[i]->invalid();
  }
  colorView->invalid();
}

void CColorChooser::valueChanged(CControl* control) {
  const float v = control->getValue();
  auto component = [v]() { return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(v * 255.f), 0, 255)); };
  double hue, saturation, value;
  // HSV is not stored but derived from the current colour before the change, so that moving one of
  // hue, saturation or value can pass the other two on as they were.
  color.getHSV(hue, saturation, value);
  switch (control->getTag()) {
    case kRedTag: color.red = component(); break;
    case kGreenTag: color.green = component(); break;
    case kBlueTag: color.blue = component(); break;
    case kAlphaTag: color.alpha = component(); break;
    case kHueTag: color.setHSV(v * 359., saturation, value); break;
    case kSaturationTag: color.setHSV(hue, v, value); break;
    case kBrightnessTag: color.setHSV(hue, saturation, v); break;
    case kColorTag: color = colorView->getColor(); break;
    // An unknown tag leaves without a sync or a call to the delegate.
    default: return;
  }
  // Comes before the delegate call, so a delegate that queries the controls finds them matching
  // the new colour.
  syncSliders();
  if (delegate)
    delegate->colorChanged(this, color);
}

void CColorChooser::controlBeginEdit(CControl*) { IDependency::changed(kMsgBeginColorChange); }

void CColorChooser::controlEndEdit(CControl*) { IDependency::changed(kMsgEndColorChange); }

}  // namespace QPNGUI
