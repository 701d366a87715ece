// Views, controls and a frame on the headless platform that record what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qpngui/lib/cdrawcontext.h"
#include "qpngui/lib/cframe.h"
#include "qpngui/lib/controls/ccontrol.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"
#include "qpngui/lib/qpnguidebug.h"

namespace QPNGUI::test {

// Every event as one line, shared by all views of a test: "name event x y".
using EventLog = std::vector<std::string>;

// std::to_string writes six decimals, and the trailing zeros and a bare point are cut: 0.25 gives
// "0.250000", then "0.25"; 10 gives "10.000000", then "10." and "10". The zero of 10 survives
// because the erase stops at the point.
inline std::string num(CCoord v) {
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.')
    s.pop_back();
  return s;
}

// Writes "valueChanged", "begin" and "end" into a log shared with the views.
struct LogListener : IControlListener {
  // The log is borrowed and must outlive the listener.
  explicit LogListener(EventLog* log) : log(log) {}
  void valueChanged(CControl*) override { log->push_back("valueChanged"); }
  void controlBeginEdit(CControl*) override { log->push_back("begin"); }
  void controlEndEdit(CControl*) override { log->push_back("end"); }
  EventLog* log;
};

// The messages an object sends its dependents, in order.
struct MessageLog : CBaseObject {
  CMessageResult notify(CBaseObject*, IdStringPtr message) override {
    // Keeps the pointer, not the text, so tests can compare messages by address as the kit does.
    messages.push_back(message);
    return kMessageNotified;
  }
  std::vector<IdStringPtr> messages;
};

// The values a control reports, in order.
struct ReportedValues : IControlListener {
  void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
  std::vector<float> values;
};

// Logs an event and answers with the result set in its fields, so a test decides how the frame
// goes on. Mouse, wheel, key and drag events are not passed to CView; drawing and focus changes
// are.
class RecordingView : public CView {
public:
  RecordingView(const char* name, const CRect& r, EventLog* log) : CView(r), name(name), log(log) {}

