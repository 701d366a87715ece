/*
 * Exercises the windowless platform through the same static create functions that ordinary code
 * calls. Those functions go to the platform object currently installed, so each test constructs a
 * HeadlessPlatform before it creates frames, bitmaps, edits or timers. A test then casts the
 * returned interface to its headless class to configure answers, play the user's part or read what
 * was recorded. Results come back either through that record or through callback objects defined
 * here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "null_frame_callback.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"

using namespace QPNGUI;

namespace {

// Records the events a window reports.
struct FrameCallback : test::NullFrameCallback {
  CMouseEventResult platformOnMouseDown(CPoint& p, const CButtonState& b) override {
    downs.push_back({p, b});
    return kMouseEventHandled;
  }
  // Answered as handled but left out of the record, so downs holds presses alone.
  CMouseEventResult platformOnMouseExited(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
  // Holds copies, since the point arrives by reference and may be gone once the handler returns.
  std::vector<std::pair<CPoint, CButtonState>> downs;
};

// Platforms nest like a stack: each one takes over on construction and puts its predecessor back
// on destruction. The first check also requires that no other test leaves a platform installed.
TEST(HeadlessPlatform, InstallsItselfForItsLifetime) {
  EXPECT_EQ(getPlatformFactory(), nullptr);
  EXPECT_FALSE(IPlatformTimer::create(nullptr));
  {
    HeadlessPlatform outer;
    {
      HeadlessPlatform inner;
      EXPECT_EQ(getPlatformFactory(), &inner);
    }
    EXPECT_EQ(getPlatformFactory(), &outer);
    outer.setTicks(0xFFFFFFF0u);
    outer.advance(0x20);
    // 0xFFFFFFF0 + 0x20 = 0x100000010, of which the low 32 bits are 0x10.
    EXPECT_EQ(getPlatformTicks(), 0x10u);  // 32-bit tick count wraps
  }
  EXPECT_EQ(getPlatformFactory(), nullptr);
  // With no platform installed the free functions still answer, with 0 or an empty pointer.
  EXPECT_EQ(getPlatformTicks(), 0u);
  EXPECT_FALSE(IPlatformString::createWithUTF8String("x"));
}

TEST(HeadlessPlatform, FrameRecordsCallsAndAnswersAsConfigured) {
  HeadlessPlatform platform;
  FrameCallback callback;
  int parent = 0;
  auto frame = IPlatformFrame::createPlatformFrame(&callback, CRect(0, 0, 200, 100), &parent,
                                                   PlatformType::kDefaultNative);
  ASSERT_TRUE(frame);
  auto* headless = dynamic_cast<HeadlessFrame*>(frame.get());
  // The platform lists plain pointers; the window itself is kept alive by the frame variable.
  ASSERT_EQ(platform.getFrames(), std::vector<HeadlessFrame*>{headless});
  EXPECT_EQ(headless->getParent(), &parent);

  EXPECT_TRUE(frame->invalidRect(CRect(1, 2, 3.5, 4)));
  EXPECT_TRUE(frame->invalidRect(CRect(5, 5, 5, 9)));  // empty: nothing to repaint
  headless->setRefuseInvalidation(true);
  EXPECT_FALSE(frame->invalidRect(CRect(0, 0, 1, 1)));
  EXPECT_TRUE(frame->setMouseCursor(kCursorHSize));
  EXPECT_TRUE(frame->showTooltip(CRect(0, 0, 10, 10), "tip"));
  EXPECT_TRUE(frame->hideTooltip());
  headless->setRefuseResize(true);
  EXPECT_FALSE(frame->setSize(CRect(0, 0, 50, 50)));
  headless->setDragResult(kDragCopied);
  EXPECT_EQ(frame->doDrag(nullptr, CPoint(2, 3), nullptr), kDragCopied);
  platform.setOffscreenFactory([](CCoord, CCoord, double) { return nullptr; });
  EXPECT_EQ(frame->createOffscreenContext(10, 20, 2), nullptr);
  EXPECT_FALSE(frame->createPlatformViewLayer(nullptr, nullptr));

  // The log takes each call in order, including the refused and the ineffective ones.
  EXPECT_EQ(headless->getCalls(), (std::vector<std::string>{
                                      "invalidRect 1 2 3.5 4", "invalidRect 5 5 5 9", "invalidRect 0 0 1 1",
                                      "setMouseCursor 2", "showTooltip 0 0 10 10 tip", "hideTooltip",
                                      "setSize 0 0 50 50", "doDrag 2 3", "createOffscreenContext 10 20 2",
                                      "createPlatformViewLayer"}));
  // Three rectangles were passed, but the empty one and the refused one are not kept here.
  EXPECT_EQ(headless->getInvalidRects(), std::vector<CRect>{CRect(1, 2, 3.5, 4)});
  CRect size;
  EXPECT_TRUE(frame->getSize(size));
  // The refused setSize was logged, yet the size is still the one given at creation.
  EXPECT_EQ(size, CRect(0, 0, 200, 100));

  headless->setMouse(CPoint(7, 8), CButtonState::kLButton);
  CPoint where;
  // Starts with shift set to show that the query adds the mouse buttons to what is there instead
  // of overwriting it.
  CButtonState buttons(CButtonState::kShift);
  EXPECT_TRUE(frame->getCurrentMousePosition(where));
  EXPECT_TRUE(frame->getCurrentMouseButtons(buttons));
  EXPECT_EQ(where, CPoint(7, 8));
  EXPECT_EQ(buttons, CButtonState(CButtonState::kShift | CButtonState::kLButton));
  headless->setNoMouse();
  EXPECT_FALSE(frame->getCurrentMousePosition(where));

  CPoint p(4, 4);
  EXPECT_EQ(headless->getCallback()->platformOnMouseDown(p, CButtonState::kRButton), kMouseEventHandled);
  EXPECT_EQ(callback.downs.size(), 1u);

  // From here on the headless pointer dangles and must not be used.
  frame = nullptr;  // the window goes with the last reference
  EXPECT_TRUE(platform.getFrames().empty());
}

TEST(HeadlessPlatform, FrameCreationCanFail) {
  HeadlessPlatform platform;
  FrameCallback callback;
  platform.setFailFrames(true);
  EXPECT_FALSE(IPlatformFrame::createPlatformFrame(&callback, CRect(), nullptr, PlatformType::kHWND));
}

TEST(HeadlessPlatform, BitmapPixelsAndPremultipliedLock) {
  HeadlessPlatform platform;
  CPoint size(2, 1);
  auto bitmap = IPlatformBitmap::create(&size);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->getSize(), CPoint(2, 1));
  // A bitmap created with a size already has its pixels, so loading is refused whatever the
  // resource is.
  EXPECT_FALSE(bitmap->load(CResourceDescription(1)));  // holds an image already
  auto& memory = dynamic_cast<HeadlessBitmap&>(*bitmap);
  memory.setPixel(0, 0, CColor(200, 100, 50, 128));
  {
    // The scope matters: the lock lasts as long as this object, and its end is what turns the
    // premultiplied bytes back into straight colour for getPixel.
    auto access = bitmap->lockPixels(true);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->getPixelFormat(), IPlatformBitmapPixelAccess::kBGRA);
    EXPECT_EQ(access->getBytesPerRow(), 8u);
    const uint8_t* p = access->getAddress();
    // In blue, green, red, alpha order: 50 * 128 / 255 = 25, 100 * 128 / 255 = 50, 200 * 128 / 255
    // = 100.
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{25, 50, 100, 128}));
    EXPECT_FALSE(bitmap->lockPixels(false));  // locked already
    access->getAddress()[4 + 3] = 255;         // second pixel: opaque black
  }
  EXPECT_EQ(memory.getPixel(1, 0), CColor(0, 0, 0, 255));
  // Premultiplying loses a little precision, as on Windows.
  CColor back = memory.getPixel(0, 0);
  // 100 * 255 / 128 = 199.2, so the original 200 cannot be relied on to come back exactly.
  EXPECT_NEAR(back.red, 200, 1);
  EXPECT_NEAR(back.green, 100, 1);
  EXPECT_EQ(back.alpha, 128);
  {
    auto straight = bitmap->lockPixels(false);
    straight->getAddress()[2] = 7;  // red of the first pixel, in place
  }
  EXPECT_EQ(memory.getPixel(0, 0).red, 7);

  // A width of 0 is enough for creation to fail, even with a valid height.
  CPoint bad(0, 5);
  EXPECT_FALSE(IPlatformBitmap::create(&bad));
}

TEST(HeadlessPlatform, EmptyBitmapLoadsThroughTheResourceLoader) {
  HeadlessPlatform platform;
  platform.setResourceLoader([](const CResourceDescription& desc, HeadlessBitmap& bitmap) {
    // The type is tested first, so that strcmp runs only for a description that holds a name.
    if (desc.type != CResourceDescription::kStringType || std::strcmp(desc.u.name, "knob.png") != 0)
      return false;
    bitmap.setImage(3, 4);
    return true;
  });
  auto missing = IPlatformBitmap::create();
  EXPECT_FALSE(missing->load(CResourceDescription("none.png")));
  // A failed load leaves the bitmap without an image, so there are no pixels to lock.
  EXPECT_FALSE(missing->lockPixels(false));
  auto bitmap = IPlatformBitmap::create();
  EXPECT_TRUE(bitmap->load(CResourceDescription("knob.png")));
  EXPECT_EQ(bitmap->getSize(), CPoint(3, 4));
  // The loader would accept this name again; the refusal comes from the image already loaded.
  EXPECT_FALSE(bitmap->load(CResourceDescription("knob.png")));
}

TEST(HeadlessPlatform, TextEditTalksToItsCallback) {
  struct EditCallback : IPlatformTextEditCallback {
    CColor platformGetBackColor() const override { return kColorWhite; }
    CColor platformGetFontColor() const override { return kColorBlack; }
    CFontDesc* platformGetFont() const override { return nullptr; }
    CHoriTxtAlign platformGetHoriTxtAlign() const override { return kCenterText; }
    // Returns a reference to the member, so the callback object has to outlive any use of it.
    const UTF8String& platformGetText() const override { return text; }
    const UTF8String& platformGetPlaceholderText() const override { return text; }
    CRect platformGetSize() const override { return CRect(1, 1, 50, 20); }
    CRect platformGetVisibleSize() const override { return platformGetSize(); }
    CPoint platformGetTextInset() const override { return {}; }
    void platformLooseFocus(bool returnPressed) override { lostWithReturn = returnPressed; }
    bool platformOnKeyDown(const KeyCode& key) override { return key.virt == 4; }
    void platformTextDidChange() override { ++changes; }
    bool platformIsSecureTextEdit() override { return false; }
    UTF8String text{"start"};
    int changes{0};
    bool lostWithReturn{false};
  } callback;

  HeadlessPlatform platform;
  FrameCallback frameCallback;
  auto frame = IPlatformFrame::createPlatformFrame(&frameCallback, CRect(0, 0, 100, 100), nullptr,
                                                   PlatformType::kHWND);
  auto edit = frame->createPlatformTextEdit(&callback);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->getText(), "start");
  // Setting the text it already has reports false, meaning no change.
  EXPECT_FALSE(edit->setText("start"));
  EXPECT_TRUE(edit->setText("next"));
  auto* headless = dynamic_cast<HeadlessFrame&>(*frame).getLastTextEdit();
  headless->userTypes("typed");
  // The count is 1 and not 2: typing by the user notifies the callback, while the earlier
  // setText("next") did not.
  EXPECT_EQ(callback.changes, 1);
  EXPECT_EQ(edit->getText(), "typed");
  KeyCode ret;
  ret.virt = 4;
  // The result is the callback's own answer, which is true only for virt 4.
  EXPECT_TRUE(headless->userPressesKey(ret));
  headless->userLeaves(true);
  EXPECT_TRUE(callback.lostWithReturn);

  // The answer has to be set before popup, which returns it at once instead of waiting for a
  // choice.
  dynamic_cast<HeadlessFrame&>(*frame).setOptionMenuResult({nullptr, 3});
  auto menu = frame->createPlatformOptionMenu();
  EXPECT_EQ(menu->popup(nullptr).index, 3);
}

TEST(HeadlessPlatform, TimerCreatedByAGonePlatformNoLongerStarts) {
  // Declared outside the inner scope so that the timer outlives the platform that created it.
  SharedPointer<IPlatformTimer> timer;
  struct Callback : IPlatformTimerCallback {
    void fire() override {}
  } callback;
  {
    HeadlessPlatform platform;
    timer = IPlatformTimer::create(&callback);
    EXPECT_TRUE(timer->start(10));
  }
  // Starting must fail cleanly here instead of reaching for the destroyed platform.
  EXPECT_FALSE(timer->start(10));
}

}  // namespace
