// A platform without windows or a display, for tests: a manual clock that drives the
// timers, platform strings that keep their text, fonts with fixed metrics, bitmaps in
// memory, and frames that record every call made on them.
//
// Fixed font metrics for size s: ascent 0.8 s, descent 0.2 s, leading (line spacing) 1.2 s,
// no cap height (-1, as on Windows), and every UTF-16 unit s / 2 wide.
//
// Frames make HeadlessDrawContexts (headlessdrawcontext.h) as offscreen contexts, and
// resource bitmaps load the generated placeholder art by name (Linux builds).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "../../ccolor.h"
#include "../iplatformbitmap.h"
#include "../iplatformfactory.h"
#include "../iplatformfont.h"
#include "../iplatformframe.h"
#include "../iplatformstring.h"
#include "../iplatformtimer.h"

namespace QPNGUI {

class HeadlessPlatform;

class HeadlessString : public IPlatformString {
public:
  explicit HeadlessString(UTF8StringPtr utf8);
  const std::string& getUTF8() const { return utf8; }
  const std::u16string& getUTF16() const { return utf16; }

private:
  std::string utf8;
  std::u16string utf16;
};

class HeadlessFont : public IPlatformFont, private IFontPainter {
public:
  struct DrawCall {
    std::string text;
    CPoint point;
    bool antialias;
  };

  HeadlessFont(const UTF8String& name, CCoord size, int32_t style);

  double getAscent() const override { return size * 0.8; }
  double getDescent() const override { return size * 0.2; }
  double getLeading() const override { return size * 1.2; }
  double getCapHeight() const override { return -1.; }
  const IFontPainter* getPainter() const override { return this; }

  const std::string& getName() const { return name; }
  CCoord getSize() const { return size; }
  int32_t getStyle() const { return style; }
  // Every string drawn with this font, in order.
  const std::vector<DrawCall>& getDrawCalls() const { return drawCalls; }

private:
  void drawString(CDrawContext* context, IPlatformString* string, const CPoint& point, bool antialias) const override;
  CCoord getStringWidth(CDrawContext* context, IPlatformString* string, bool antialias) const override;

  std::string name;
  CCoord size;
  int32_t style;
  mutable std::vector<DrawCall> drawCalls;
};

// Straight (not premultiplied) pixels in blue, green, red, alpha order.
class HeadlessBitmap : public IPlatformBitmap {
public:
  using Loader = std::function<bool(const CResourceDescription& desc, HeadlessBitmap& bitmap)>;

  HeadlessBitmap(uint32_t width, uint32_t height, Loader loader);

  bool load(const CResourceDescription& desc) override;
  CPoint getSize() const override { return CPoint(width, height); }
  double getScaleFactor() const override { return scaleFactor; }
  void setScaleFactor(double factor) override { scaleFactor = factor; }
  SharedPointer<IPlatformBitmapPixelAccess> lockPixels(bool alphaPremultiplied) override;

  // For loaders and tests. setImage replaces the picture with a width x height one, all
  // pixels transparent black.
  void setImage(uint32_t width, uint32_t height);
  CColor getPixel(uint32_t x, uint32_t y) const;
  void setPixel(uint32_t x, uint32_t y, const CColor& color);
  uint32_t getWidth() const { return width; }
  uint32_t getHeight() const { return height; }
  bool isLocked() const { return locked; }

private:
  friend class HeadlessPixelAccess;

  uint32_t width;
  uint32_t height;
  double scaleFactor{1.};
  std::vector<uint8_t> pixels;
  Loader loader;
  bool locked{false};
};

class HeadlessTimer : public IPlatformTimer {
public:
  HeadlessTimer(HeadlessPlatform* platform, IPlatformTimerCallback* callback);
  ~HeadlessTimer() override;

  bool start(uint32_t fireTime) override;
  bool stop() override;

  bool isRunning() const { return running; }
  uint32_t getPeriod() const { return period; }

private:
  friend class HeadlessPlatform;

  HeadlessPlatform* platform;
  IPlatformTimerCallback* callback;
  uint32_t period{0};
  uint64_t due{0};
  uint64_t order{0};
  bool running{false};
};

class HeadlessTextEdit : public IPlatformTextEdit {
public:
  explicit HeadlessTextEdit(IPlatformTextEditCallback* callback);

  UTF8String getText() override { return text; }
  bool setText(const UTF8String& newText) override;
  bool updateSize() override;

