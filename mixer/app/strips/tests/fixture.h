// The strips' test fixture: the setup model on the real device memory object behind the
// logging proxy, and the two input units built on it in a shown window.
#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "buttons.h"
#include "ch_strip.h"
#include "ch_unit.h"
#include "effect_manager.h"
#include "effect_module.h"
#include "popup_menu_box.h"
#include "setup_data.h"
#include "support.h"
#include "timing.h"

namespace xh::mixer::test {

class StripTest : public ::testing::Test {
protected:
    void SetUp() override {
        setTimeScalePercent(5);
        setup = std::make_unique<SetupData>(nullptr, &memory);
        window = std::make_unique<QWidget>();
        window->resize(200, 450);
        units[0] = new ChUnit(window.get(), 0, setup.get(), QRect(0, 0, 100, 450), {});
        units[1] = new ChUnit(window.get(), 2, setup.get(), QRect(100, 0, 100, 450), {});
        window->show();
        pass();
        memory.clear();
    }
    void TearDown() override {
        window.reset();
        setup.reset();
        pass();
        EXPECT_EQ(warnings(), "");
    }

    ChStrip* strip(int kind) {
        return kind % 2 == 0 ? units[kind / 2]->firstStrip() : units[kind / 2]->secondStrip();
    }
    EffectModule* slot(int kind) { return strip(kind)->effectSlot(); }
    EffectManager* manager() { return setup->effectManager(); }
    // A click as the user makes it: latching buttons change on the release.
    static void click(QWidget* w) {
        press(w, {2, 2});
        release(w, {2, 2});
        pass();
    }
    // A choice in a pop-up selector, as its menu reports it.
    static void choose(PopupMenuBoxController2* selector, int index) {
        selector->slotItemSelected(index);
        pass();
    }
    std::vector<Write> writesOf(uint16_t element) {
        std::vector<Write> out;
        for (const Write& w : memory.writes())
            if (w.element == element) out.push_back(w);
        return out;
    }
    // The device's own change of a pair flag or an insert effect.
    void devicePair(int channel, bool on) {
        memory.deviceChange(0, uint16_t(channel), on ? 1 : 0);
        pass();
    }
    void deviceInsert(uint32_t kind, uint32_t channel, uint8_t point) {
        memory.real()->InsertEffect(kind, channel, point);
        pass();
    }

    RecordingMemory memory;
    std::unique_ptr<SetupData> setup;
    std::unique_ptr<QWidget> window;
    ChUnit* units[2] = {};
};

}  // namespace xh::mixer::test
