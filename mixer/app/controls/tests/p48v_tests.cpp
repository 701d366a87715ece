// The +48 V indicator follows the phantom-power element of its channel.
#include <memory>

#include "abstract_controller.h"
#include "p48v_module.h"
#include "setup_data.h"
#include "support.h"
#include "xhclient/elements.h"

using namespace xh::mixer;
using namespace xh::mixer::test;

namespace {

// Drives the indicator by two routes: SetValue on the memory API, whose effect is checked only
// after pass(), and slotParamChanged, whose effect is checked straight after the call. At each
// stage isLit() and the LED widget's hidden state must agree.
TEST(P48V, LightsWhileThePhantomPowerIsOn) {
    SetupData setup;
    ASSERT_NE(setup.memoryApi(), nullptr);
    auto window = std::make_unique<QWidget>();
    auto* module = new P48VModule(window.get(), 1, &setup);
    window->show();
    pass();
    EXPECT_EQ(module->size(), QSize(15, 21));
    EXPECT_EQ(module->led()->geometry(), QRect(3, 10, 9, 9)) << "the program's LED picture";
    EXPECT_FALSE(module->isLit());
    EXPECT_TRUE(module->led()->isHidden());

    // A device change on channel 1 lights it; channel 0 is not this strip's.
    setup.memoryApi()->SetValue(xh::client::HaP48VOnf, 0, 1, 0, 0, false);
    pass();
    EXPECT_FALSE(module->isLit());
    setup.memoryApi()->SetValue(xh::client::HaP48VOnf, 1, 1, 0, 0, false);
    pass();
    EXPECT_TRUE(module->isLit());
    EXPECT_FALSE(module->led()->isHidden());
    setup.memoryApi()->SetValue(xh::client::HaP48VOnf, 1, 0, 0, 0, false);
    pass();
    EXPECT_FALSE(module->isLit());
    EXPECT_TRUE(module->led()->isHidden());

    // Any of 1 and 127 counts as on, so going from one to the other below is no change.
    module->slotParamChanged(127);
    EXPECT_TRUE(module->isLit());
    EXPECT_FALSE(module->led()->isHidden());

    // Repeats change nothing and paint nothing.
    PaintCounter counter;
    // The LED is a widget with paint events of its own, so both it and the module are watched.
    module->installEventFilter(&counter);
    module->led()->installEventFilter(&counter);
    QCoreApplication::processEvents();
    // Read after processEvents(), so that paints still pending from the lighting above are not
    // counted.
    int before = counter.paints;
    module->slotParamChanged(1);
    module->slotParamChanged(127);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, before);
    module->slotParamChanged(0);
    QCoreApplication::processEvents();
    before = counter.paints;
    module->slotParamChanged(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, before);
    module->slotParamChanged(1);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, before) << "a change paints";
    // Deleting the window deletes the module too, so warnings raised on destruction are checked as
    // well.
    window.reset();
    EXPECT_EQ(takeWarnings().join('\n').toStdString(), "");
}

}  // namespace
