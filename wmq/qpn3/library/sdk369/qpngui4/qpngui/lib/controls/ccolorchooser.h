// A container that edits one colour: a swatch (which takes "#RRGGBB[AA]" text drops), seven
// sliders (red, green, blue, hue, saturation, value, alpha), a label and a numeric edit per
// slider. Every change goes to the delegate; interactive changes are framed by
// kMsgBeginColorChange and kMsgEndColorChange to the dependents.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "../ccolor.h"
#include "../cfont.h"
#include "../cviewcontainer.h"
#include "ccontrol.h"
#include "cslider.h"

namespace QPNGUI {

class CTextEdit;
class CColorChooser;

struct CColorChooserSettings {
  CFontDesc* font{kNormalFont};
  CColor fontColor{255, 255, 255, 255};
  CColor checkerBoardColor1{255, 255, 255, 255};
  CColor checkerBoardColor2{0, 0, 0, 255};
  CPoint margin{5, 5};
  bool checkerBoardBack{true};
};

class IColorChangeDelegate {
public:
  virtual ~IColorChangeDelegate() = default;
  virtual void colorChanged(CColorChooser* chooser, const CColor& color) = 0;
};

namespace CColorChooserInternal {

// "#RRGGBB" (alpha 255) or "#RRGGBBAA"; anything else, non-hex digits included, is no colour.
std::optional<CColor> parseColorText(std::string_view text);

class ColorView : public CControl {
public:
  ColorView(const CRect& r, IControlListener* listener, int32_t tag, const CColor& color,
            const CColorChooserSettings& settings);

  void setColor(const CColor& c) { color = c; }
  const CColor& getColor() const { return color; }

  CBaseObject* newCopy() const override { return new ColorView(*this); }
  void draw(CDrawContext* context) override;
  bool onDrop(IDataPackage* drag, const CPoint& where) override;
  void onDragEnter(IDataPackage* drag, const CPoint& where) override;
  void onDragLeave(IDataPackage* drag, const CPoint& where) override;

private:
  static std::optional<CColor> colorFromDrag(IDataPackage* drag);

  CColor color;
  CColor checkerBoardColor1;
  CColor checkerBoardColor2;
  bool checkerBoardBack;
};

class Slider : public CSlider {
public:
  Slider(const CRect& r, IControlListener* listener, int32_t tag);

  CBaseObject* newCopy() const override { return new Slider(*this); }
  void draw(CDrawContext* context) override;
  CRect getHandleRect() const;
};

}  // namespace CColorChooserInternal

class CColorChooser : public CViewContainer, public IControlListener, public IDependency {
public:
  static const IdStringPtr kMsgBeginColorChange;
  static const IdStringPtr kMsgEndColorChange;

  enum Tags : int32_t {
    kRedTag = 10000,
    kGreenTag,
    kBlueTag,
    kHueTag,
    kSaturationTag,
    kBrightnessTag,
    kAlphaTag,
    kColorTag,
  };

  CColorChooser(IColorChangeDelegate* delegate = nullptr, const CColor& initialColor = CColor(0, 0, 0, 255),
                const CColorChooserSettings& settings = CColorChooserSettings());
  ~CColorChooser() override;

  void setColor(const CColor& newColor);
  const CColor& getColor() const { return color; }
  // Pushes the colour into every control.
  void syncSliders();

  CColorChooserInternal::Slider* getSlider(int32_t tag) const;
  CTextEdit* getEdit(int32_t tag) const;
  CColorChooserInternal::ColorView* getColorView() const { return colorView; }

  // ---- IControlListener ----
  void valueChanged(CControl* control) override;
  void controlBeginEdit(CControl* control) override;
  void controlEndEdit(CControl* control) override;

  CBaseObject* newCopy() const override { return nullptr; }

private:
  IColorChangeDelegate* delegate;
  CColor color;
  CColorChooserInternal::Slider* sliders[7]{};
  CTextEdit* edits[7]{};
  CColorChooserInternal::ColorView* colorView{nullptr};
};

}  // namespace QPNGUI
