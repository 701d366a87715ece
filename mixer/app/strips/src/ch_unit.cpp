/*
 * Joins two neighbouring input strips and keeps the link button, the second strip and the effect
 * manager in step with the device's pair state. A click goes through slotLinkBtnClicked, which
 * writes ChPairOnf; a change on the device comes back through slotChPair. The button itself holds
 * the pair state that painting reads, and code sets it with signals blocked so that this is not
 * taken for a click.
 */
#include "ch_unit.h"

#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSignalBlocker>

#include "abstract_controller.h"
#include "buttons.h"
#include "ch_strip.h"
#include "effect_manager.h"
#include "effect_module.h"
#include "quorvel/element_map.h"
#include "setup_data.h"
#include "strip_layout.h"

namespace xh::mixer {

ChUnit::ChUnit(QWidget* parent, int firstStripIndex, SetupData* setupData, const QRect& geometry,
               const QString& backgroundPath)
    : QWidget(parent), setupData_(setupData), kind_(SetupData::inputIndex(firstStripIndex)),
      firstIndex_(firstStripIndex) {
    setBackgroundPicture(this, backgroundPath);
    setGeometry(geometry);
    gap_.load(QStringLiteral(":/images/xh_ln4_back_gap.png"));
    const int bottom = geometry.height() - 1;
    first_ = new ChStrip(this, firstStripIndex, setupData);
    first_->setGeometry(corners(0, 0, 50, bottom));
    second_ = new ChStrip(this, firstStripIndex + 1, setupData);
    second_->setGeometry(corners(51, 0, 99, bottom));
    // Made after the strips so that it stacks above them: its left edge at 38 lies inside the
    // first strip, which ends at 50.
    link_ = new ToggleButtonController(this, QPoint(38, 0), QStringLiteral(":/images/xh_btn_link.png"),
                                       false);
    link_->setToolTip(QStringLiteral("Link Channels"));
    connect(link_, &ToggleButtonController::toggled, this, &ChUnit::slotLinkBtnClicked);
    // A unit of no input watches no channel: its channel would be another unit's.
    if (kind_ != -1 && setupData)
        pair_ = new NotificationController(this, setupData->memoryApi(), this, quorvel::ChPairOnf,
                                           uint16_t(first_->channel()), SLOT(slotChPair(UINT32)));
    if (setupData)
        connect(setupData, &SetupData::digitalLayoutChanged, this, &ChUnit::slotDigitalLayoutChanged);
}

void ChUnit::slotLinkBtnClicked(bool toggle) {
    client::IXHQuorvel* memory = setupData_ ? setupData_->memoryApi() : nullptr;
    if (kind_ == -1 || !AbstractController::deviceWritable(memory)) {
        // Nothing can change now: the button shows the pair state it had.
        const QSignalBlocker quiet(link_);
        // The button has already switched when this slot runs, so !toggle is its former state.
        // Without the blocker, setting it back would enter this slot again.
        link_->setChecked(!toggle);
        return;
    }
    EffectManager* manager = setupData_->effectManager();
    // The manager is called before the device write and again after it, so these steps must keep
    // their order.
    manager->linkChanged(kind_, toggle);
    second_->setPaired(toggle);
    update();
    memory->SetValue(quorvel::ChPairOnf, uint16_t(first_->channel()), toggle ? 1 : 0, 0, 0, true);
    manager->linkChangedAfter(kind_, toggle);
}

void ChUnit::slotChPair(UINT32 val) {
    if (kind_ == -1) return;
    const bool paired = val != 0;
    {
        const QSignalBlocker quiet(link_);
        link_->setChecked(paired);
    }
    // A linked pair offers a single effect type, so the first strip's list is refilled; the second
    // strip hides its slot in setPaired.
    first_->effectSlot()->fillTypeSelector(paired);
    second_->setPaired(paired);
    if (setupData_) setupData_->effectManager()->retargetOnPair(kind_);
    update();
}

void ChUnit::slotDigitalLayoutChanged() {
    // The kind can become -1 here, which hides the button and makes paintEvent fill the unit with
    // plain grey.
    kind_ = SetupData::inputIndex(firstIndex_);
    link_->setVisible(kind_ != -1);
}

void ChUnit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (kind_ == -1) {
        painter.fillRect(rect(), QColor(38, 38, 38));
        return;
    }
    if (!link_->isChecked() && !gap_.isNull()) painter.drawImage(QPoint(49, 13), gap_);
}

}  // namespace xh::mixer
