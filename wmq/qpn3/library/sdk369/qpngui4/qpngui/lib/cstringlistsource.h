// A ready-made data browser delegate for a one-column list of texts: alternating row
// backgrounds, a selection colour (paler while the browser does not hold the focus) and
// type-ahead search by the first letters, which expire one second after the last key.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cdatabrowser.h"
#include "cdrawdefs.h"
#include "cfont.h"
#include "cqpnguitimer.h"
#include "cstring.h"

namespace QPNGUI {

class GenericStringListDataBrowserSource;

class IGenericStringListDataBrowserSourceSelectionChanged {
public:
  virtual ~IGenericStringListDataBrowserSourceSelectionChanged() = default;
  virtual void rowSelected(int32_t selectedRow, GenericStringListDataBrowserSource* source) = 0;
  virtual void rowDoubleClicked(int32_t row, GenericStringListDataBrowserSource* source) {
    (void)source, (void)row;
  }
};

class GenericStringListDataBrowserSource : public IDataBrowserDelegate, public CBaseObject {
public:
  using StringVector = std::vector<UTF8String>;

  // Typed keys are forgotten this long after the last one.
  static constexpr uint32_t kTypeAheadTime = 1000;

  // The list belongs to the caller; null shows no rows.
  explicit GenericStringListDataBrowserSource(const StringVector* stringList,
                                              IGenericStringListDataBrowserSourceSelectionChanged* delegate = nullptr);
  ~GenericStringListDataBrowserSource() override;

  // Stores the list and lays the browser out again.
  void setStringList(const StringVector* stringList);
  const StringVector* getStringList() const { return stringList; }
  // Stores the look and lays the browser out again. A row height below 0 follows the font.
  void setupUI(const CColor& selectionColor, const CColor& fontColor, const CColor& rowlineColor,
               const CColor& rowBackColor, const CColor& rowAlternateBackColor, CFontDesc* font = nullptr,
               int32_t rowHeight = -1, const CPoint& textInset = CPoint(2, 0));
  void setTextAlignment(CHoriTxtAlign align) { textAlignment = align; }
  CDataBrowser* getBrowser() const { return dataBrowser; }
  const std::string& getTypedKeys() const { return keyDownFindString; }

  // ---- IDataBrowserDelegate ----
  int32_t getNumRows(CDataBrowser* browser) override;
  int32_t getNumColumns(CDataBrowser* browser) override;
  bool getColumnDescription(int32_t index, CCoord& minWidth, CCoord& maxWidth, CDataBrowser* browser) override;
  CCoord getColumnWidth(int32_t index, CDataBrowser* browser) override;
  void setColumnWidth(int32_t index, const CCoord& width, CDataBrowser* browser) override;
  CCoord getRowHeight(CDataBrowser* browser) override;
  CCoord getHeaderHeight(CDataBrowser* browser) override;
  bool getLineWidthAndColor(CCoord& width, CColor& color, CDataBrowser* browser) override;
  void browserAttached(CDataBrowser* browser) override;
  void browserRemoved(CDataBrowser* browser) override;
  void drawHeader(CDrawContext* context, const CRect& size, int32_t column, int32_t flags,
                  CDataBrowser* browser) override;
  void drawCell(CDrawContext* context, const CRect& size, int32_t row, int32_t column, int32_t flags,
                CDataBrowser* browser) override;
  CMouseEventResult onCellMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t column,
                                    CDataBrowser* browser) override;
  CMouseEventResult onCellMouseMoved(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t column,
                                     CDataBrowser* browser) override;
  CMouseEventResult onCellMouseUp(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t column,
                                  CDataBrowser* browser) override;
  void selectionChanged(CDataBrowser* browser) override;
  void cellTextChanged(int32_t row, int32_t column, UTF8StringPtr newText, CDataBrowser* browser) override;
  void setupCellTextEdit(int32_t row, int32_t column, CTextEdit* textEditControl, CDataBrowser* browser) override;
  int32_t onBrowserKeyDown(const KeyCode& key, CDataBrowser* browser) override;

  // ---- CBaseObject ----
  // The type-ahead timer's message forgets the typed keys.
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;

private:
  const StringVector* stringList;
  int32_t rowHeight{-1};
  CColor fontColor{255, 255, 255, 255};
  CColor selectionColor{0, 0, 255, 255};
  CColor rowlineColor{127, 127, 127, 255};
  CColor rowBackColor{255, 255, 255, 0};
  CColor rowAlternateBackColor{255, 255, 255, 0};
  CPoint textInset{2, 0};
  CHoriTxtAlign textAlignment{kLeftText};
  SharedPointer<CFontDesc> drawFont;
  CDataBrowser* dataBrowser{nullptr};
  IGenericStringListDataBrowserSourceSelectionChanged* delegate;
  SharedPointer<CQPNGUITimer> timer;
  std::string keyDownFindString;
};

}  // namespace QPNGUI
