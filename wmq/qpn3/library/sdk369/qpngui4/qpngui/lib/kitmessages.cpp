/*
 * Gives the message pointers their storage. The header must come first: its extern declarations
 * give these constants external linkage, which a const at namespace scope would otherwise lack.
 */
#include "kitmessages.h"

namespace QPNGUI {

const IdStringPtr kMsgViewSizeChanged = "kMsgViewSizeChanged";
const IdStringPtr kMsgNewFocusView = "kMsgNewFocusView";
const IdStringPtr kMsgOldFocusView = "kMsgOldFocusView";
const IdStringPtr kMessageValueChanged = "kMessageValueChanged";
const IdStringPtr kMessageBeginEdit = "kMessageBeginEdit";
const IdStringPtr kMessageEndEdit = "kMessageEndEdit";
const IdStringPtr kMessageTagWillChange = "kMessageTagWillChange";
const IdStringPtr kMessageTagDidChange = "kMessageTagDidChange";
const IdStringPtr kMsgMenuItemValidate = "kMsgMenuItemValidate";
const IdStringPtr kMsgMenuItemSelected = "kMsgMenuItemSelected";
const IdStringPtr kMsgBeforePopup = "kMsgBeforePopup";
const IdStringPtr kMsgAnimationFinished = "kMsgAnimationFinished";
// The text need not match the name, since the pointer identifies the message.
const IdStringPtr kMsgLooseFocus = "LooseFocus";

}  // namespace QPNGUI
