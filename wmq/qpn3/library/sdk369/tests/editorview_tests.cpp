// The plain plug-in view's default answers and the editor view's controller notifications.
#include <gtest/gtest.h>

#include "editor_fixtures.h"
#include "qpn/editorview.h"
#include "qpn3host/hostobjects.h"

using namespace editortest;

namespace {

// Calls go through the IPlugView pointer, as a host would make them, so the interface's virtual
// slots are what is tested.
TEST(PluginView, DefaultAnswersOfEverySlot) {
    IPtr<CPluginView> view = owned(new CPluginView);
    IPlugView* v = view;
    EXPECT_EQ(v->isPlatformTypeSupported("HWND"), kNotImplemented);
    EXPECT_EQ(v->onWheel(1.f), kResultFalse);
    EXPECT_EQ(v->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(v->onKeyUp(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(v->onFocus(1), kResultFalse);
    EXPECT_EQ(v->canResize(), kResultFalse);
    ViewRect r{1, 2, 3, 4};
    EXPECT_EQ(v->checkSizeConstraint(&r), kResultFalse);

    // The rectangle: zero by default, taken over by onSize, a null one is ignored.
    EXPECT_EQ(v->getSize(nullptr), kInvalidArgument);
    // Filled with nines so that a getSize that writes nothing would be noticed.
    ViewRect out{9, 9, 9, 9};
    ASSERT_EQ(v->getSize(&out), kResultOk);
    EXPECT_EQ(out.left + out.top + out.right + out.bottom, 0);
    ViewRect size{10, 20, 110, 70};
    EXPECT_EQ(v->onSize(&size), kResultOk);
    // A null rectangle still answers kResultOk, and the getSize after it shows that the earlier
    // size was kept.
    EXPECT_EQ(v->onSize(nullptr), kResultOk);
    ASSERT_EQ(v->getSize(&out), kResultOk);
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.top, 20);
    // Width is right minus left, 110 - 10, and height is bottom minus top, 70 - 20.
    EXPECT_EQ(out.getWidth(), 100);
    EXPECT_EQ(out.getHeight(), 50);

    // A size given at construction.
    IPtr<CPluginView> sized = owned(new CPluginView(&size));
    EXPECT_EQ(sized->getRect().right, 110);
}

TEST(PluginView, ParentAndPlugFrameAreKeptWithoutReferences) {
    IPtr<CPluginView> view = owned(new CPluginView);
    auto* plugFrame = new qpn3host::RecordingPlugFrame;
    EXPECT_EQ(view->setFrame(plugFrame), kResultOk);
    EXPECT_EQ(view->getPlugFrame(), plugFrame);
    // The count stays at 1, so the view only borrows the frame.
    EXPECT_EQ(plugFrame->refCount(), 1);

    // Any address serves as a window handle here, since it is only stored and compared.
    int window = 0;
    EXPECT_EQ(view->attached(&window, "HWND"), kResultOk);
    EXPECT_EQ(view->getSystemWindow(), &window);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->getSystemWindow(), nullptr);
    // The view is destroyed after this, at the end of the scope, so its destructor must not use
    // the frame pointer it still holds.
    plugFrame->release();
}

TEST(PluginView, InterfacesAndClassNames) {
    IPtr<CPluginView> view = owned(new CPluginView);
    void* obj = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugView::iid.toTUID(), &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IPlugView*>(view.get()));
    EXPECT_EQ(view->getRefCount(), 2);
    // Gives back the reference that the successful queryInterface added.
    view->release();
    // FCast leads from the interface pointer back to the same object of the class.
    EXPECT_EQ(FCast<CPluginView>(static_cast<IPlugView*>(view.get())), view.get());
    EXPECT_EQ(view->queryInterface(IPlugFrame::iid.toTUID(), &obj), kNoInterface);
    EXPECT_STREQ(view->isA(), "CPluginView");
    EXPECT_TRUE(view->isTypeOf("FObject", true));
    EXPECT_FALSE(view->isTypeOf("FObject", false));
}

// The view holds its controller from construction to destruction, so the controller's count goes
// from 1 to 2 and back, and the controller can still be told of editorDestroyed.
TEST(EditorView, ControllerIsCountedAndToldOfTheViewsLife) {
    auto* controller = new RecordingController;
    auto* view = new EditorView(controller);
    EXPECT_EQ(controller->getRefCount(), 2);
    // EditorView reports its base's class name rather than one of its own.
    EXPECT_STREQ(view->isA(), "CPluginView");

    int window = 0;
    view->attached(&window, "HWND");
    view->removed();
    view->release();
    const std::vector<std::string> expected{"editorAttached", "editorRemoved", "editorDestroyed"};
    EXPECT_EQ(controller->calls, expected);
    // The view is already gone, so only the addresses are compared.
    for (IPlugView* v : controller->views) EXPECT_EQ(v, static_cast<IPlugView*>(view));
    EXPECT_EQ(controller->getRefCount(), 1);
    controller->release();

    // Without a controller the same life passes quietly.
    auto* alone = new EditorView(nullptr);
    EXPECT_EQ(alone->attached(&window, "HWND"), kResultOk);
    EXPECT_EQ(alone->removed(), kResultOk);
    alone->release();
}

}  // namespace
