// Effect managers: switching insert effects within the DSP's resources, type changes, edit
// states, linked pairs and the windows' lifetimes.
#include <QSignalSpy>

#include "combo_box.h"
#include "settings.h"
#include "support.h"
#include "xhclient/elements.h"

namespace xh::mixer::test {
namespace {


using Emitted = QList<QVariantList>;

// Empties the spy as it copies, so each comparison sees just the signals emitted since the
// previous call. Read the spy's count before calling this, because the count is 0 afterwards.
Emitted taken(QSignalSpy& spy) {
    Emitted out(spy.begin(), spy.end());
    spy.clear();
    return out;
}

// Each test starts without stored "FX" settings, so a window place or preset folder saved by an
// earlier test can't influence it. Warnings left over from before the test are dropped in SetUp,
// and one that is still uncollected in TearDown fails the test.
class EffectManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MySettings().remove(QStringLiteral("FX"));
        takeWarnings();
    }
    void TearDown() override { EXPECT_EQ(takeWarnings(), QStringList()); }

    Model model;
    Messages messages;
};

// The code that answers the resource check is forced, and a refused click must stop right after
// that check: no insert, no remove, one message and the button reported off. Codes 16 and 4096
// appear here for linked pairs too, where they refuse.
TEST_F(EffectManagerTest, RefusedResourcesLeaveTheDeviceAndTurnTheButtonOff) {
    struct Case {
        // Shown by SCOPED_TRACE, so a failure inside the loop names its case.
        const char* name;
        bool linked;
        uint32_t code;
        bool on = false;  // the strip already in place
    };
    const Case cases[] = {
        {"no unit free", false, 256},
        {"other refusal", false, 1},
        {"same kind but off", false, 16},
        {"linked, same kind", true, 16},
        {"linked, other kind", true, 4096},
        // Only a free place will do for a linked pair, even with the strip already on (last:
        // the strip stays).
        {"linked, same kind and on", true, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.memory->change(client::ChPairOnf, 0, c.linked ? 1 : 0);
        EffectManager manager(model.setup, model.memory.get());
        QSignalSpy onOff(&manager, &EffectManager::effectOnOffValueChanged);
        QSignalSpy edit(&manager, &EffectManager::effectEditValueChanged);
        // Cleared after the pair flag is set and the manager is built, so the log holds nothing
        // but the calls made by the click.
        model.memory->log.clear();
        messages.shown.clear();
        if (c.on) model.memory->insertQuietly(0, 0);
        const int32_t patch = model.memory->read(client::ChFxInsPrePatch, 0);
        model.memory->forcedCode = c.code;
        manager.onOffClicked(0, true);
        // Log entries read "check kind/channel", "remove kind/channel", "insert
        // kind/channel/point" and "set element/channel=value". Kind 0 is the channel strip and
        // kind 1 the guitar amp.
        EXPECT_EQ(model.memory->log, QStringList{"check 0/0"});
        EXPECT_EQ(taken(onOff), (Emitted{{0, false}}));
        EXPECT_EQ(edit.count(), 0);
        EXPECT_EQ(messages.shown, QStringList{"W:Not enough FX resources."});
        EXPECT_EQ(model.memory->read(client::ChFxInsPrePatch, 0), patch);
        // Guards the case itself: the comparison above would prove little if the strip meant to be
        // in place had never been inserted.
        EXPECT_EQ(patch != 0, c.on);
        // The type check refuses only 256 and 1.
        messages.shown.clear();
        // Type 2 is an amp, so this asks about kind 1 where the click asked about kind 0. Code 16
        // shows the difference between the two paths: it refused the click above, yet the type
        // check accepts it.
        EXPECT_EQ(manager.checkEffectType(0, 2), c.code == 16 || c.code == 4096);
        EXPECT_EQ(model.memory->log.last(), "check 1/0");
        // The model is shared by the cases, so the forced answer is taken back before the next
        // manager is built.
        model.memory->forcedCode.reset();
    }
}

// Type 0 is the strip; a higher type is an amp whose own type is one less, so Lead, type 3, is
// stored as kind 1 with amp type 2. The check comes before both removes, so that a refusal can be
// found while the old effect is still in place.
TEST_F(EffectManagerTest, ChannelStripToLeadRemovesBothKindsThenInsertsTheAmp) {
    EffectManager manager(model.setup, model.memory.get());
    model.memory->insertQuietly(0, 0);
    ASSERT_NE(model.memory->read(client::ChFxInsPrePatch, 0), 0);
    manager.changeEffectType(0, 3);  // Lead: amp type 2
    EXPECT_EQ(model.memory->log, (QStringList{"check 1/0", "remove 0/0", "remove 1/0", "insert 1/0/0",
                                              "set 88/0=2"}));
    // A patch value of 0 means that kind is not inserted. The amp inserted at point 0 reads back
    // as 1, which keeps it distinct from off.
    EXPECT_EQ(model.memory->read(client::ChFxInsPrePatch, 0), 0);
    EXPECT_EQ(model.memory->read(client::ChGtrFxInsPrePatch, 0), 1);
    EXPECT_EQ(model.setup->channelFxKind(0), 1);
    EXPECT_EQ(model.setup->guitarFxType(0), 2);
    EXPECT_EQ(manager.effectType(0), 3);
    EXPECT_EQ(messages.shown, QStringList());

    // The amp already on: accepted without a second insert, the model written again.
    model.memory->log.clear();
    manager.onOffClicked(0, true);
    EXPECT_EQ(model.memory->log, (QStringList{"check 1/0", "set 88/0=2"}));
    // Moving the insert point re-inserts at the other point; switching off removes the kind.
    model.memory->log.clear();
    // No remove is logged before the new insert: inserting the same kind again at point 1 is the
    // whole move.
    manager.moveInsertPoint(0, 1);
    manager.onOffClicked(0, false);
    EXPECT_EQ(model.memory->log, (QStringList{"insert 1/0/1", "remove 1/0"}));
    EXPECT_FALSE(manager.isEffectOn(0));
}

// A successful click sends no on/off signal, as the button already shows the right state. For a
// linked channel the partner is told instead: a click on channel 2 reports channel 3 with edit
// state 1, meaning the effect is on without a window.
TEST_F(EffectManagerTest, SwitchingOnInsertsAtTheChannelsPointAndTellsTheLinkedPartner) {
    struct Case {
        const char* name;
        int ch;
        int type;
        bool linked;
        char point;
        QStringList log;
        Emitted edit;
    };
    const Case cases[] = {
        {"unlinked strip after the channel", 0, 0, false, 1, {"check 0/0", "insert 0/0/1"}, {}},
        // The amp's model goes to element 88 on device channel 0: Drive is amp type 3.
        {"unlinked drive", 3, 4, false, 0, {"check 1/3", "insert 1/3/0", "set 88/0=3"}, {}},
        {"linked strip", 0, 0, true, 0, {"check 0/0", "insert 0/0/0"}, {{1, 1}}},
        {"linked crunch", 2, 2, true, 1, {"check 1/2", "insert 1/2/1"}, {{3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectManager manager(model.setup, model.memory.get());
        model.memory->change(client::ChPairOnf, uint16_t(c.ch), c.linked ? 1 : 0);
        model.setup->setChannelFxType(c.ch, c.type);
        // One insert point per input channel. Only the clicked channel's entry differs from 0 in
        // some cases, so a manager that read another channel's point would log the wrong last
        // number.
        char points[4] = {0, 0, 0, 0};
        points[c.ch] = c.point;
        model.setup->setFxInsertPoints(points, false);
        // Code 0 is accepted for linked and unlinked channels alike, so all the cases get past the
        // check and reach the insert.
        model.memory->forcedCode = 0;
        model.memory->log.clear();
        QSignalSpy onOff(&manager, &EffectManager::effectOnOffValueChanged);
        QSignalSpy edit(&manager, &EffectManager::effectEditValueChanged);
        manager.onOffClicked(c.ch, true);
        EXPECT_EQ(model.memory->log, c.log);
        EXPECT_EQ(taken(edit), c.edit);
        EXPECT_EQ(onOff.count(), 0);
        EXPECT_EQ(messages.shown, QStringList());
        model.memory->log.clear();
        manager.onOffClicked(c.ch, false);
        // Switching off needs no resource check and names just the clicked channel, even when it
        // is linked.
        EXPECT_EQ(model.memory->log, QStringList{QStringLiteral("remove %1/%2").arg(c.type ? 1 : 0).arg(c.ch)});
        model.memory->forcedCode.reset();
        // Unlinks the channel again, since the next case works on the same memory.
        model.memory->change(client::ChPairOnf, uint16_t(c.ch), 0);
    }
}

// Windows are kept by effect type, not by channel, so a change from type 0 to type 3 has to close
// one window and open another, and move the edit channel from the first entry to the second.
TEST_F(EffectManagerTest, TypeChangeWhileTheWindowShowsTheChannelOpensTheNewTypesWindow) {
    FxFolder fx({QStringLiteral("chstrip"), QStringLiteral("lead")});
    EffectManager manager(model.setup, model.memory.get());
    model.memory->insertQuietly(0, 0);
    manager.setEditState(0, 2);
    QPointer<EffectWindow> strip = manager.window(0);
    ASSERT_FALSE(strip.isNull());
    QSignalSpy edit(&manager, &EffectManager::effectEditValueChanged);
    // On an unlinked channel 4096 is no refusal, so the change goes through.
    model.memory->forcedCode = 4096;
    manager.changeEffectType(0, 3);
    EXPECT_EQ(model.memory->log, (QStringList{"check 1/0", "remove 0/0", "remove 1/0", "insert 1/0/0",
                                              "set 88/0=2"}));
    EXPECT_EQ(manager.window(0), nullptr);
    EXPECT_EQ(manager.editChannelOf(0), -1);
    ASSERT_NE(manager.window(3), nullptr);
    EXPECT_EQ(manager.editChannelOf(3), 0);
    EXPECT_EQ(manager.window(3)->currentEffect()->editor->objectName(), QStringLiteral("lead"));
    EXPECT_EQ(edit.count(), 0);  // the old window went without reporting, the new one opened quietly
    // The manager lets go of the old window at once, but the window itself is deleted through the
    // event loop. The guarded pointer is therefore checked after the pending events have run.
    pass();
    EXPECT_TRUE(strip.isNull());

    // Refused: the Crunch window never opens and the channel is reported without one.
    model.memory->forcedCode = 256;
    manager.changeEffectType(0, 2);
    EXPECT_EQ(manager.window(3), nullptr);
    EXPECT_EQ(manager.window(2), nullptr);
    EXPECT_EQ(taken(edit), (Emitted{{0, 1}}));  // the amp is still inserted
    EXPECT_EQ(messages.shown, QStringList{"W:Not enough FX resources."});
}

// Once linked, the pair is edited through its even channel. A window on the odd channel survives
// linking only if the even channel runs the same effect type; otherwise it closes.
TEST_F(EffectManagerTest, LinkingClosesAWindowThatShowsTheOddChannel) {
    struct Case {
        const char* name;
        int evenType;  // -1: the even channel's insert is off
        bool closes;
    };
    const Case cases[] = {
        {"even channel off", -1, true},
        {"even channel runs the other kind", 3, true},
        {"both run the channel strip", 0, false},
    };
    FxFolder fx({QStringLiteral("chstrip")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectManager manager(model.setup, model.memory.get());
        model.setup->setChannelFxType(0, c.evenType < 0 ? 0 : c.evenType);
        // Both kinds are cleared first because the previous case may have left the even channel's
        // strip or amp patched in.
        model.memory->change(client::ChFxInsPrePatch, 0, 0);
        model.memory->change(client::ChGtrFxInsPrePatch, 0, 0);
        if (c.evenType == 0) model.memory->change(client::ChFxInsPrePatch, 0, 2);
        if (c.evenType > 0) model.memory->change(client::ChGtrFxInsPrePatch, 0, 1);
        model.memory->change(client::ChFxInsPrePatch, 1, 1);
        manager.setEditState(1, 2);
        QPointer<EffectWindow> w = manager.window(0);
        ASSERT_FALSE(w.isNull());
        QSignalSpy edit(&manager, &EffectManager::effectEditValueChanged);
        manager.linkChanged(1, false);  // unlinking: nothing
        EXPECT_EQ(manager.window(0), w.data());
        manager.linkChanged(1, true);
        EXPECT_EQ(manager.window(0) == nullptr, c.closes);
        // The odd channel goes to state 1 and not 0: its window is gone, but its strip is still
        // inserted.
        EXPECT_EQ(taken(edit), c.closes ? (Emitted{{1, 1}}) : Emitted());
        // The case that keeps its window would otherwise still have it open when the manager goes
        // out of scope.
        manager.deleteWindows();
    }
}

// Type 9 has no entry among the windows and is reported as -1. Each call that looks up a window by
// type must handle that value and leave the entries of the known types alone.
TEST_F(EffectManagerTest, AnUnknownAmpTypeOpensNoWindowAndTouchesNoOtherType) {
    FxFolder fx({QStringLiteral("lead")});
    EffectManager manager(model.setup, model.memory.get());
    // A scene file or the device may carry an amp type past Drive.
    model.setup->setChannelFxType(0, 9);
    model.memory->insertQuietly(1, 0);
    // The amp must count as on, or the calls below could return early for an effect that is off
    // and never reach the lookup by type.
    ASSERT_TRUE(manager.isEffectOn(0));
    EXPECT_EQ(manager.effectType(0), -1);
    manager.setEditState(0, 2);
    manager.slotEffectChannelChanged(0);
    manager.retargetOnPair(0);
    manager.linkChanged(0, true);
    manager.setEditState(0, 1);
    EXPECT_EQ(manager.windowFor(0), nullptr);
    EXPECT_FALSE(manager.isEditOpen(0));
    for (int t = 0; t < kEffectTypeCount; ++t) {
        EXPECT_EQ(manager.window(t), nullptr) << t;
        EXPECT_EQ(manager.editChannelOf(t), -1) << t;
    }
    // Looks past the manager's own entries for a window that was created but never recorded.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<EffectWindow*>(top), nullptr);
    // A known type again works as before.
    manager.changeEffectType(0, 3);
    manager.setEditState(0, 2);
    EXPECT_NE(manager.window(3), nullptr);
    EXPECT_EQ(manager.editChannelOf(3), 0);
}

// With nothing inserted there is nothing to check, remove or insert, so the device log stays
// empty. The resource check is left to the later click that switches the effect on.
TEST_F(EffectManagerTest, TypeChangeOfAChannelThatIsOffOnlyStoresTheType) {
    EffectManager manager(model.setup, model.memory.get());
    manager.changeEffectType(1, 2);  // Crunch: amp kind, amp type 1
    EXPECT_EQ(model.memory->log, QStringList());
    EXPECT_EQ(model.setup->channelFxKind(1), 1);
    EXPECT_EQ(model.setup->guitarFxType(1), 1);
    EXPECT_EQ(manager.effectType(1), 2);
}

TEST_F(EffectManagerTest, NoWindowForEitherChannelOfAPairClosesThePairsWindow) {
    FxFolder fx({QStringLiteral("chstrip")});
    EffectManager manager(model.setup, model.memory.get());
    model.memory->change(client::ChPairOnf, 0, 1);
    model.memory->change(client::ChPairOnf, 1, 1);
    model.memory->insertQuietly(0, 0);
    model.memory->insertQuietly(0, 1);
    manager.setEditState(0, 2);
    QPointer<EffectWindow> w = manager.window(0);
    ASSERT_FALSE(w.isNull());
    QSignalSpy edit(&manager, &EffectManager::effectEditValueChanged);
    // The window shows channel 0, yet closing it from channel 1 works because the two are linked.
    // The channel that was asked is reported first, then its partner.
    manager.setEditState(1, 1);  // the odd channel's edit button
    EXPECT_EQ(taken(edit), (Emitted{{1, 1}, {0, 1}}));
    EXPECT_EQ(manager.window(0), nullptr);
    EXPECT_EQ(manager.editChannelOf(0), -1);
    pass();
    EXPECT_TRUE(w.isNull());
}

TEST_F(EffectManagerTest, OpeningAnotherChannelMovesTheWindowOfItsType) {
    FxFolder fx({QStringLiteral("chstrip")});
    EffectManager manager(model.setup, model.memory.get());
    model.memory->change(client::ChFxInsPrePatch, 0, 1);
    model.memory->change(client::ChFxInsPrePatch, 2, 2);
    QSignalSpy edit(&manager, &EffectManager::effectEditValueChanged);
    manager.setEditState(0, 2);
    QPointer<EffectWindow> w = manager.window(0);
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->channel(), 0);
    EXPECT_TRUE(manager.isEditOpen(0));
    // Channel 2 has not been opened yet, but it has the same type as channel 0 and so finds the
    // same window.
    EXPECT_EQ(manager.windowFor(2), w.data());
    manager.setEditState(2, 2);
    // Only the channel that lost the window is reported; the caller that asked for channel 2
    // already knows its state.
    EXPECT_EQ(taken(edit), (Emitted{{0, 1}}));
    EXPECT_EQ(manager.window(0), w.data());
    EXPECT_EQ(w->channel(), 2);
    EXPECT_EQ(manager.editChannelOf(0), 2);
    EXPECT_FALSE(manager.isEditOpen(0));

    // The user picks ANLG 1 in the window's channel selector: 2 gives up, 0 shows.
    ASSERT_EQ(w->channelCombo()->itemData(0).toInt(), 0);
    // Here the change starts in the window, so both sides are reported: the channel left behind
    // with state 1 and the newly shown one with state 2.
    w->selected_chCombo(0);
    EXPECT_EQ(taken(edit), (Emitted{{2, 1}, {0, 2}}));
    EXPECT_EQ(w->channel(), 0);
    EXPECT_EQ(manager.editChannelOf(0), 0);
}

// Linking needs room for a second amp on the odd channel. When the check for it is refused, both
// channels return to type 0 and end up switched off, because an amp on one half of the pair can't
// stay.
TEST_F(EffectManagerTest, LinkingWithoutRoomFallsBackToTheChannelStrip) {
    FxFolder fx({QStringLiteral("lead")});
    EffectManager manager(model.setup, model.memory.get());
    model.setup->setChannelFxType(0, 3);
    model.memory->insertQuietly(1, 0);
    manager.setEditState(0, 2);
    QPointer<EffectWindow> w = manager.window(3);
    ASSERT_FALSE(w.isNull());
    QSignalSpy edit(&manager, &EffectManager::effectEditValueChanged);
    manager.linkChanged(0, true);  // the amp window shows the even channel: it stays
    EXPECT_EQ(manager.window(3), w.data());
    model.memory->change(client::ChPairOnf, 0, 1);
    model.memory->log.clear();
    model.memory->forcedCode = 256;
    manager.linkChangedAfter(0, true);
    // Only the first three calls are fixed: the check for the partner's amp, then the removal of
    // the even channel's amp and the odd channel's strip.
    EXPECT_EQ(model.memory->log.mid(0, 3), (QStringList{"check 1/1", "remove 1/0", "remove 0/1"}));
    EXPECT_EQ(model.setup->channelFxKind(0), 0);
    EXPECT_EQ(model.setup->channelFxKind(1), 0);
    EXPECT_EQ(manager.effectType(0), 0);
    // Both effects are off now, and the amp window is gone.
    EXPECT_EQ(taken(edit), (Emitted{{0, 0}, {1, 0}}));
    EXPECT_EQ(manager.window(3), nullptr);
    EXPECT_EQ(manager.editChannelOf(3), -1);
    pass();
    EXPECT_TRUE(w.isNull());
}

// The window is kept and moved rather than closed, since both channels run the strip. Only a call
// with the even channel does this, so passing both channels of a pair in turn moves it once.
TEST_F(EffectManagerTest, PairRetargetsTheWindowToTheEvenChannel) {
    FxFolder fx({QStringLiteral("chstrip")});
    EffectManager manager(model.setup, model.memory.get());
    model.memory->change(client::ChFxInsPrePatch, 0, 1);
    model.memory->change(client::ChFxInsPrePatch, 1, 2);
    manager.setEditState(1, 2);
    QSignalSpy edit(&manager, &EffectManager::effectEditValueChanged);
    manager.retargetOnPair(1);  // odd: nothing
    EXPECT_EQ(edit.count(), 0);
    manager.retargetOnPair(0);
    EXPECT_EQ(taken(edit), (Emitted{{0, 2}, {1, 1}}));
    EXPECT_EQ(manager.window(0)->channel(), 0);
    EXPECT_EQ(manager.editChannelOf(0), 0);
}

// A close by the user has to reset the channel's edit button, so it is reported. A close asked for
// through closeTypeWindow is silent, as the caller handles the state itself.
TEST_F(EffectManagerTest, OnlyAWindowsOwnCloseReports) {
    FxFolder fx({QStringLiteral("chstrip")});
    EffectManager manager(model.setup, model.memory.get());
    model.memory->change(client::ChFxInsPrePatch, 0, 1);
    QSignalSpy edit(&manager, &EffectManager::effectEditValueChanged);

    manager.setEditState(0, 2);
    QPointer<EffectWindow> own = manager.window(0);
    own->close();
    pass();
    EXPECT_EQ(taken(edit), (Emitted{{0, 1}}));
    EXPECT_EQ(manager.window(0), nullptr);
    EXPECT_EQ(manager.editChannelOf(0), -1);
    EXPECT_TRUE(own.isNull());

    manager.setEditState(0, 2);
    QPointer<EffectWindow> closedByManager = manager.window(0);
    QSignalSpy closed(closedByManager.data(), &EffectWindow::closed);
    manager.closeTypeWindow(0, 0);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(edit.count(), 0);
    EXPECT_EQ(manager.window(0), nullptr);
    pass();
    EXPECT_TRUE(closedByManager.isNull());

    // The window list's close goes through each window's own close path.
    manager.setEditState(0, 2);
    QPointer<EffectWindow> listed = manager.window(0);
    manager.closeWindows();
    // closeWindows doesn't delete anything on the spot. The window is still there until the events
    // run, and its own close then sends the report checked below.
    EXPECT_FALSE(listed.isNull());
    pass();
    EXPECT_TRUE(listed.isNull());
    EXPECT_EQ(taken(edit), (Emitted{{0, 1}}));
}

// Without a report the manager isn't told to forget the window, so its pointer has to turn null by
// itself. The show, hide and close calls then run over that empty entry and must not touch the
// deleted window.
TEST_F(EffectManagerTest, AWindowGoneWithoutReportLeavesNoDanglingPointer) {
    FxFolder fx({});  // no module: the window has no channel row and reports nothing
    EffectManager manager(model.setup, model.memory.get());
    model.memory->change(client::ChFxInsPrePatch, 0, 1);
    manager.setEditState(0, 2);
    QPointer<EffectWindow> w = manager.window(0);
    ASSERT_FALSE(w.isNull());
    w->close();
    pass();
    ASSERT_TRUE(w.isNull());
    EXPECT_EQ(manager.window(0), nullptr);
    manager.showWindows();
    manager.hideWindows();
    manager.closeWindows();
    pass();
    manager.setEditState(0, 2);  // the stale edit channel is shown again in a new window
    ASSERT_NE(manager.window(0), nullptr);
    EXPECT_TRUE(manager.window(0)->isVisible());
    manager.deleteWindows();
    EXPECT_EQ(manager.window(0), nullptr);
}

// The master window uses channel number 6 in its edit states, and its signals carry the same
// number. Asking for state 2 again keeps the window that is already open.
TEST_F(EffectManagerTest, MasterWindowReportsChannelSixWhenItCloses) {
    FxFolder fx({QStringLiteral("hall")});
    MasterEffectManager master(model.setup, model.memory.get());
    QSignalSpy edit(&master, &MasterEffectManager::effectEditValueChanged);
    master.setEditState(6, 2);
    QPointer<EffectWindow> w = master.currentWindow();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->master());
    master.setEditState(6, 2);
    EXPECT_EQ(master.currentWindow(), w.data());
    master.closeWindow();  // posted
    // Nothing may be reported before the posted close has been handled.
    EXPECT_EQ(edit.count(), 0);
    pass();
    EXPECT_EQ(taken(edit), (Emitted{{6, 1}}));
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(master.currentWindow(), nullptr);

    master.setEditState(6, 2);
    w = master.currentWindow();
    w->close();
    pass();
    EXPECT_EQ(taken(edit), (Emitted{{6, 1}}));
    EXPECT_EQ(master.currentWindow(), nullptr);
}

TEST_F(EffectManagerTest, TheModelCreatesBothManagersAndTheirWindowsGoWithIt) {
    FxFolder fx({QStringLiteral("chstrip"), QStringLiteral("hall")});
    // Declared outside the inner scope so that they outlive the model and can show whether its
    // windows went with it.
    QPointer<EffectWindow> channel, master;
    {
        Model other;
        ASSERT_NE(other.setup->effectManager(), nullptr);
        ASSERT_NE(other.setup->masterEffectManager(), nullptr);
        other.memory->change(client::ChFxInsPrePatch, 0, 1);
        other.setup->effectManager()->setEditState(0, 2);
        other.setup->masterEffectManager()->setEditState(6, 2);
        channel = other.setup->effectManager()->window(0);
        master = other.setup->masterEffectManager()->currentWindow();
        ASSERT_FALSE(channel.isNull());
        ASSERT_FALSE(master.isNull());
    }
    // No events are run before this check: destroying the model must delete both windows directly,
    // as a deletion left to the event loop would come after the setup and memory they point to are
    // gone.
    EXPECT_TRUE(channel.isNull());
    EXPECT_TRUE(master.isNull());
}

}  // namespace
}  // namespace xh::mixer::test
