// Message constants of the kit. Receivers compare the pointer, never the characters, so
// each constant is defined exactly once (kitmessages.cpp) and shared by every user.
// Messages that belong to one class (the timer's, the text label's...) live with it.
#pragma once

#include "qpnguifwd.h"

namespace QPNGUI {

extern const IdStringPtr kMsgViewSizeChanged;
extern const IdStringPtr kMsgNewFocusView;
extern const IdStringPtr kMsgOldFocusView;
extern const IdStringPtr kMessageValueChanged;
extern const IdStringPtr kMessageBeginEdit;
extern const IdStringPtr kMessageEndEdit;
extern const IdStringPtr kMessageTagWillChange;
extern const IdStringPtr kMessageTagDidChange;
extern const IdStringPtr kMsgMenuItemValidate;
extern const IdStringPtr kMsgMenuItemSelected;
extern const IdStringPtr kMsgBeforePopup;
extern const IdStringPtr kMsgAnimationFinished;
extern const IdStringPtr kMsgLooseFocus;

}  // namespace QPNGUI
