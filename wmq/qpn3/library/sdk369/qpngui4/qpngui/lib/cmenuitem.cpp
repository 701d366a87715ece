/*
 * Stores what a menu entry shows and which shortcut it answers to; command items also pass
 * validation and selection on to a callable and a target. An item has either a text key or a
 * virtual key: setKey and setVirtualKey each reset the other's field, and the copy constructor
 * goes through them too. validate and runSelection both end in run, which calls the stored
 * function first and then notifies the target with the message for that case. The setters change
 * fields and request no redraw.
 */
#include "cmenuitem.h"

#include "controls/coptionmenu.h"
#include "kitmessages.h"

namespace QPNGUI {

CMenuItem::CMenuItem(const UTF8String& title, const UTF8String& keycode, int32_t keyModifiers, CBitmap* icon,
                     int32_t flags)
    : title(title), icon(icon), flags(flags) {
  setKey(keycode, keyModifiers);
}

CMenuItem::CMenuItem(const UTF8String& title, int32_t tag) : title(title), tag(tag) {}

CMenuItem::CMenuItem(const UTF8String& title, COptionMenu* submenu, CBitmap* icon)
    : title(title), submenu(submenu), icon(icon) {}

// Submenu and icon are shared with the source, not cloned, so a change inside the submenu shows
// through both items. The key fields are left to the body.
CMenuItem::CMenuItem(const CMenuItem& item)
    : CBaseObject(item), title(item.title), submenu(item.submenu), icon(item.icon), flags(item.flags), tag(item.tag) {
  // A nonzero virtual code decides which kind of key is copied. setVirtualKey blanks the text, so
  // a text key has to take the other branch.
  if (item.virtualKeyCode) {
    setVirtualKey(item.virtualKeyCode, item.keyModifiers);
  } else {
    setKey(item.keyCode, item.keyModifiers);
  }
}

CMenuItem::~CMenuItem() = default;

void CMenuItem::setTitle(const UTF8String& newTitle) { title = newTitle; }

void CMenuItem::setSubmenu(COptionMenu* menu) { submenu = menu; }

void CMenuItem::setKey(const UTF8String& keycode, int32_t modifiers) {
  keyCode = keycode;
  keyModifiers = modifiers;
  virtualKeyCode = 0;
}

void CMenuItem::setVirtualKey(int32_t code, int32_t modifiers) {
  // setKey has to run first because it resets virtualKeyCode to 0; in the other order the new code
  // would be lost. A code of 0 leaves the item without a key.
  setKey("", modifiers);
  virtualKeyCode = code;
}

// The bit stores the disabled state, hence the negation: flags of 0 mean an enabled item.
void CMenuItem::setEnabled(bool state) { setFlag(kItemDisabled, !state); }
void CMenuItem::setChecked(bool state) { setFlag(kItemChecked, state); }
void CMenuItem::setIsTitle(bool state) { setFlag(kItemTitle, state); }
void CMenuItem::setIsSeparator(bool state) { setFlag(kItemSeparator, state); }
void CMenuItem::setIcon(CBitmap* newIcon) { icon = newIcon; }
void CMenuItem::setTag(int32_t newTag) { tag = newTag; }

// ---- CCommandMenuItem ----

CCommandMenuItem::CCommandMenuItem(const UTF8String& title, const UTF8String& keycode, int32_t keyModifiers,
                                   CBitmap* icon, int32_t flags, CBaseObject* target,
                                   const UTF8String& commandCategory, const UTF8String& commandName)
    : CMenuItem(title, keycode, keyModifiers, icon, flags),
      target(target),
      commandCategory(commandCategory),
      commandName(commandName) {}

CCommandMenuItem::CCommandMenuItem(const UTF8String& title, COptionMenu* submenu, CBitmap* icon,
                                   CBaseObject* target, const UTF8String& commandCategory,
                                   const UTF8String& commandName)
    : CMenuItem(title, submenu, icon), target(target), commandCategory(commandCategory), commandName(commandName) {}

CCommandMenuItem::CCommandMenuItem(const UTF8String& title, int32_t tag, CBaseObject* target,
                                   const UTF8String& commandCategory, const UTF8String& commandName)
    : CMenuItem(title, tag), target(target), commandCategory(commandCategory), commandName(commandName) {}

CCommandMenuItem::CCommandMenuItem(const UTF8String& title, CBaseObject* target, const UTF8String& commandCategory,
                                   const UTF8String& commandName)
    : CMenuItem(title, -1), target(target), commandCategory(commandCategory), commandName(commandName) {}

CCommandMenuItem::CCommandMenuItem(const CCommandMenuItem& item)
    : CMenuItem(item),
      validateFunction(item.validateFunction),
      selectedFunction(item.selectedFunction),
      target(item.target),
      commandCategory(item.commandCategory),
      commandName(item.commandName) {}

void CCommandMenuItem::setCommandCategory(const UTF8String& category) {
  // The argument may be the very reference that getCommandCategory returned; assigning the string
  // to itself is skipped.
  if (&category != &commandCategory)
    commandCategory = category;
}

void CCommandMenuItem::setCommandName(const UTF8String& name) {
  if (&name != &commandName)
    commandName = name;
}

void CCommandMenuItem::setItemTarget(CBaseObject* newTarget) { target = newTarget; }

// Replaces both callables together: with the default null second argument, an earlier validation
// function is removed.
void CCommandMenuItem::setActions(ItemFunction&& selected, ItemFunction&& validate) {
  selectedFunction = std::move(selected);
  validateFunction = std::move(validate);
}

// The function may drop the last reference to the item (a menu that rebuilds its entries):
// the item, the function and the target are kept until the call has returned.
void CCommandMenuItem::run(const ItemFunction& function, IdStringPtr message) {
  SharedPointer<CCommandMenuItem> keep(this);
  if (function) {
    // Calling a copy lets the callback replace selectedFunction or validateFunction on this item
    // without destroying the callable that is still running.
    const ItemFunction call = function;
    call(this);
  }
  // The target is read after the callback, so one that the callback sets or clears already counts
  // for this message.
  if (SharedPointer<CBaseObject> told = target)
    told->notify(this, message);
}

void CCommandMenuItem::validate() { run(validateFunction, kMsgMenuItemValidate); }

void CCommandMenuItem::runSelection() { run(selectedFunction, kMsgMenuItemSelected); }

}  // namespace QPNGUI
