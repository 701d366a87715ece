/*
 * Adds the input controls to the shared strip section and keeps insert point, effect type and
 * reverb-send mask in step with the device and the setup model. Device changes arrive through
 * notification controllers, which call the slots by name; the four insert patches meet in
 * insertPatchChanged. A choice in the selector takes the other way, through
 * slotEffectInsertPointChanged to the setup model and, with the effect on, to the effect manager.
 * Handlers that act on a channel first turn away kind -1, a strip without an input.
 */
#include "ch_strip.h"

#include "abstract_controller.h"
#include "buttons.h"
#include "effect_manager.h"
#include "effect_module.h"
#include "meter_controller.h"
#include "p48v_module.h"
#include "popup_menu_box.h"
#include "quorvel/element_map.h"
#include "send_module.h"
#include "setup_data.h"

namespace xh::mixer {

namespace {

using namespace quorvel;

// These values double as the selector's item positions, so INS.FX must stay the first item and
// MON.FX the second.
constexpr int kInsertBefore = 0;
constexpr int kInsertAfter = 1;

}  // namespace

// Shared by the strips: sourceIcon returns pointers into this array, and loading again replaces
// the pictures in place.
QImage ChStrip::icons_[2];

ChStrip::ChStrip(QWidget* parent, int stripIndex, SetupData* setupData)
    : ChStripBase(parent, stripIndex, setupData) {
    // Loaded again by every strip, as the strips are made with the resources in place.
    icons_[0].load(QStringLiteral(":/images/xh_icon_analog.png"));
    icons_[1].load(QStringLiteral(":/images/xh_icon_line.png"));

    client::IXHQuorvel* m = memory();
    const bool input = isInput();
    const auto ch = uint16_t(channel());
    // A strip of no input binds nothing: its channel would be another strip's.
    if (input) {
        // PatchFxSend is watched on channel 0 whatever the strip, so one change concerns all input
        // strips. The four insert patches are watched on the strip's own channel.
        new NotificationController(this, m, this, PatchFxSend, 0, SLOT(slotUpdateReverbSend()));
        new NotificationController(this, m, this, ChFxInsPrePatch, ch,
                                   SLOT(slotChFxInsPrePatchChanged(UINT32)));
        new NotificationController(this, m, this, ChFxInsPostPatch, ch,
                                   SLOT(slotChFxInsPostPatchChanged(UINT32)));
        new NotificationController(this, m, this, ChGtrFxInsPrePatch, ch,
                                   SLOT(slotChGtrFxInsPrePatchChanged(UINT32)));
        new NotificationController(this, m, this, ChGtrFxInsPostPatch, ch,
                                   SLOT(slotChGtrFxInsPostPatchChanged(UINT32)));
    }
    // Has to follow the loading above: without a loaded picture there is no label and source_
    // stays null.
    if (const QImage* icon = sourceIcon(kind()))
        source_ = new LabelController(this, QPoint(24, 18), icon, false);
    if (input && SetupData::hasHpfButton(kind())) {
        hpf_ = new ToggleButtonController(this, QPoint(25, 42),
                                          QStringLiteral(":/images/xh_btn_hpf.png"), false);
        hpf_->setToolTip(QStringLiteral("HPF"));
        hpf_->bind(ChHpfOnf, ch, m);
    }
    // Made for every strip, unlike the HPF button, but bound to the device only for an input.
    phase_ = new ToggleButtonController(this, QPoint(25, 64),
                                        QStringLiteral(":/images/xh_btn_phase.png"), false);
    phase_->setToolTip(QStringLiteral("Phase"));
    if (input) phase_->bind(ChPhaseOnf, ch, m);

    insertPoint_ = new PopupMenuBoxController2(this, corners(3, 88, 45, 98), 15, 1);
    styleSelector(insertPoint_);
    insertPoint_->setFont(stripFont());
    insertPoint_->addItem(QStringLiteral("INS.FX"));
    insertPoint_->addItem(QStringLiteral("MON.FX"));
    insertPoint_->show();
    insertPoint_->setCurrentIndex(kInsertBefore, false);

    meter_ = new MeterController(this, QPoint(10, 20),
                                 QStringLiteral(":/images/xh_ln4_meter_led_on.png"), QString(), 0);
    // The meter is addressed by kind, not by the device channel that the other bindings use.
    if (input && setupData) meter_->bindMeter(uint16_t(kind()), setupData->modelService());

    effect_ = new EffectModule(this, corners(2, 103, 46, 144), kind(), setupData,
                               QStringLiteral(":/images/xh_ln4_back_effect.png"), QPoint(1, 2));

    // phantomPowerChannel both decides whether the strip has a +48V module and fills in the number
    // the module is built with. Otherwise p48v_ stays null.
    int phantom = 0;
    if (input && SetupData::phantomPowerChannel(kind(), &phantom)) {
        p48v_ = new P48VModule(this, phantom, setupData);
        p48v_->move(8, 333);
    }

    // Connected after the first index is set, so building the strip does not count as a user's
    // choice.
    connect(insertPoint_, &PopupMenuBoxController2::selected, this,
            &ChStrip::slotEffectInsertPointChanged);
    if (setupData) {
        connect(setupData, &SetupData::fxInsPointChanged, this,
                &ChStrip::slotUpdateEffectInsertPoint);
        connect(setupData, &SetupData::outputChannelChanged, this,
                &ChStrip::slotOutputChannelChanged);
    }
}

// Source 0 gives the analog picture and 1 the line picture. Until a first strip has loaded them
// the images are null, and so is the result.
const QImage* ChStrip::sourceIcon(int kind) {
    const int source = SetupData::stripKind(kind);
    if (source < 0 || source > 1 || icons_[source].isNull()) return nullptr;
    return &icons_[source];
}

// The mask depends on the selected output as well as on the device, so it is worked out again
// here. It reads outputChannel() from the model, not index, so the model must hold the new output
// before it signals.
void ChStrip::slotOutputChannelChanged(int index) {
    if (!SetupData::isOutputChannel(index) || kind() == -1) return;
    bindMix(index);
    slotUpdateReverbSend();
}

void ChStrip::slotUpdateReverbSend() {
    client::IXHQuorvel* m = memory();
    if (!m || !sendModule()) return;
    int32_t source = 0;
    if (m->GetValue(PatchFxSend, 0, &source, 0) != S_OK) return;
    // If the effect send is fed from mix 2 and output 2 is selected, the send is masked; with
    // output 1 it is not. A failed read above leaves the mask as it was.
    sendModule()->mask(source == setupData()->outputChannel());
}

// A cleared patch (0) only refreshes the on/off state, so the insert point survives when an effect
// is switched off. A set patch also fixes point and type: val 1 from ChFxInsPostPatch stores point
// 1, shows MON.FX and sets type 0.
void ChStrip::insertPatchChanged(UINT32 val, int point, bool amp) {
    if (kind() == -1 || !setupData()) return;
    effect_->refreshOnOff();
    if (val == 0) return;
    setupData()->setFxInsertPoint(kind(), point);
    insertPoint_->setCurrentIndex(point, false);
    if (!amp) {
        setupData()->setChannelFxType(kind(), 0);
        return;
    }
    int32_t model = 0;
    // The amp model is read from channel 0, not from the strip's channel. If the read fails, the
    // stored type stays.
    if (client::IXHQuorvel* m = memory(); m && m->GetValue(GtrFxType, 0, &model, 0) == S_OK)
        setupData()->slotChGtrFxTypeChanged(uint32_t(model));
}

void ChStrip::slotChFxInsPrePatchChanged(UINT32 val) { insertPatchChanged(val, kInsertBefore, false); }

void ChStrip::slotChFxInsPostPatchChanged(UINT32 val) { insertPatchChanged(val, kInsertAfter, false); }

void ChStrip::slotChGtrFxInsPrePatchChanged(UINT32 val) { insertPatchChanged(val, kInsertBefore, true); }

void ChStrip::slotChGtrFxInsPostPatchChanged(UINT32 val) { insertPatchChanged(val, kInsertAfter, true); }

void ChStrip::slotEffectInsertPointChanged(int insPoint) {
    if (kind() == -1 || !setupData()) return;
    const int point = insPoint != 0 ? kInsertAfter : kInsertBefore;
    setupData()->setFxInsertPoint(kind(), point);
    EffectManager* manager = setupData()->effectManager();
    // With the effect on, the manager carries out the move and the partner strip is not touched
    // here.
    if (manager && manager->isEffectOn(kind())) {
        manager->moveInsertPoint(kind(), insPoint);
        return;
    }
    // The partner differs in the lowest bit of the kind: 3 gives 2, and 2 gives 3.
    if (setupData()->isPairLinked(kind()))
        setupData()->setFxInsertPoint((kind() & 1) ? kind() - 1 : kind() + 1, point);
}

// Despite its name, ch is compared with the strip's kind, not with its device channel.
void ChStrip::slotUpdateEffectInsertPoint(int ch, int val) {
    if (ch != kind() || kind() == -1) return;
    insertPoint_->setCurrentIndex(val, false);
}

void ChStrip::setPaired(bool paired) {
    if (kind() == -1 || !setupData()) return;
    // Unlinking only brings the effect slot back; the insert point and type copied earlier stay.
    if (!paired) {
        effect_->show();
        return;
    }
    effect_->hide();
    SetupData* s = setupData();
    // Clearing the lowest bit finds the pair's first strip: kind 3 reads from kind 2.
    const int even = kind() & ~1;
    s->setFxInsertPoint(kind(), s->fxInsertPoint(even));
    // An amp type the mixer does not know is not copied: the strip keeps its own.
    const int type = devparam::ChannelEffectType(s->channelFxKind(even), s->guitarFxType(even));
    if (type >= 0) s->setChannelFxType(kind(), type);
}

}  // namespace xh::mixer