  IPlatformTextEditCallback* getCallback() const { return callback; }
  // What the user does in the field: new text (reported as a change), a key, leaving it.
  void userTypes(const UTF8String& newText);
  bool userPressesKey(const KeyCode& key);
  void userLeaves(bool returnPressed);
  // The size of the last updateSize (the callback's size at creation before that).
  const CRect& getFieldSize() const { return fieldSize; }

private:
  IPlatformTextEditCallback* callback;
  UTF8String text;
  CRect fieldSize;
};

class HeadlessOptionMenu : public IPlatformOptionMenu {
public:
  explicit HeadlessOptionMenu(PlatformOptionMenuResult result) : result(result) {}
  PlatformOptionMenuResult popup(COptionMenu* optionMenu) override;
  COptionMenu* getLastPopup() const { return lastPopup; }

private:
  PlatformOptionMenuResult result;
  COptionMenu* lastPopup{nullptr};
};

// Records each call as one line: the operation's name followed by its arguments
// ("invalidRect 0 0 10 20", "setMouseCursor 2"...). Events are sent to the frame through
// getCallback().
class HeadlessFrame : public IPlatformFrame {
public:
  HeadlessFrame(HeadlessPlatform* platform, IPlatformFrameCallback* callback, const CRect& size, void* parent,
                PlatformType parentType);
  ~HeadlessFrame() override;

  bool getGlobalPosition(CPoint& pos) const override;
  bool setSize(const CRect& newSize) override;
  bool getSize(CRect& size) const override;
  bool getCurrentMousePosition(CPoint& mousePosition) const override;
  bool getCurrentMouseButtons(CButtonState& buttons) const override;
  bool setMouseCursor(CCursorType type) override;
  bool invalidRect(const CRect& rect) override;
  bool showTooltip(const CRect& rect, UTF8StringPtr utf8Text) override;
  bool hideTooltip() override;
  void* getPlatformRepresentation() const override;
  SharedPointer<IPlatformTextEdit> createPlatformTextEdit(IPlatformTextEditCallback* textEdit) override;
  SharedPointer<IPlatformOptionMenu> createPlatformOptionMenu() override;
  SharedPointer<IPlatformOpenGLView> createPlatformOpenGLView() override;
  SharedPointer<IPlatformViewLayer> createPlatformViewLayer(IPlatformViewLayerDelegate* drawDelegate,
                                                            IPlatformViewLayer* parentLayer) override;
  COffscreenContext* createOffscreenContext(CCoord width, CCoord height, double scaleFactor) override;
  DragResult doDrag(IDataPackage* source, const CPoint& offset, CBitmap* dragBitmap) override;
  DragResult doDrag(IDataPackage* source) override;
  // Answers false (as the Win32 frame) unless setScrollResult says otherwise.
  bool scrollRect(const CRect& src, const CPoint& distance) override;
  // Keeps the package; getClipboard hands it back.
  void setClipboard(IDataPackage* data) override;
  SharedPointer<IDataPackage> getClipboard() override { return clipboard; }
  PlatformType getPlatformType() const override { return PlatformType::kHWND; }

  IPlatformFrameCallback* getCallback() const { return callback; }
  void* getParent() const { return parent; }
  PlatformType getParentType() const { return parentType; }

  const std::vector<std::string>& getCalls() const { return calls; }
  void clearCalls() { calls.clear(); }
  // Rectangles passed to invalidRect and accepted, in order.
  const std::vector<CRect>& getInvalidRects() const { return invalidRects; }

  // What the window answers.
  void setRefuseInvalidation(bool refuse) { refuseInvalidation = refuse; }
  void setRefuseResize(bool refuse) { refuseResize = refuse; }
  void setGlobalPosition(const CPoint& pos) { globalPosition = pos; }
  void setMouse(const CPoint& pos, CButtonState buttons) {
    mousePosition = pos;
    mouseButtons = buttons;
  }
  void setNoMouse() { hasMouse = false; }
  void setDragResult(DragResult result) { dragResult = result; }
  void setScrollResult(bool result) { scrollResult = result; }
  void setOptionMenuResult(PlatformOptionMenuResult result) { optionMenuResult = result; }

  CCursorType getCursor() const { return cursor; }
  bool isTooltipShown() const { return tooltipShown; }
  const std::string& getTooltipText() const { return tooltipText; }
  const CRect& getTooltipRect() const { return tooltipRect; }
  HeadlessTextEdit* getLastTextEdit() const { return lastTextEdit; }

private:
  friend class HeadlessPlatform;
  void record(std::string line);

