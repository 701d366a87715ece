/*
 * Runs the output tabs: choosing one sets the output channel in the setup model, and a change made
 * in the model is put back on the tabs silently. Holding a tab opens an outline page over the
 * window, which hides and shows as the mouse leaves and enters the tab and closes on release. A
 * drag begun meanwhile changes the cursor until that same release, so press, drag and release
 * share page_, pressGlobal_ and dragging_.
 */
#include "output_unit.h"

#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QSignalBlocker>

#include "main_window.h"
#include "mixer_area.h"
#include "setup_data.h"

namespace xh::mixer {

// ---- OutputTabGroup

void OutputTabGroup::addButton(ToggleButtonController* button) {
    // A button added twice would have its signals connected twice, and each mouse event would then
    // be reported twice.
    if (!button || buttons().contains(button)) return;
    ButtonGroup::addButton(button);
    connect(button, &ToggleButtonController::entered, this, &OutputTabGroup::slotMouseEntered);
    connect(button, &ToggleButtonController::leaved, this, &OutputTabGroup::slotMouseLeaved);
    connect(button, &ToggleButtonController::mouseDrag, this, &OutputTabGroup::slotMouseDrag);
}

void OutputTabGroup::slotMouseEntered() {
    // The button is found through sender(), so this works only when run by a signal; a direct call
    // finds no button of the group and emits nothing.
    if (const int index = indexOf(sender()); index >= 0) emit mouseEntered(index);
}

void OutputTabGroup::slotMouseLeaved() {
    if (const int index = indexOf(sender()); index >= 0) emit mouseLeaved(index);
}

void OutputTabGroup::slotMouseDrag() {
    if (const int index = indexOf(sender()); index >= 0) emit mouseDrag(index);
}

// ---- TabPage

TabPage::TabPage(QWidget* parent, const QRect& rect, const QPolygon& outline)
    : QWidget(parent), outline_(outline) {
    // close() therefore also deletes the page, so its holder needs a pointer that notices the
    // deletion, such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // Only drawn: the held tab keeps the mouse.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(rect);
}

void TabPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(QColor(140, 0, 0), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(outline_);
}

// ---- OutputUnit

OutputUnit::OutputUnit(QWidget* parent, SetupData* setupData)
    : QWidget(parent), setupData_(setupData) {
    resize(49, 142);
    group_ = new OutputTabGroup(this);
    auto* tab = new ToggleButtonController(this, QPoint(0, 0),
                                           QStringLiteral(":/images/xh_btn_output_tab.png"), true);
    tab->setText(QStringLiteral("MIX 1"));
    tab->setFont(fontEbm8ExpandedOf(this));
    group_->addButton(tab);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    connect(shortcut, &QShortcut::activated, this, &OutputUnit::selectOut1);
    // The first tab is selected before the group's signals are connected, so building the unit
    // does not write an output channel to the setup model.
    group_->setCurrentButton(0);
    connect(group_, &ButtonGroup::buttonChanged, this, &OutputUnit::slotOutputRadioButtonChanged);
    connect(group_, &ButtonGroup::buttonPressed, this, &OutputUnit::slotOutputRadioButtonPressed);
    connect(group_, &ButtonGroup::buttonReleased, this, &OutputUnit::slotOutputRadioButtonReleased);
    connect(group_, &OutputTabGroup::mouseEntered, this,
            &OutputUnit::slotOutputRadioButtonMouseEntered);
    connect(group_, &OutputTabGroup::mouseLeaved, this,
            &OutputUnit::slotOutputRadioButtonMouseLeaved);
    connect(group_, &OutputTabGroup::mouseDrag, this, &OutputUnit::slotOutputRadioButtonMouseDrag);
    if (setupData_)
        connect(setupData_, &SetupData::outputChannelChanged, this,
                &OutputUnit::slotOutputChannelChanged);
}

ToggleButtonController* OutputUnit::tab(int index) const {
    const auto tabs = group_->buttons();
    return index >= 0 && index < tabs.size() ? tabs[index] : nullptr;
}

void OutputUnit::slotOutputRadioButtonChanged(int index) {
    if (setupData_) setupData_->setOutputChannel(index);
}

void OutputUnit::slotOutputRadioButtonPressed(int index) {
    // An open page blocks a second one, and in view types other than 0 no outline is shown.
    if (page_ || !setupData_ || setupData_->viewType() != 0) return;
    const MixerArea::TabOutline outline = MixerArea::tabPageOutline(index);
    if (outline.points.isEmpty()) return;
    page_ = new TabPage(pageOf(this), QRect(QPoint(0, 0), outline.pageSize), outline.points);
    page_->show();
    page_->raise();
    pressGlobal_ = QCursor::pos();
}

void OutputUnit::slotOutputRadioButtonReleased(int) {
    if (page_) page_->close();
    // Cleared by hand because deletion on close is deferred: until the event loop runs, page_
    // would still be set and a quick new press would be refused.
    page_ = nullptr;
    if (!dragging_) return;
    // No other tab exists to drop on: nothing is copied.
    dragging_ = false;
    // Override cursors form a stack, so this must match the one set in the drag slot; dragging_
    // makes sure that each is called once per drag.
    QApplication::restoreOverrideCursor();
}

void OutputUnit::slotOutputRadioButtonMouseEntered(int) {
    // The page is hidden rather than closed when the mouse leaves, so coming back shows the same
    // one again.
    if (page_) page_->show();
}

void OutputUnit::slotOutputRadioButtonMouseLeaved(int) {
    if (page_) page_->hide();
}

void OutputUnit::slotOutputRadioButtonMouseDrag(int) {
    if (dragging_) return;
    // The distance is the sum of both axes, so 6 px across and 5 px down count as 11. Smaller
    // movements remain a plain press.
    if ((QCursor::pos() - pressGlobal_).manhattanLength() < QApplication::startDragDistance())
        return;
    dragging_ = true;
    QApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor));
}

void OutputUnit::selectOut(int index) {
    // Checking the tab takes the same route as a click, through the group to the setup model. An
    // index without a tab, such as 1 while there is only "MIX 1", does nothing.
    if (ToggleButtonController* t = tab(index)) t->setChecked(true);
}

void OutputUnit::slotOutputChannelChanged(int index) {
    ToggleButtonController* t = tab(index);
    if (!t) return;
    // The model already holds this channel; without the blocker the group would report the change
    // and set it there again.
    const QSignalBlocker quiet(group_);
    group_->setCurrentButton(index);
}

}  // namespace xh::mixer
