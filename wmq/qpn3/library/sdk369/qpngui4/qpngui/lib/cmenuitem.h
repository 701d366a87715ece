// Entries of an option menu: a title with key equivalent, icon, flags, tag and an optional
// submenu; command items add a category and name, two callables and a target object that
// are told about validation before a popup and about the choice after it.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "cbitmap.h"
#include "cstring.h"
#include "qpnguibase.h"

namespace QPNGUI {

// Reference-counted menu entry. Strings are stored as members, while submenu and icon are held
// through shared pointers and may belong to several items at once.
class CMenuItem : public CBaseObject {
public:
  // Bits that combine freely: a disabled, checked item has flags 1 | 4 = 5. The setters and
  // getters below work on one bit each and leave the others alone.
  enum Flags : int32_t {
    kNoFlags = 0,
    kItemDisabled = 1 << 0,
    kItemTitle = 1 << 1,  // a section title that cannot be chosen
    kItemChecked = 1 << 2,
    kItemSeparator = 1 << 3,
  };

  CMenuItem(const UTF8String& title, const UTF8String& keycode = "", int32_t keyModifiers = 0,
            CBitmap* icon = nullptr, int32_t flags = kNoFlags);
  // Leaves the item without a key, icon or submenu and with no flags set.
  CMenuItem(const UTF8String& title, int32_t tag);
  CMenuItem(const UTF8String& title, COptionMenu* submenu, CBitmap* icon = nullptr);
  CMenuItem(const CMenuItem& item);
  ~CMenuItem() override;

  virtual void setTitle(const UTF8String& title);
  virtual void setSubmenu(COptionMenu* submenu);
  virtual void setKey(const UTF8String& keycode, int32_t keyModifiers = 0);
  // Replaces a text key, just as setKey replaces a virtual one. Both are virtual and setVirtualKey
  // calls setKey, so an override of setKey sees both kinds of change.
  virtual void setVirtualKey(int32_t virtualKeyCode, int32_t keyModifiers = 0);
  virtual void setEnabled(bool state = true);
  virtual void setChecked(bool state = true);
  virtual void setIsTitle(bool state = true);
  virtual void setIsSeparator(bool state = true);
  virtual void setIcon(CBitmap* icon);
  virtual void setTag(int32_t tag);

  const UTF8String& getTitle() const { return title; }
  const UTF8String& getKeycode() const { return keyCode; }
  int32_t getKeyModifiers() const { return keyModifiers; }
  // 0 means that no virtual key is set and getKeycode holds the key, if there is one.
  int32_t getVirtualKeyCode() const { return virtualKeyCode; }
  // The pointer is borrowed: it stays valid while the item or another owner holds the menu, and is
  // null for an item without a submenu.
  COptionMenu* getSubmenu() const { return submenu; }
  CBitmap* getIcon() const { return icon; }
  int32_t getTag() const { return tag; }
  int32_t getFlags() const { return flags; }
  bool isEnabled() const { return !(flags & kItemDisabled); }
  bool isChecked() const { return (flags & kItemChecked) != 0; }
  bool isTitle() const { return (flags & kItemTitle) != 0; }
  bool isSeparator() const { return (flags & kItemSeparator) != 0; }

  // A subclass with fields of its own must override this, or its copies come out as plain
  // CMenuItem objects. CCommandMenuItem does so.
  CBaseObject* newCopy() const override { return new CMenuItem(*this); }

protected:
  // Sets or clears one bit. With flags 5, clearing kItemDisabled gives 5 & ~1 = 4, so the check
  // mark survives.
  void setFlag(int32_t bit, bool state) { flags = state ? (flags | bit) : (flags & ~bit); }

  UTF8String title;
  UTF8String keyCode;
  SharedPointer<COptionMenu> submenu;
  SharedPointer<CBitmap> icon;
  int32_t flags{kNoFlags};
  int32_t keyModifiers{0};
  int32_t virtualKeyCode{0};
  int32_t tag{-1};
};

// Menu entry that reports to code: through a callable, a target object, both or neither. Category
// and name are plain labels that the item stores and compares but does not act on.
class CCommandMenuItem : public CMenuItem {
public:
  using ItemFunction = std::function<void(CCommandMenuItem* item)>;

  CCommandMenuItem(const UTF8String& title, const UTF8String& keycode = "", int32_t keyModifiers = 0,
                   CBitmap* icon = nullptr, int32_t flags = kNoFlags, CBaseObject* target = nullptr,
                   const UTF8String& commandCategory = "", const UTF8String& commandName = "");
  // An argument of type COptionMenu* selects this overload; other object pointers go to the one
  // that takes a target as its second argument.
  CCommandMenuItem(const UTF8String& title, COptionMenu* submenu, CBitmap* icon = nullptr,
                   CBaseObject* target = nullptr, const UTF8String& commandCategory = "",
                   const UTF8String& commandName = "");
  CCommandMenuItem(const UTF8String& title, int32_t tag, CBaseObject* target = nullptr,
                   const UTF8String& commandCategory = "", const UTF8String& commandName = "");
  // A bare nullptr as second argument is ambiguous with the submenu overload, so give it a type or
  // use another constructor.
  CCommandMenuItem(const UTF8String& title, CBaseObject* target, const UTF8String& commandCategory = "",
                   const UTF8String& commandName = "");
  CCommandMenuItem(const CCommandMenuItem& item);

  void setCommandCategory(const UTF8String& category);
  void setCommandName(const UTF8String& name);
  void setItemTarget(CBaseObject* target);
  // Takes over the callable and drops the previous one; passing nullptr removes it, after which
  // validation notifies just the target.
  void setValidateFunction(ItemFunction&& f) { validateFunction = std::move(f); }
  void setSelectedFunction(ItemFunction&& f) { selectedFunction = std::move(f); }
  void setActions(ItemFunction&& selected, ItemFunction&& validate = nullptr);

  const UTF8String& getCommandCategory() const { return commandCategory; }
  const UTF8String& getCommandName() const { return commandName; }
  CBaseObject* getTarget() const { return target; }
  // Byte comparison, so letter case matters.
  bool hasCommandCategory(const UTF8String& category) const { return commandCategory == category; }
  bool hasCommandName(const UTF8String& name) const { return commandName == name; }

  // The validation function, then the target with kMsgMenuItemValidate.
  void validate();
  void runValidation() { validate(); }
  // The selection function, then the target with kMsgMenuItemSelected.
  void runSelection();

  CBaseObject* newCopy() const override { return new CCommandMenuItem(*this); }

private:
  // Shared path of validate and runSelection. Both the function and the target are optional.
  void run(const ItemFunction& function, IdStringPtr message);

  ItemFunction validateFunction;
  ItemFunction selectedFunction;
  // A strong reference: the target lives at least as long as the item points to it. If the target
  // also owns the item, one of the two links has to be cleared before either can be freed.
  SharedPointer<CBaseObject> target;
  UTF8String commandCategory;
  UTF8String commandName;
};

}  // namespace QPNGUI
