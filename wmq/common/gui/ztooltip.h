// The editor's tooltip: one native tooltip window with one tool that covers the hovered
// pane and shows its name. The editor makes it the first time a pane gets a name and shows
// or hides it as the mouse enters and leaves named panes. When and how long the tip appears
// is the native control's business.
//
// The native side is a ZTooltipWindow made by the installed factory (the Windows back end
// installs a common-controls tooltip; tests install a recording one). Without a factory, or
// when the window cannot add its tool, the tooltip has no window and only keeps track of its
// pane. UI thread only.
#pragma once

#include "gui/zguitypes.h"

class ZGuiEditor;
class ZPane;

class ZTooltipWindow {
public:
    // Destroys the native window.
    virtual ~ZTooltipWindow() {}
    // Adds the one tool (id 0, empty rect) with the text; false when that fails.
    virtual bool AddTool(const char* inText) = 0;
    // The tool's rect, in the parent window's (editor) coordinates.
    virtual void SetToolRect(const ZRect& inRect) = 0;
    // UTF-8.
    virtual void SetText(const char* inText) = 0;
    // Hides the tip now.
    virtual void Pop() = 0;
};

// Makes the native window over the editor's window (null when the editor has none); null
// when it cannot.
using ZTooltipWindowFactory = ZTooltipWindow* (*)(void* inParentWindow);

class ZTooltip {
public:
    // Shown until a pane's name replaces it.
    static constexpr const char* kInitialText = "This is a tooltip";

    // Installs the factory for tooltips made from now on; returns the previous one.
    static ZTooltipWindowFactory SetWindowFactory(ZTooltipWindowFactory inFactory);

    explicit ZTooltip(ZGuiEditor* inGuiEditor);
    ZTooltip(const ZTooltip&) = delete;
    ZTooltip& operator=(const ZTooltip&) = delete;
    virtual ~ZTooltip();

    // Moves the tool over the pane (editor coordinates) and shows its name.
    virtual void Show(ZPane* inPane);
    virtual void Hide();

    ZPane* GetCurrentPane() const { return mCurrentPane; }
    ZTooltipWindow* GetWindow() const { return mWindow; }

private:
    void* mParentWindow = nullptr;
    ZTooltipWindow* mWindow = nullptr;
    ZPane* mCurrentPane = nullptr;
};
