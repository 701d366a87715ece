// The workstation-host double: a host context with the services that host extensions and
// interface-model plug-ins call, module loading through the exported factory, and a log of
// everything the modules asked for, in order. Tests and the wshost tool drive it from one
// thread (the host's UI thread): idle passes, actions, port and project events are stepped
// by the caller, never by a timer.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "wshost/host_controllers.h"
#include "interfaces/ipluginbase.h"

namespace xh::wshost {

using Kestrafin::FUnknown;
using Kestrafin::int32;
using Kestrafin::tresult;

struct HostOptions {
    std::u16string name = u"Orvane";
    std::u16string version = u"Version 6.5.0";
    std::string activeDriver = "Teskar Kestrafin USB PLYX";
    bool shutdownAllows = true;  // answer of the shutdown query
};

struct WindowState {
    std::string templateName;
    std::u16string title;
    bool shown = false;
    bool open = true;
    std::vector<std::string> parameters;  // names the view asked the controller for
};

class HostCore;

class Host {
public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The context handed to initialize (not add-referenced).
    FUnknown* context();

    // --- Modules -----------------------------------------------------------------------
    // Loads a module and takes its factory; false with a reason otherwise.
    bool LoadModule(const std::u16string& path, std::string* error = nullptr);
    // Classes of every loaded module, as "UID name category" lines.
    std::vector<std::string> Classes() const;
    // An object of any loaded module's class named by 32 hex digits, asked for FUnknown
    // (add-referenced), or null. The class creator service answers the same way.
    FUnknown* CreateByUid(std::string_view uid);
    // Creates every class of `category` ("Service" by default) and initialises it with the
    // context; returns how many answered 0.
    int StartExtensions(std::string_view category = "Service");
    // Terminates and releases what StartExtensions started, in reverse order; returns the
    // number of terminate calls that answered 0.
    int StopExtensions();

    // --- Stepping ----------------------------------------------------------------------
    void Idle(int passes = 1);
    // 0 when a handler took the action, else 1.
    tresult PerformAction(const char* category, const char* name, bool query);
    // Tells the dependents of a host object ("QPN Mixer", "Channels", the port registry).
    void TriggerUpdate(std::string_view objectName, int32 message);
    // Adds a port and tells the registry's notifications.
    void AddPort(std::u16string_view name, std::vector<std::string> kinds, bool active = true);
    void OpenProject(std::u16string_view name);
    void StoreProject();
    void CloseProject();
    // The open project's attribute store (null without a project).
    Kestrafin::IAttributes* projectAttributes();
    void CloseWindow(size_t index);

    // --- Looking ---------------------------------------------------------------------------
    std::vector<std::string> Log() const;
    void ClearLog();
    std::vector<WindowState> Windows() const;
    size_t IdleHandlerCount() const;
    std::vector<std::string> Devices() const;
    // Translation registered under `group` for `key` in `language`, else the key.
    std::u16string Translate(std::string_view group, std::u16string_view key,
                             std::string_view language) const;

private:
    std::unique_ptr<HostCore> core_;
};

}  // namespace xh::wshost
