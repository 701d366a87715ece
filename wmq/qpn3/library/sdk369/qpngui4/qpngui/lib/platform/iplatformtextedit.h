// Native edit field placed over a text edit control.
#pragma once

#include "../ccolor.h"
#include "../cdrawdefs.h"
#include "../crect.h"
#include "../cstring.h"
#include "../qpnguievents.h"

namespace QPNGUI {

// What the native field asks of its control and reports back to it.
class IPlatformTextEditCallback {
public:
  virtual CColor platformGetBackColor() const = 0;
  virtual CColor platformGetFontColor() const = 0;
  virtual CFontDesc* platformGetFont() const = 0;
  virtual CHoriTxtAlign platformGetHoriTxtAlign() const = 0;
  virtual const UTF8String& platformGetText() const = 0;
  virtual const UTF8String& platformGetPlaceholderText() const = 0;
  virtual CRect platformGetSize() const = 0;
  virtual CRect platformGetVisibleSize() const = 0;
  virtual CPoint platformGetTextInset() const = 0;
  virtual void platformLooseFocus(bool returnPressed) = 0;
  virtual bool platformOnKeyDown(const KeyCode& key) = 0;
  virtual void platformTextDidChange() = 0;
  virtual bool platformIsSecureTextEdit() = 0;

protected:
  ~IPlatformTextEditCallback() = default;
};

class IPlatformTextEdit : public AtomicReferenceCounted {
public:
  virtual UTF8String getText() = 0;
  // False without a native window or when the text is unchanged.
  virtual bool setText(const UTF8String& text) = 0;
  // Moves the field to the callback's current size.
  virtual bool updateSize() = 0;
};

}  // namespace QPNGUI
