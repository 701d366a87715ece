// A container that edits a font description: the installed font families in a list (with
// type-ahead), a size field, four style boxes and a preview of the printable ASCII
// characters. Every change goes to the delegate.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "../ccolor.h"
#include "../cfont.h"
#include "../cstringlistsource.h"
#include "../cviewcontainer.h"
#include "ccontrol.h"

namespace QPNGUI {

class CCheckBox;
class CDataBrowser;
class CFontChooser;
class CTextEdit;

struct CFontChooserSettings {
  CFontDesc* font{nullptr};
  int32_t rowHeight{-1};
  CColor fontColor{255, 255, 255, 255};
  CColor selectionColor{0, 0, 255, 255};
  CColor rowlineColor{127, 127, 127, 255};
  CColor rowBackColor{255, 255, 255, 0};
  CColor rowAlternateBackColor{255, 255, 255, 0};
  CColor previewTextColor{0, 0, 0, 255};
  CColor previewBackgroundColor{255, 255, 255, 255};
  CColor scrollbarScrollerColor{0, 0, 255, 255};
  CColor scrollbarFrameColor{0, 0, 0, 255};
  CColor scrollbarBackgroundColor{255, 255, 255, 255};
  CCoord scrollbarWidth{8};
};

class IFontChangeDelegate {
public:
  virtual ~IFontChangeDelegate() = default;
  virtual void fontChanged(CFontChooser* chooser, CFontDesc* font) = 0;
};

namespace CFontChooserInternal {

// The characters from "!" to "}" in lines as wide as the view, in the shown font.
class FontPreviewView : public CView {
public:
  FontPreviewView(const CRect& size, const CColor& fontColor);

  void setFont(CFontDesc* newFont) { font = newFont; }
  CFontDesc* getFont() const { return font; }
  void draw(CDrawContext* context) override;

private:
  SharedPointer<CFontDesc> font;
  CColor fontColor;
};

}  // namespace CFontChooserInternal

class CFontChooser : public CViewContainer,
                     public IControlListener,
                     public IGenericStringListDataBrowserSourceSelectionChanged {
public:
  enum Tags : int32_t { kSizeTag = 0, kBoldTag, kItalicTag, kUnderlineTag, kStrikethroughTag };

  // Without an initial font it shows the system font.
  CFontChooser(IFontChangeDelegate* delegate = nullptr, CFontDesc* initialFont = nullptr,
               const CFontChooserSettings& settings = CFontChooserSettings());
  ~CFontChooser() override;

  void setFontDesc(CFontDesc* font) { changePreviewFont(font); }
  void changePreviewFont(CFontDesc* font);
  CFontDesc* getFontDesc() const { return font; }

  CDataBrowser* getFontList() const { return fontBrowser; }
  CTextEdit* getSizeEdit() const { return sizeEdit; }
  CCheckBox* getStyleBox(int32_t tag) const;
  CFontChooserInternal::FontPreviewView* getPreview() const { return fontPreviewView; }
  const std::vector<UTF8String>& getFontNames() const { return fontNames; }

  // ---- CView ----
  int32_t onKeyDown(KeyCode& keyCode) override;
  bool attached(CView* parent) override;
  CBaseObject* newCopy() const override { return nullptr; }

  // ---- IControlListener ----
  void valueChanged(CControl* control) override;
  // ---- IGenericStringListDataBrowserSourceSelectionChanged ----
  void rowSelected(int32_t selectedRow, GenericStringListDataBrowserSource* source) override;

private:
  void showFont();

  IFontChangeDelegate* delegate{nullptr};
  CDataBrowser* fontBrowser{nullptr};
  CTextEdit* sizeEdit{nullptr};
  CCheckBox* boldBox{nullptr};
  CCheckBox* italicBox{nullptr};
  CCheckBox* underlineBox{nullptr};
  CCheckBox* strikeoutBox{nullptr};
  CFontChooserInternal::FontPreviewView* fontPreviewView{nullptr};
  std::vector<UTF8String> fontNames;
  SharedPointer<CFontDesc> font;
};

}  // namespace QPNGUI
