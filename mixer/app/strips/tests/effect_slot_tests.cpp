// The effect slot of an input strip: the type selector's entries by pair state, type choices
// with the effect off and on, the deferred reopen after a type change, and buttons set by the
// slot itself.
#include <QSignalSpy>
#include <QTemporaryDir>

#include "effect_window.h"
#include "fixture.h"
#include "menu_box.h"
#include "quorvel/element_map.h"

using namespace xh::mixer;
using namespace xh::mixer::test;
using namespace xh::quorvel;

namespace {

// Keeps the entries in list order, so one comparison covers their number, wording and order.
QStringList texts(PopupMenuBoxController2* selector) {
    QStringList out;
    for (const auto& item : selector->items()) out << item.text;
    return out;
}

TEST_F(StripTest, LinkingCutsTheTypeSelectorToTheChannelStrip) {
    PopupMenuBoxController2* selector = slot(0)->typeSelector();
    const QStringList all = {"Ch.Strip", "Clean", "Crunch", "Lead", "Drive"};
    EXPECT_EQ(texts(selector), all);
    // The type number doubles as the row number: 3 shows row 3 of the list above, "Lead".
    setup->setChannelFxType(0, 3);
    EXPECT_EQ(selector->displayText(), QStringLiteral("Lead"));

    devicePair(0, true);
    // Type 3 has no row in the cut list, so the selector must fall back to row 0. With a single
    // entry left, opening gives no pop-up.
    EXPECT_EQ(texts(selector), QStringList{"Ch.Strip"});
    EXPECT_EQ(selector->currentIndex(), 0);
    selector->slotOpenPopup();
    EXPECT_EQ(selector->popup(), nullptr);

    devicePair(0, false);
    EXPECT_EQ(texts(selector), all);
    selector->slotOpenPopup();
    EXPECT_NE(selector->popup(), nullptr);
    selector->popup()->close();
    pass();

    // "Clean" is the first entry the cut selector no longer has.
    setup->setChannelFxType(0, 1);
    // Type 1 is the smallest number without a row here, the edge of the cut; type 3 above lay well
    // past it. Both must end on row 0.
    devicePair(0, true);
    EXPECT_EQ(selector->currentIndex(), 0);
    EXPECT_EQ(selector->displayText(), QStringLiteral("Ch.Strip"));
}

// While the effect is off, the manager just keeps the chosen number: no resource check and no
// device write. Both wait until the effect is switched on.
TEST_F(StripTest, DriveWhileOffOnlyRecordsTheType) {
    choose(slot(1)->typeSelector(), 4);
    EXPECT_EQ(manager()->effectType(1), 4);
    EXPECT_EQ(memory.resourceChecks, 0);
    EXPECT_EQ(memory.writes(), std::vector<Write>{});
    EXPECT_FALSE(manager()->isEffectOn(1));

    click(slot(1)->onOffButton());
    EXPECT_GT(memory.resourceChecks, 0);
    EXPECT_TRUE(manager()->isEffectOn(1));
    EXPECT_NE(memory.read(ChGtrFxInsPrePatch, 1), 0);
    // The device's amp numbers start one lower than the slot's types, where 0 is the channel
    // strip: type 4 goes out as 3. The write is on channel 0 although the effect belongs to
    // channel 1.
    EXPECT_EQ(writesOf(GtrFxType), (std::vector<Write>{{GtrFxType, 0, 3}}));
    EXPECT_TRUE(slot(1)->onOffButton()->isChecked());
    EXPECT_TRUE(slot(1)->editButton()->isEnabled());
}

TEST_F(StripTest, TypeTheResourcesRefuseWhileOnIsNotApplied) {
    QStringList shown;
    setEffectMessageHook([&](QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
        shown << text;
        return QMessageBox::Ok;
    });
    // The one amp unit serves input 1.
    setup->setChannelFxType(0, 1);
    // Channel 0 takes the amp with type 1; channel 1 still has type 0, the channel strip, and can
    // run beside it. The empty list below shows that neither start was refused.
    click(slot(0)->onOffButton());
    click(slot(1)->onOffButton());
    ASSERT_TRUE(manager()->isEffectOn(0));
    ASSERT_TRUE(manager()->isEffectOn(1));
    ASSERT_EQ(shown, QStringList{});

    // Type 2 needs the amp too, and it is taken. The refusal must leave channel 1 as it was: type
    // 0 in the manager and the selector, its insert patched and its button lit.
    choose(slot(1)->typeSelector(), 2);
    setEffectMessageHook({});
    EXPECT_EQ(shown, QStringList{"Not enough FX resources."});
    EXPECT_EQ(slot(1)->typeSelector()->displayText(), QStringLiteral("Ch.Strip"));
    EXPECT_EQ(manager()->effectType(1), 0);
    EXPECT_NE(memory.read(ChFxInsPrePatch, 1), 0);
    EXPECT_TRUE(slot(1)->onOffButton()->isChecked());
}

TEST_F(StripTest, AfterATypeChangeOnlyTheEvenChannelReopensItsWindow) {
    for (int ch : {0, 1}) {
        SCOPED_TRACE(ch);
        deviceInsert(0, uint32_t(ch), 0);
        ASSERT_TRUE(slot(ch)->editButton()->isEnabled());
        click(slot(ch)->editButton());
        ASSERT_TRUE(slot(ch)->editButton()->isChecked());
        ASSERT_EQ(manager()->editChannelOf(0), ch);
    }
    // Both channels' effects run as a pair from here.
    memory.deviceChange(ChPairOnf, 0, 1);
    memory.deviceChange(ChPairOnf, 1, 1);
    // The odd channel goes first, while window 1 still belongs to no channel, which
    // editChannelOf() reports as -1. In the other order channel 0 would already hold that window.
    for (int ch : {1, 0}) {
        SCOPED_TRACE(ch);
        ASSERT_TRUE(manager()->isEffectOn(ch));
        // Lit beforehand, so that finding it up for channel 1 afterwards shows that the type
        // change lifted it.
        slot(ch)->editButton()->setChecked(true);
        setup->setChannelFxType(ch, 1);
        // The reopen is deferred: it happens in here, not inside setChannelFxType().
        pass();
        EXPECT_EQ(slot(ch)->editButton()->isChecked(), ch == 0);
        EXPECT_EQ(manager()->editChannelOf(1), ch == 0 ? 0 : -1);
    }
}

TEST_F(StripTest, TypeChangeOfARunningChannelWithoutItsWindowLeavesTheWindowOfAnother) {
    // A model under a main window: its effect windows are made.
    QTemporaryDir fx;
    EffectWindow::setModuleFolder(fx.path());
    QWidget main;
    main.resize(200, 450);
    auto* model = new SetupData(&main, &memory);
    // Both strips under test are even channels, 0 and 2, the kind that can reopen its window after
    // a type change. What holds channel 0 back is that its own window was not open.
    ChUnit* pairs[2] = {new ChUnit(&main, 0, model, QRect(0, 0, 100, 450), {}),
                        new ChUnit(&main, 2, model, QRect(100, 0, 100, 450), {})};
    main.show();
    pass();
    EffectModule* first = pairs[0]->firstStrip()->effectSlot();
    EffectModule* third = pairs[1]->firstStrip()->effectSlot();
    deviceInsert(0, 2, 0);
    click(third->editButton());
    ASSERT_NE(model->effectManager()->window(0), nullptr);
    ASSERT_EQ(model->effectManager()->editChannelOf(0), 2);
    deviceInsert(0, 0, 0);
    ASSERT_TRUE(first->onOffButton()->isChecked());
    ASSERT_FALSE(first->editButton()->isChecked());
    model->setChannelFxType(0, 1);
    pass();
    EXPECT_EQ(first->typeSelector()->displayText(), QStringLiteral("Clean"));
    EXPECT_NE(model->effectManager()->window(0), nullptr);
    EXPECT_EQ(model->effectManager()->editChannelOf(0), 2);
    EXPECT_TRUE(third->editButton()->isChecked());

    // The same type again for the channel its window shows: nothing closes, nothing reopens.
    model->effectManager()->hideWindows();
    // With the window hidden beforehand, a reopen would show as a visible window, and a close as a
    // null pointer or a lifted edit button.
    model->setChannelFxType(2, 0);
    pass();
    ASSERT_NE(model->effectManager()->window(0), nullptr);
    EXPECT_FALSE(model->effectManager()->window(0)->isVisible());
    EXPECT_TRUE(third->editButton()->isChecked());
    model->effectManager()->deleteWindows();
    EffectWindow::setModuleFolder({});
}

TEST_F(StripTest, SwitchingOffLiftsTheEditButtonAtOnce) {
    deviceInsert(0, 3, 0);
    click(slot(3)->editButton());
    ASSERT_TRUE(slot(3)->editButton()->isChecked());
    // Before the device's change comes back: the slot's own doing.
    press(slot(3)->onOffButton(), {2, 2});
    release(slot(3)->onOffButton(), {2, 2});
    EXPECT_FALSE(slot(3)->editButton()->isChecked());
    EXPECT_FALSE(slot(3)->editButton()->isEnabled());
    EXPECT_FALSE(manager()->isEffectOn(3));
    // Runs what the switch-off left pending while the strips still exist; TearDown passes again
    // only after they are deleted.
    pass();
}

TEST_F(StripTest, ButtonsSetByTheSlotNeverReachItsOwnSlots) {
    EffectModule* s = slot(2);
    QSignalSpy onOff(s->onOffButton(), &ToggleButtonController::toggled);
    QSignalSpy edit(s->editButton(), &ToggleButtonController::toggled);
    QSignalSpy chosen(s->typeSelector(), &PopupMenuBoxController2::selected);
    deviceInsert(0, 2, 0);
    EXPECT_TRUE(s->onOffButton()->isChecked());
    emit manager()->effectEditValueChanged(2, 2);
    EXPECT_TRUE(s->editButton()->isChecked());
    emit manager()->effectEditValueChanged(2, 1);
    EXPECT_FALSE(s->editButton()->isChecked());
    setup->setChannelFxType(2, 2);
    s->refresh();
    // A bare signal with no device change behind it. If the slot passed its own button change on,
    // the manager would switch the effect off and the last check would fail.
    emit manager()->effectOnOffValueChanged(2, false);
    EXPECT_FALSE(s->onOffButton()->isChecked());
    EXPECT_FALSE(s->editButton()->isEnabled());
    pass();
    EXPECT_EQ(onOff.count(), 0);
    EXPECT_EQ(edit.count(), 0);
    EXPECT_EQ(chosen.count(), 0);
    // Nothing reached the effect manager either: the device still runs the effect.
    EXPECT_TRUE(manager()->isEffectOn(2));
}

TEST_F(StripTest, AnUnknownAmpTypeLeavesTheTypeSelectorAsItShows) {
    EffectModule* s = slot(2);
    setup->setChannelFxType(2, 3);
    // 1 + 9 is amp number 9 after the same shift by one that sends type 4 as 3. The list ends at
    // row 4, so the selector keeps the row 3 set before.
    setup->setChannelFxType(2, 1 + 9);
    s->refresh();
    EXPECT_EQ(s->typeSelector()->currentIndex(), 3);
    EXPECT_EQ(s->typeSelector()->displayText(), QStringLiteral("Lead"));
}

// Pixels of `colour` inside `area` of `image`.
int countOf(const QImage& image, const QRect& area, QColor colour) {
    int n = 0;
    // QRect's bottom() and right() are the last pixels inside, hence <=: an area from x 0 with
    // width 10 has right() 9.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour) ++n;
    return n;
}

TEST_F(StripTest, SelectorsShowWhiteTextOnBlackAndTheChosenRowOnCyan) {
    const QColor black(Qt::black), white(Qt::white), cyan(16, 155, 190);
    for (PopupMenuBoxController2* selector :
         {strip(0)->insertPointSelector(), slot(0)->typeSelector()}) {
        SCOPED_TRACE(selector->displayText().toStdString());
        const QImage field = selector->grab().toImage();
        EXPECT_EQ(field.pixelColor(0, 0), black);
        EXPECT_GT(countOf(field, field.rect(), white), 0);

        selector->slotOpenPopup();
        MenuBox* box = selector->popup();
        ASSERT_NE(box, nullptr);
        const QImage rows = box->grab().toImage();
        // Row 0 is the chosen one; row 1 is plain.
        const QRect chosen = box->items()[0]->rowRect, plain = box->items()[1]->rowRect;
        EXPECT_EQ(rows.pixelColor(chosen.topLeft()), cyan);
        EXPECT_GT(countOf(rows, chosen, white), 0);
        EXPECT_EQ(rows.pixelColor(plain.topLeft()), black);
        EXPECT_GT(countOf(rows, plain, white), 0);
        box->close();
        pass();
    }
}

}  // namespace
