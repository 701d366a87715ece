// A tooltip window that records what the tooltip asks of it, for headless editors and
// tests. Install(): every tooltip made afterwards gets one, kept in Windows() until the
// tooltip destroys it (then marked destroyed, never freed before Reset).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/ztooltip.h"

class ZHeadlessTooltipWindow : public ZTooltipWindow {
public:
    struct Record {
        void* parent = nullptr;
        std::vector<std::string> log;  // "add <text>", "rect l t r b", "text <text>", "pop"
        ZRect toolRect;
        std::string text;
        bool destroyed = false;
    };

    // Installs the recording factory; a failing one makes every AddTool fail.
    static void Install(bool inFailAddTool = false);
    // Removes the factory and forgets the records.
    static void Reset();
    static std::vector<std::shared_ptr<Record>>& Windows();

    explicit ZHeadlessTooltipWindow(std::shared_ptr<Record> inRecord) : mRecord(std::move(inRecord)) {}
    ~ZHeadlessTooltipWindow() override { mRecord->destroyed = true; }

    bool AddTool(const char* inText) override;
    void SetToolRect(const ZRect& inRect) override;
    void SetText(const char* inText) override;
    void Pop() override { mRecord->log.push_back("pop"); }

private:
    std::shared_ptr<Record> mRecord;
};
