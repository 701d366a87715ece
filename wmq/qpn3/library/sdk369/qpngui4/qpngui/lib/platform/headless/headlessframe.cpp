/*
 * Stands in for a native window without showing one. Requests from the kit are written to calls
 * and their effects kept in plain fields, while the answers come from values set beforehand, such
 * as refuseResize or dragResult. The text edit works the other way round as well: its user methods
 * play the part of a person typing and pass the event to the callback. Factories on the platform,
 * where set, supply the OpenGL views, layers and offscreen contexts.
 */
#include <algorithm>

#include "headlessdrawcontext.h"
#include "headlessplatform.h"
#include "xhplat/text.h"

namespace QPNGUI {

namespace {

std::string rectText(const CRect& r) {
  return xhplat::FormatDouble(r.left) + " " + xhplat::FormatDouble(r.top) + " " + xhplat::FormatDouble(r.right) +
         " " + xhplat::FormatDouble(r.bottom);
}

}  // namespace

// ---- text edit and option menu ----

HeadlessTextEdit::HeadlessTextEdit(IPlatformTextEditCallback* cb)
    : callback(cb), text(cb->platformGetText()), fieldSize(cb->platformGetSize()) {}

// False means the text was already the same. The callback is not told, unlike in userTypes.
bool HeadlessTextEdit::setText(const UTF8String& newText) {
  if (text == newText)
    return false;
  text = newText;
  return true;
}

bool HeadlessTextEdit::updateSize() {
  fieldSize = callback->platformGetSize();
  return true;
}

void HeadlessTextEdit::userTypes(const UTF8String& newText) {
  // Stored before the callback runs, so that the edit already holds the new text when the change
  // is announced.
  text = newText;
  callback->platformTextDidChange();
}

bool HeadlessTextEdit::userPressesKey(const KeyCode& key) { return callback->platformOnKeyDown(key); }

void HeadlessTextEdit::userLeaves(bool returnPressed) { callback->platformLooseFocus(returnPressed); }

// Nothing is shown and no choice is awaited: the menu is remembered and the result given at
// construction is returned at once.
PlatformOptionMenuResult HeadlessOptionMenu::popup(COptionMenu* optionMenu) {
  lastPopup = optionMenu;
  return result;
}

// ---- frame ----

HeadlessFrame::HeadlessFrame(HeadlessPlatform* p, IPlatformFrameCallback* cb, const CRect& r, void* par,
                             PlatformType type)
    : platform(p), callback(cb), size(r), parent(par), parentType(type) {
  // The platform lists its living frames by plain pointer, so the destructor has to take this one
  // out again.
  platform->frames.push_back(this);
}

HeadlessFrame::~HeadlessFrame() {
  if (platform)
    std::erase(platform->frames, this);
}

void HeadlessFrame::record(std::string line) { calls.push_back(std::move(line)); }

bool HeadlessFrame::getGlobalPosition(CPoint& pos) const {
  pos = globalPosition;
  return true;
}

bool HeadlessFrame::setSize(const CRect& newSize) {
  record("setSize " + rectText(newSize));
  // A refused resize still appears in calls, but size keeps its old value.
  if (refuseResize)
    return false;
  size = newSize;
  return true;
}

bool HeadlessFrame::getSize(CRect& r) const {
  r = size;
  return true;
}

bool HeadlessFrame::getCurrentMousePosition(CPoint& pos) const {
  // Without a mouse, pos is left as the caller passed it.
  if (!hasMouse)
    return false;
  pos = mousePosition;
  return true;
}

bool HeadlessFrame::getCurrentMouseButtons(CButtonState& buttons) const {
  // Adds to the flags already in buttons instead of replacing them, so modifiers set by the caller
  // survive.
  buttons |= mouseButtons.getButtonState();
  return true;
}

bool HeadlessFrame::setMouseCursor(CCursorType type) {
  record("setMouseCursor " + xhplat::FormatInt(type));
  cursor = type;
  return true;
}

bool HeadlessFrame::invalidRect(const CRect& rect) {
  record("invalidRect " + rectText(rect));
  // Tested before the refusal, so an empty rectangle succeeds even while invalidation is refused,
  // and is not stored.
  if (rect.isEmpty())
    return true;
  if (refuseInvalidation)
    return false;
  invalidRects.push_back(rect);
  return true;
}

bool HeadlessFrame::showTooltip(const CRect& rect, UTF8StringPtr utf8Text) {
  // A null text becomes an empty string, since building a std::string from null is undefined.
  std::string text = utf8Text ? utf8Text : "";
  record("showTooltip " + rectText(rect) + " " + text);
  tooltipShown = true;
  tooltipRect = rect;
  tooltipText = std::move(text);
  return true;
}

bool HeadlessFrame::hideTooltip() {
  record("hideTooltip");
  // The last rectangle and text stay readable after hiding; just the flag changes.
  tooltipShown = false;
  return true;
}

void* HeadlessFrame::getPlatformRepresentation() const { return const_cast<HeadlessFrame*>(this); }

SharedPointer<IPlatformTextEdit> HeadlessFrame::createPlatformTextEdit(IPlatformTextEditCallback* textEdit) {
  record("createPlatformTextEdit");
  // The edit's constructor calls the callback straight away, so a null one must be turned down
  // first.
  if (!textEdit)
    return nullptr;
  auto edit = makeOwned<HeadlessTextEdit>(textEdit);
  lastTextEdit = edit;
  return edit;
}

SharedPointer<IPlatformOptionMenu> HeadlessFrame::createPlatformOptionMenu() {
  record("createPlatformOptionMenu");
  // The menu gets the result in force now; changing optionMenuResult later matters for menus
  // created afterwards.
  return makeOwned<HeadlessOptionMenu>(optionMenuResult);
}

SharedPointer<IPlatformOpenGLView> HeadlessFrame::createPlatformOpenGLView() {
  record("createPlatformOpenGLView");
  // With no platform or no factory the answer is null, meaning there is no OpenGL view.
  if (platform && platform->openGLViewFactory)
    return platform->openGLViewFactory();
  return nullptr;
}

SharedPointer<IPlatformViewLayer> HeadlessFrame::createPlatformViewLayer(IPlatformViewLayerDelegate* drawDelegate,
                                                                         IPlatformViewLayer* parentLayer) {
  record("createPlatformViewLayer");
  if (platform && platform->viewLayerFactory)
    return platform->viewLayerFactory(drawDelegate, parentLayer);
  return nullptr;
}

COffscreenContext* HeadlessFrame::createOffscreenContext(CCoord width, CCoord height, double scaleFactor) {
  record("createOffscreenContext " + xhplat::FormatDouble(width) + " " + xhplat::FormatDouble(height) + " " +
         xhplat::FormatDouble(scaleFactor));
  // A factory takes full precedence: even its null is returned, with no fallback to the memory
  // context.
  if (platform && platform->offscreenFactory)
    return platform->offscreenFactory(width, height, scaleFactor);
  return HeadlessDrawContext::create(width, height, scaleFactor);
}

DragResult HeadlessFrame::doDrag(IDataPackage*, const CPoint& offset, CBitmap* dragBitmap) {
  record("doDrag " + xhplat::FormatDouble(offset.x) + " " + xhplat::FormatDouble(offset.y) +
         (dragBitmap ? " bitmap" : ""));
  // The drag ends at once with the preset result; the package is not looked at.
  return dragResult;
}

DragResult HeadlessFrame::doDrag(IDataPackage*) {
  record("doDrag");
  return dragResult;
}

bool HeadlessFrame::scrollRect(const CRect& src, const CPoint& distance) {
  record("scrollRect " + rectText(src) + " " + xhplat::FormatDouble(distance.x) + " " +
         xhplat::FormatDouble(distance.y));
  return scrollResult;
}

void HeadlessFrame::setClipboard(IDataPackage* data) {
  record("setClipboard");
  clipboard = data;
}

}  // namespace QPNGUI