  HeadlessPlatform* platform;
  IPlatformFrameCallback* callback;
  CRect size;
  void* parent;
  PlatformType parentType;
  std::vector<std::string> calls;
  std::vector<CRect> invalidRects;
  bool refuseInvalidation{false};
  bool refuseResize{false};
  CPoint globalPosition;
  bool hasMouse{true};
  CPoint mousePosition;
  CButtonState mouseButtons;
  DragResult dragResult{kDragRefused};
  bool scrollResult{false};
  SharedPointer<IDataPackage> clipboard;
  PlatformOptionMenuResult optionMenuResult;
  CCursorType cursor{kCursorDefault};
  bool tooltipShown{false};
  CRect tooltipRect;
  std::string tooltipText;
  HeadlessTextEdit* lastTextEdit{nullptr};
};

// The default resource loader: the placeholder art image of that file name (".png" may be
// left out); false for integer ids and unknown names.
bool loadArtResource(const CResourceDescription& desc, HeadlessBitmap& bitmap);

// Installs itself as the kit's platform for its lifetime (restoring the previous one at the
// end). Objects it made that outlive it keep working but no longer fire or record into it;
// the standard fonts drop their platform fonts when it goes.
class HeadlessPlatform : public IPlatformFactory {
public:
  using OffscreenFactory = std::function<COffscreenContext*(CCoord width, CCoord height, double scaleFactor)>;
  // What frames answer for OpenGL views and view layers; without a factory, none.
  using OpenGLViewFactory = std::function<SharedPointer<IPlatformOpenGLView>()>;
  using ViewLayerFactory =
      std::function<SharedPointer<IPlatformViewLayer>(IPlatformViewLayerDelegate* drawDelegate, IPlatformViewLayer* parent)>;

  HeadlessPlatform();
  ~HeadlessPlatform() override;
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  // Clock and timer pump. advance fires every timer that falls due on the way, in time
  // order (timers due at the same moment in the order they were started), each with the
  // clock set to its due time. Calls made from a timer callback are ignored.
  uint32_t getTicks() const override { return static_cast<uint32_t>(now); }
  void setTicks(uint32_t ticks);
  void advance(uint32_t milliseconds);
  std::size_t getRunningTimerCount() const;

  // Failure switches for the error paths.
  void setFailTimers(bool fail) { failTimers = fail; }
  void setFailFrames(bool fail) { failFrames = fail; }
  void setFailFonts(bool fail) { failFonts = fail; }
  void setFailBitmaps(bool fail) { failBitmaps = fail; }

  void setResourceLoader(HeadlessBitmap::Loader loader) { resourceLoader = std::move(loader); }
  // Replaces the headless drawing context that frames make as offscreen contexts.
  void setOffscreenFactory(OffscreenFactory factory) { offscreenFactory = std::move(factory); }
  void setOpenGLViewFactory(OpenGLViewFactory factory) { openGLViewFactory = std::move(factory); }
  void setViewLayerFactory(ViewLayerFactory factory) { viewLayerFactory = std::move(factory); }
  void setFontFamilies(std::list<UTF8String> names) { fontFamilies = std::move(names); }

  int getFontsCreated() const { return fontsCreated; }
  int getStringsCreated() const { return stringsCreated; }
  // Frames whose window still exists, oldest first.
  const std::vector<HeadlessFrame*>& getFrames() const { return frames; }

  SharedPointer<IPlatformFrame> createFrame(IPlatformFrameCallback* frame, const CRect& size, void* parent,
                                            PlatformType parentType) const override;
  SharedPointer<IPlatformTimer> createTimer(IPlatformTimerCallback* callback) const override;
  SharedPointer<IPlatformString> createString(UTF8StringPtr utf8) const override;
  SharedPointer<IPlatformFont> createFont(const UTF8String& name, CCoord size, int32_t style) const override;
  bool getAllFontFamilies(std::list<UTF8String>& names) const override;
  SharedPointer<IPlatformBitmap> createBitmap(const CPoint* size) const override;

private:
  friend class HeadlessTimer;
  friend class HeadlessFrame;

  void timerStarted(HeadlessTimer* timer);

  IPlatformFactory* previous;
  uint64_t now{0};
  uint64_t nextOrder{0};
  bool advancing{false};
  bool failTimers{false};
  bool failFrames{false};
  bool failFonts{false};
  bool failBitmaps{false};
  HeadlessBitmap::Loader resourceLoader{&loadArtResource};
  OffscreenFactory offscreenFactory;
  OpenGLViewFactory openGLViewFactory;
  ViewLayerFactory viewLayerFactory;
  std::list<UTF8String> fontFamilies{"Arial", "Symbol"};
  mutable int fontsCreated{0};
  mutable int stringsCreated{0};
  mutable std::vector<HeadlessTimer*> timers;
  mutable std::vector<HeadlessFrame*> frames;
};

}  // namespace QPNGUI
