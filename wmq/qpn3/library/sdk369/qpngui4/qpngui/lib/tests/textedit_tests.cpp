/*
 * Checks the life of a CTextEdit from the click that opens its native field to the key or loss of
 * focus that closes it, and then its value conversion, its drawing while closed and the clear mark
 * of CSearchTextEdit. The control, its listener and its container all write to one log, so a test
 * can compare the exact order of an edit: begin, setText, valueChanged, end, LooseFocus. The
 * headless field stands in for the user by typing and pressing keys. open() clears the log after
 * the click, so a test sees only what follows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qpngui/lib/controls/ctextedit.h"
#include "qpngui/lib/kitmessages.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "view_fixtures.h"
#include "xhplat/text.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

// Notes each setText before passing it on. The text given to the constructor is not noted, because
// a virtual call made while the base class is being built does not reach this override. The tag 5
// returns in the editor's calls.
class LoggingEdit : public CTextEdit {
public:
  LoggingEdit(const CRect& r, IControlListener* l, UTF8StringPtr txt, int32_t style, EventLog* log)
      : CTextEdit(r, l, 5, txt, nullptr, style), log(log) {}
  void setText(const UTF8String& txt) override {
    log->push_back("setText " + txt.getString());
    CTextEdit::setText(txt);
  }
  EventLog* log;
};

// A container that answers "LooseFocus".
class FocusContainer : public CViewContainer {
public:
  FocusContainer(const CRect& r, EventLog* log) : CViewContainer(r), log(log) {}
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override {
    if (message == kMsgLooseFocus) {
      log->push_back("LooseFocus");
      // The message ends here; everything else goes on to the base class.
      return kMessageNotified;
    }
    return CViewContainer::notify(sender, message);
  }
  EventLog* log;
};

class TextEditTest : public FrameTest {
protected:
  // The base fixture has to run first, since it provides the frame used here.
  void SetUp() override {
    FrameTest::SetUp();
    frame->platformOnActivate(true);
    container = new FocusContainer(CRect(0, 0, 300, 200), &log);
    frame->addView(container);
  }
  // The container starts at (0, 0), so the edit covers the same rectangle in frame coordinates. A
  // second edit lands on the same spot.
  LoggingEdit* addEdit(const char* text, int32_t style = 0) {
    auto* e = new LoggingEdit(CRect(10, 10, 110, 30), &listener, text, style, &log);
    container->addView(e);
    return e;
  }
  // Clicks inside the rectangle used by addEdit. Returns null if the click opened no native field,
  // so callers check that before they type.
  HeadlessTextEdit* open(CTextEdit* e) {
    down(20, 20);
    log.clear();
    return e->getPlatformTextEdit() ? window->getLastTextEdit() : nullptr;
  }

  LogListener listener{&log};
  FocusContainer* container{nullptr};
};

TEST_F(TextEditTest, AClickOpensTheNativeFieldThatAsksTheControl) {
  auto* edit = addEdit("abc");
  HeadlessTextEdit* field = open(edit);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(frame->getFocusView(), edit);
  IPlatformTextEditCallback* cb = field->getCallback();
  EXPECT_EQ(cb->platformGetText(), "abc");
  EXPECT_EQ(cb->platformGetSize(), CRect(10, 10, 110, 30));
  EXPECT_EQ(cb->platformGetFont(), edit->getFont());
  // The native field is not scaled by the frame, so the control has to report the rectangle and
  // the font size already multiplied by the zoom.
  ASSERT_TRUE(frame->setZoom(2));
  EXPECT_EQ(cb->platformGetSize(), CRect(20, 20, 220, 60));
  EXPECT_EQ(cb->platformGetFont()->getSize(), edit->getFont()->getSize() * 2);
}

// Escape through the frame's key routing and through the native field's own key report.
TEST_F(TextEditTest, EscapeRestoresTextAndValueUnreported) {
  auto* edit = addEdit("abc");
  // The second round also shows that the edit can be opened again after it was closed.
  for (bool viaField : {false, true}) {
    HeadlessTextEdit* field = open(edit);
    ASSERT_NE(field, nullptr);
    field->userTypes("xyz");
    KeyCode esc;
    esc.virt = VKEY_ESCAPE;
    if (viaField)
      EXPECT_TRUE(field->userPressesKey(esc));
    else
      EXPECT_TRUE(key(VKEY_ESCAPE));
    // The typed "xyz" leaves no trace: no setText, no begin and end, only the lost focus.
    EXPECT_EQ(log, (EventLog{"LooseFocus"})) << viaField;
    EXPECT_EQ(edit->getText(), "abc");
    EXPECT_EQ(edit->getPlatformTextEdit(), nullptr);
    EXPECT_FALSE(edit->wasReturnPressed());
    EXPECT_EQ(frame->getFocusView(), nullptr);
  }
}

TEST_F(TextEditTest, ReturnAfterAChangeReportsTheEditInOrder) {
  auto* edit = addEdit("abc");
  for (bool viaField : {false, true}) {
    HeadlessTextEdit* field = open(edit);
    ASSERT_NE(field, nullptr);
    // The second round needs a different text, as typing "one" again would not be a change.
    const std::string typed = viaField ? "two" : "one";
    field->userTypes(typed);
    KeyCode ret;
    ret.virt = VKEY_RETURN;
    if (viaField)
      EXPECT_TRUE(field->userPressesKey(ret));
    else
      EXPECT_TRUE(key(VKEY_RETURN));
    EXPECT_EQ(log, (EventLog{"begin", "setText " + typed, "valueChanged", "end", "LooseFocus"})) << viaField;
    EXPECT_EQ(edit->getText(), typed);
    EXPECT_TRUE(edit->wasReturnPressed());
    EXPECT_EQ(edit->getPlatformTextEdit(), nullptr);
  }
  // One begin and one end for each round: an edit must not be reported twice although Return also
  // takes the focus away.
  EXPECT_EQ(editor.calls, (std::vector<std::string>{"begin 5", "end 5", "begin 5", "end 5"}));
}

TEST_F(TextEditTest, ImmediateChangesAreTakenOverAsTyped) {
  auto* edit = addEdit("abc");
  edit->setImmediateTextChange(true);
  HeadlessTextEdit* field = open(edit);
  ASSERT_NE(field, nullptr);
  field->userTypes("q");
  EXPECT_EQ(edit->getText(), "q");
  // The change is reported while the field is still open, so no LooseFocus follows.
  EXPECT_EQ(log, (EventLog{"begin", "setText q", "valueChanged", "end"}));
}

TEST_F(TextEditTest, DoubleClickStyleOpensOnlyOnADoubleClick) {
  auto* edit = addEdit("abc", kStyleDoubleClick);
  // The style keeps the edit from taking the focus until a double click has opened it.
  EXPECT_FALSE(edit->wantsFocus());
  down(20, 20);
  EXPECT_EQ(edit->getPlatformTextEdit(), nullptr);
  up(20, 20);
  down(20, 20, CButtonState::kLButton | CButtonState::kDoubleClick);
  ASSERT_NE(edit->getPlatformTextEdit(), nullptr);
  EXPECT_TRUE(edit->wantsFocus());
  // Losing the focus is enough to close the native field.
  frame->setFocusView(nullptr);
  EXPECT_EQ(edit->getPlatformTextEdit(), nullptr);
}

TEST_F(TextEditTest, ValuesAndTextsConvertBothWays) {
  auto* edit = addEdit(nullptr);
  edit->setPrecision(3);
  edit->setValue(0.5f);
  EXPECT_EQ(edit->getText(), "0.500");
  edit->setTextRotation(30);
  // A text edit ignores the rotation, unlike the display it builds on.
  EXPECT_EQ(edit->getTextRotation(), 0);

  // Returning false rejects the text and leaves the value alone.
  edit->setStringToValueFunction([](UTF8StringPtr txt, float& v, CTextEdit*) {
    auto parsed = xhplat::ParseDouble(txt);
    if (!parsed)
      return false;
    v = static_cast<float>(*parsed);
    return true;
  });
  edit->setText("0.75");
  EXPECT_FLOAT_EQ(edit->getValue(), 0.75f);
  EXPECT_EQ(edit->getText(), "0.75");
  edit->setText("x");  // rejected: the value stays, the text is taken as typed
  EXPECT_FLOAT_EQ(edit->getValue(), 0.75f);
  EXPECT_EQ(edit->getText(), "x");
  edit->setValueToStringFunction([](float v, std::string& t, CParamDisplay*) {
    t = v > 0.5f ? "loud" : "quiet";
    return true;
  });
  // The text goes to a value and back: "0.25" becomes 0.25, which is not above 0.5, so the edit
  // shows "quiet" and not what was set.
  edit->setText("0.25");
  EXPECT_EQ(edit->getText(), "quiet");

  // The listener hears of one change once, also with both converters set.
  log.clear();
  // Setting the text could change the value again and the value the text; the log shows that the
  // round ends after one pass.
  edit->valueChanged();
  EXPECT_EQ(log, (EventLog{"setText quiet", "valueChanged"}));
}

TEST_F(TextEditTest, ClosedEditsDrawBulletsPlaceholderOrOnlyTheBackground) {
  auto context = owned(HeadlessDrawContext::create(300, 200));
  auto drawnTexts = [&](CTextEdit* e) {
    context->clearPrimitives();
    e->draw(context);
    std::vector<std::string> out;
    // Position 11 is the x just behind "drawString ". Skipping the blanks after x and y leaves the
    // text, to which the alpha is added.
    for (const auto& p : context->getPrimitives())
      if (p.call.rfind("drawString", 0) == 0)
        out.push_back(p.call.substr(p.call.find(' ', p.call.find(' ', 11) + 1) + 1) + " alpha " +
                      num(p.state.globalAlpha));
    return out;
  };
  auto* secure = addEdit("a\xC3\xA9");  // "a" and a two-byte character
  secure->setSecureStyle(true);
  // One bullet is drawn for each byte, so the three bytes give three bullets.
  EXPECT_EQ(drawnTexts(secure), (std::vector<std::string>{"\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2 alpha 1"}));
  auto* empty = addEdit(nullptr);
  EXPECT_TRUE(drawnTexts(empty).empty());
  EXPECT_FALSE(context->getPrimitives().empty());  // the background
  empty->setPlaceholderString("type");
  // The placeholder appears only while the text is empty, at half the alpha of normal text.
  EXPECT_EQ(drawnTexts(empty), (std::vector<std::string>{"type alpha 0.5"}));
}

TEST_F(TextEditTest, SearchFieldClearMarkEmptiesTheText) {
  auto* search = new CSearchTextEdit(CRect(10, 10, 110, 30), &listener, 3, "ignored");
  container->addView(search);
  // The text passed to the constructor is not taken over.
  EXPECT_EQ(search->getText(), "");
  EXPECT_EQ(search->getPlaceholderString(), "Search");
  // Height 20, inset (2, 2): the mark at the right, or at the left for right-aligned text.
  EXPECT_EQ(search->getClearMarkRect(), CRect(92, 12, 108, 28));
  // The mark is 20 - 2 * 2 = 16 wide and ends at 110 - 2 = 108, so it starts at 92, where the text
  // has to stop.
  EXPECT_EQ(search->getTextRect(), CRect(10, 10, 92, 30));
  search->setHoriAlign(kRightText);
  EXPECT_EQ(search->getClearMarkRect(), CRect(12, 12, 28, 28));
  EXPECT_EQ(search->getTextRect(), CRect(28, 10, 110, 30));

  search->setText("find");
  log.clear();
  // Inside the mark's rectangle (12, 12, 28, 28) for right-aligned text.
  CPoint onMark(15, 15);
  EXPECT_EQ(search->onMouseDown(onMark, CButtonState::kLButton | CButtonState::kShift),
            kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(search->getText(), "");
  // There is no setText entry because this edit is not a LoggingEdit.
  EXPECT_EQ(log, (EventLog{"begin", "valueChanged", "end"}));
  EXPECT_EQ(search->getPlatformTextEdit(), nullptr);
  // Empty: the text edit's own click opens the field.
  EXPECT_EQ(search->onMouseDown(onMark, CButtonState::kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  ASSERT_NE(search->getPlatformTextEdit(), nullptr);
  // The native field covers the text part only and leaves the mark uncovered.
  EXPECT_EQ(window->getLastTextEdit()->getCallback()->platformGetSize(), CRect(28, 10, 110, 30));
  frame->setFocusView(nullptr);
}

TEST_F(TextEditTest, WithoutAFrameTakeFocusDoesNothing) {
  // Never added to a container, so there is no frame that could provide a native field.
  auto lone = owned(new CTextEdit(CRect(0, 0, 10, 10), nullptr, 1));
  lone->takeFocus();
  EXPECT_EQ(lone->getPlatformTextEdit(), nullptr);
}

}  // namespace
