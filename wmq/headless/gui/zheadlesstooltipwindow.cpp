/*
 * Keeps a record of the calls made on every window that the tooltip factory creates. Install hands
 * MakeWindow to ZTooltip, and MakeWindow shares one record between the Windows() list and the new
 * window, so the record can still be read after the window is gone. Reset removes the factory
 * again.
 */
#include "gui/zheadlesstooltipwindow.h"

namespace {

bool sFailAddTool = false;

ZTooltipWindow* MakeWindow(void* inParent) {
    auto record = std::make_shared<ZHeadlessTooltipWindow::Record>();
    record->parent = inParent;
    ZHeadlessTooltipWindow::Windows().push_back(record);
    return new ZHeadlessTooltipWindow(record);
}

}  // namespace

std::vector<std::shared_ptr<ZHeadlessTooltipWindow::Record>>& ZHeadlessTooltipWindow::Windows() {
    static std::vector<std::shared_ptr<Record>> windows;
    return windows;
}

void ZHeadlessTooltipWindow::Install(bool inFailAddTool) {
    sFailAddTool = inFailAddTool;
    Windows().clear();
    ZTooltip::SetWindowFactory(MakeWindow);
}

void ZHeadlessTooltipWindow::Reset() {
    ZTooltip::SetWindowFactory(nullptr);
    sFailAddTool = false;
    Windows().clear();
}

bool ZHeadlessTooltipWindow::AddTool(const char* inText) {
    // Logged before the failure check, so a refused tool still leaves its "add" line while the
    // record's text stays as it was.
    mRecord->log.push_back(std::string("add ") + (inText ? inText : ""));
    if (sFailAddTool) return false;
    mRecord->text = inText ? inText : "";
    return true;
}

void ZHeadlessTooltipWindow::SetToolRect(const ZRect& inRect) {
    mRecord->toolRect = inRect;
    mRecord->log.push_back("rect " + std::to_string(inRect.left) + " " + std::to_string(inRect.top) + " " +
                           std::to_string(inRect.right) + " " + std::to_string(inRect.bottom));
}

void ZHeadlessTooltipWindow::SetText(const char* inText) {
    mRecord->text = inText ? inText : "";
    mRecord->log.push_back("text " + mRecord->text);
}