  CMouseEventResult onMouseDown(CPoint& p, const CButtonState&) override {
    add("down", p);
    // Runs after the event is logged. The view must still be alive when it returns, because
    // downResult is read afterwards, which also lets the callback change the answer.
    if (onDown)
      onDown(this);
    return downResult;
  }
  CMouseEventResult onMouseUp(CPoint& p, const CButtonState&) override {
    add("up", p);
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseMoved(CPoint& p, const CButtonState&) override {
    add("moved", p);
    return movedResult;
  }
  CMouseEventResult onMouseCancel() override {
    log->push_back(name + " cancel");
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseEntered(CPoint& p, const CButtonState&) override {
    add("entered", p);
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseExited(CPoint& p, const CButtonState&) override {
    add("exited", p);
    return kMouseEventHandled;
  }
  bool onWheel(const CPoint& p, const float& distance, const CButtonState&) override {
    log->push_back(name + " wheel " + num(p.x) + " " + num(p.y) + " " + num(distance));
    return wheelResult;
  }
  int32_t onKeyDown(KeyCode&) override {
    log->push_back(name + " key");
    return keyResult;
  }
  bool onDrop(IDataPackage*, const CPoint& p) override {
    add("drop", p);
    return true;
  }
  void onDragEnter(IDataPackage*, const CPoint& p) override { add("dragEnter", p); }
  void onDragLeave(IDataPackage*, const CPoint& p) override { add("dragLeave", p); }
  void onDragMove(IDataPackage*, const CPoint& p) override { add("dragMove", p); }
  // Logs before the base class draws, so clip and alpha are those the caller set up. A line reads
  // "a draw 0 0 10 10 clip 0 0 10 10 alpha 1", with rectangles as left, top, right, bottom.
  void drawRect(CDrawContext* context, const CRect& update) override {
    CRect clip;
    context->getClipRect(clip);
    log->push_back(name + " draw " + num(update.left) + " " + num(update.top) + " " + num(update.right) + " " +
                   num(update.bottom) + " clip " + num(clip.left) + " " + num(clip.top) + " " + num(clip.right) +
                   " " + num(clip.bottom) + " alpha " + num(context->getGlobalAlpha()));
    CView::drawRect(context, update);
  }
  void looseFocus() override {
    log->push_back(name + " looseFocus");
    // The base call keeps the normal focus handling of CView working behind the log entry.
    CView::looseFocus();
  }
  void takeFocus() override {
    log->push_back(name + " takeFocus");
    CView::takeFocus();
  }

  void add(const char* what, const CPoint& p) { log->push_back(name + " " + what + " " + num(p.x) + " " + num(p.y)); }

  std::string name;
  // Borrowed from the test and shared between views, so the order of entries is the order of
  // events across them.
  EventLog* log;
  CMouseEventResult downResult{kMouseEventHandled};
  CMouseEventResult movedResult{kMouseEventHandled};
  bool wheelResult{true};
  int32_t keyResult{-1};
  std::function<void(RecordingView*)> onDown;
};

// Logs only entering and leaving. Other events keep the container's own handling and so still
// reach the views inside.
class RecordingContainer : public CViewContainer {
public:
  RecordingContainer(const char* name, const CRect& r, EventLog* log) : CViewContainer(r), name(name), log(log) {}
  CMouseEventResult onMouseEntered(CPoint& p, const CButtonState&) override {
    log->push_back(name + " entered " + num(p.x) + " " + num(p.y));
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseExited(CPoint& p, const CButtonState&) override {
    log->push_back(name + " exited " + num(p.x) + " " + num(p.y));
    return kMouseEventHandled;
  }
  std::string name;
  EventLog* log;
};

// A plain control: draws nothing and clears its dirty state.
class TestControl : public CControl {
public:
  using CControl::CControl;
  // The new object carries a reference that the caller has to release.
  CBaseObject* newCopy() const override { return new TestControl(*this); }
  void draw(CDrawContext*) override { setDirty(false); }
};

// Records the calls the frame makes on its editor.
struct RecordingEditor : QPNGUIEditorInterface {
  int32_t getKnobMode() const override { return knobMode; }
  void beginEdit(int32_t tag) override { calls.push_back("begin " + std::to_string(tag)); }
  void endEdit(int32_t tag) override { calls.push_back("end " + std::to_string(tag)); }
  // Setting allowResize to false makes the editor refuse a size change.
  bool beforeSizeChange(const CRect&, const CRect&) override { return allowResize; }
  int32_t knobMode{-1};
  bool allowResize{true};
  std::vector<std::string> calls;
};

// Kit assertions as "file:line", with the path before the last slash dropped.
struct AssertionRecorder {
  // The handler is global and captures this, so the recorder must stay where it was built. Use one
  // at a time: the destructor sets no handler at all and does not bring back an earlier one.
  AssertionRecorder() {
    setAssertionHandler([this](const char* file, const char* line, const char*) {
      // A std::string must not be built from a null pointer, so a missing file or line becomes
      // empty text.
      std::string f = file ? file : "";
      // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
      // kept.
      f = f.substr(f.find_last_of('/') + 1);
      reports.push_back(f + ":" + (line ? line : ""));
    });
  }
  ~AssertionRecorder() { setAssertionHandler(nullptr); }
  std::vector<std::string> reports;
};

// The debug text printed while it lives.
struct DebugRecorder {
  DebugRecorder() {
    // As with assertions there is one global sink, cleared by the destructor. The cast to char
    // keeps ASCII only; other characters lose their value.
    setDebugSink([this](const std::u16string& t) {
      for (char16_t c : t)
        text.push_back(static_cast<char>(c));
    });
  }
  ~DebugRecorder() { setDebugSink(nullptr); }
  std::string text;
};

// A 300 x 200 frame opened on the headless platform.
class FrameTest : public testing::Test {
protected:
  void SetUp() override {
    frame = new CFrame(CRect(0, 0, 300, 200), &editor);
    // Only the address of parentWindow serves as the parent handle. If opening fails, the test
    // body is skipped but TearDown still runs.
    ASSERT_TRUE(frame->open(&parentWindow));
    window = platform.getFrames().back();
    // Drops what opening the frame recorded, so a test sees only the calls it causes.
    window->clearCalls();
  }
  // Closes the frame while log, editor and platform still exist, since members are destroyed after
  // TearDown. A test that closes the frame itself must set the pointer to null.
  void TearDown() override {
    if (frame)
      frame->close();
  }

  // The parent takes over the reference from new. The returned pointer is borrowed and valid only
  // while the view exists.
  RecordingView* addView(CViewContainer* parent, const char* name, const CRect& r) {
    auto* v = new RecordingView(name, r, &log);
    parent->addView(v);
    return v;
  }
  RecordingContainer* addContainer(CViewContainer* parent, const char* name, const CRect& r) {
    auto* c = new RecordingContainer(name, r, &log);
    parent->addView(c);
    return c;
  }
  // Enters where the platform would, so the frame's own search for the target view is part of the
  // test. The point is a local copy because the frame takes it by reference and may change it.
  CMouseEventResult down(CCoord x, CCoord y, uint32_t buttons = CButtonState::kLButton) {
    CPoint p(x, y);
    return frame->platformOnMouseDown(p, buttons);
  }
  // No button by default, which makes it a hover and not a drag.
  CMouseEventResult move(CCoord x, CCoord y, uint32_t buttons = 0) {
    CPoint p(x, y);
    return frame->platformOnMouseMoved(p, buttons);
  }
  CMouseEventResult up(CCoord x, CCoord y, uint32_t buttons = CButtonState::kLButton) {
    CPoint p(x, y);
    return frame->platformOnMouseUp(p, buttons);
  }
  bool key(uint8_t virt, uint8_t modifier = 0) {
    KeyCode k;
    k.virt = virt;
    k.modifier = modifier;
    return frame->platformOnKeyDown(k);
  }

  // Declared first, so it is destroyed last of the members.
  HeadlessPlatform platform;
  RecordingEditor editor;
  int parentWindow{0};
  CFrame* frame{nullptr};
  HeadlessFrame* window{nullptr};
  EventLog log;
};

}  // namespace QPNGUI::test
