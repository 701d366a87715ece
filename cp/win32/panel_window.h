// The control panel's Win32 dialogs: the main dialog (template 102) with its tab control and
// the modeless pages (103, 105, 129, 130, 140). The dialog procedures route messages to the
// portable controller and mirror its page models into the controls. GUI thread only.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "panel/controller.h"

namespace xhcp::win32 {

enum class PageKind { Device, Plyx, About, Error, Advanced };

class PanelWindow {
public:
    // `resources`: the module with the dialog templates, accelerators, icon and strings.
    PanelWindow(HINSTANCE resources, panel::Czua_cp_mfc3Dlg::Options options);
    ~PanelWindow();
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // Creates the main dialog (its WM_INITDIALOG starts the controller). Null on failure.
    HWND Create();
    // Runs the dialog's message loop until OK or Cancel closes it.
    void RunModal();
    // Offers a message to the accelerator table, then to the dialog's keyboard handling;
    // true when it was used up.
    bool PreTranslateMessage(MSG& msg);

    HWND Window() const { return hwnd_; }
    HWND Page(PageKind kind) const;
    // The page window of the device with that tab index, or null.
    HWND DevicePage(int deviceIndex) const;
    bool Closed() const { return closed_; }
    panel::Czua_cp_mfc3Dlg& Core() { return core_; }

    // Brings every window up to the controller's state.
    void Mirror();

private:
    struct PageWindow {
        HWND hwnd = nullptr;
        PageKind kind = PageKind::Device;
        panel::DeviceRecord* record = nullptr;  // device pages
        std::string tag;                         // marks the page model this window shows
        PanelWindow* owner = nullptr;
    };

    static INT_PTR CALLBACK MainProc(HWND, UINT, WPARAM, LPARAM);
    static INT_PTR CALLBACK PageProc(HWND, UINT, WPARAM, LPARAM);
    INT_PTR OnMessage(UINT msg, WPARAM wp, LPARAM lp);
    void OnInitDialog();
    void OnPageCommand(PageWindow& page, int id, int code);
    void Close(bool ok);
    HWND CreatePage(int templateId, PageWindow& page);
    void SyncDevicePages();
    void SyncTabs();
    void PlacePage(HWND page);
    void ReadBack();
    panel::PageModel* ModelOf(const PageWindow& page);
    void MirrorPage(PageWindow& page);
    std::string AboutText() const;

    // COM stays initialised until the controller has released the bulk library.
    struct ComScope {
        bool on = false;
        ~ComScope();
    };

    HINSTANCE resources_;
    ComScope com_;
    panel::Czua_cp_mfc3Dlg core_;
    HWND hwnd_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HICON bigIcon_ = nullptr, smallIcon_ = nullptr;
    bool closed_ = false;
    unsigned nextTag_ = 0;
    std::vector<std::unique_ptr<PageWindow>> fixed_;
    std::map<panel::DeviceRecord*, std::unique_ptr<PageWindow>> devices_;
    std::vector<std::string> shownTabs_;
};

}  // namespace xhcp::win32
