// Helpers for the value controls: a listener that logs what it is told, bitmaps and a
// context that keeps the elements of every path it draws.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qpngui/lib/cbitmap.h"
#include "qpngui/lib/controls/ccontrol.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"
#include "view_fixtures.h"

namespace QPNGUI::test {

// "value 0.25", "begin", "end" in the order the control tells them.
struct ValueLog : IControlListener {
  void valueChanged(CControl* c) override { events.push_back("value " + num(c->getValue())); }
  void controlBeginEdit(CControl*) override { events.push_back("begin"); }
  void controlEndEdit(CControl*) override { events.push_back("end"); }
  std::vector<std::string> take() { return std::exchange(events, {}); }
  std::vector<std::string> events;
};

// Records like the headless context and also keeps the elements of each path drawn.
class PathContext : public HeadlessDrawContext {
public:
  PathContext() : HeadlessDrawContext(CRect(0, 0, 400, 400)) {}
  void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode, CGraphicsTransform* t) override {
    paths.push_back(path->getElements());
    HeadlessDrawContext::drawGraphicsPath(path, mode, t);
  }
  void fillLinearGradient(CGraphicsPath* path, const CGradient& gradient, const CPoint& start, const CPoint& end,
                          bool evenOdd, CGraphicsTransform* t) override {
    paths.push_back(path->getElements());
    HeadlessDrawContext::fillLinearGradient(path, gradient, start, end, evenOdd, t);
  }
  std::vector<CGraphicsPath::ElementList> paths;
};

// The calls of one draw of view, starting from a fresh context.
inline std::vector<std::string> drawCalls(CView& view) {
  auto context = owned(new PathContext);
  view.draw(context);
  return context->getCalls();
}

// The drawBitmap calls among them.
inline std::vector<std::string> bitmapDraws(CView& view) {
  std::vector<std::string> out;
  for (auto& call : drawCalls(view))
    if (call.rfind("drawBitmap", 0) == 0)
      out.push_back(call);
  return out;
}

class ValueControlTest : public testing::Test {
protected:
  SharedPointer<CBitmap> bitmap(CCoord w, CCoord h) { return owned(new CBitmap(w, h)); }
  static CMouseEventResult press(CControl& c, CCoord x, CCoord y, uint32_t buttons = CButtonState::kLButton) {
    CPoint p(x, y);
    return c.onMouseDown(p, buttons);
  }
  static CMouseEventResult drag(CControl& c, CCoord x, CCoord y, uint32_t buttons = CButtonState::kLButton) {
    CPoint p(x, y);
    return c.onMouseMoved(p, buttons);
  }
  static CMouseEventResult release(CControl& c, CCoord x, CCoord y, uint32_t buttons = 0) {
    CPoint p(x, y);
    return c.onMouseUp(p, buttons);
  }
  static int32_t keyDown(CControl& c, uint8_t virt, uint8_t modifier = 0) {
    KeyCode k;
    k.virt = virt;
    k.modifier = modifier;
    return c.onKeyDown(k);
  }
  static int32_t keyUp(CControl& c, uint8_t virt, uint8_t modifier = 0) {
    KeyCode k;
    k.virt = virt;
    k.modifier = modifier;
    return c.onKeyUp(k);
  }

  HeadlessPlatform platform;
  ValueLog log;
};

}  // namespace QPNGUI::test
