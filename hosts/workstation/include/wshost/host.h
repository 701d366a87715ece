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
    // Folder under which the media service keeps its items; empty: no media service.
    std::u16string mediaRoot;
    // Items that the matrix parameters of the matrix service report.
    int32 matrixItems = 2;
};

// A channel of the host's mixer.
struct ChannelOptions {
    std::u16string name;
    std::vector<std::u16string> inputs;  // names of its input bus's ports, in order
    bool inputsActive = true;
    bool qualifying = true;  // an audio input channel that shows hardware panes
    bool paneHolder = true;
    bool inputBus = true;  // false: asking for the bus fails
};

// What a module's preset browser shows.
struct MediaBrowser {
    std::u16string folder;  // as the client named it
    std::string settingsKey;
    std::vector<std::u16string> items;  // file names in the folder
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
    // Offers the classes of a factory of the caller's own process (add-referenced) as a
    // loaded module's.
    void AddFactory(Kestrafin::IPluginFactory* factory);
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
    // Asks the project notifications to refresh the open project's item; then whether an
    // extension marked it modified.
    void RefreshProject();
    bool ProjectModified() const;
    // The open project's attribute store (null without a project).
    Kestrafin::IAttributes* projectAttributes();
    void CloseWindow(size_t index);

    // --- Mixer ----------------------------------------------------------------------------
    // Adds a channel to "Channels" and tells the mixer console's dependents (message 1).
    size_t AddChannel(const ChannelOptions& options);
    bool RemoveChannel(size_t index);
    // The controller that a channel's pane holder shows (add-referenced), or null.
    FUnknown* PaneController(size_t index);
    size_t ChannelCount() const;

    // --- Media ----------------------------------------------------------------------------
    // Browsers that modules asked for and still hold, oldest first.
    size_t MediaBrowserCount() const;
    MediaBrowser Media(size_t index) const;
    // The user picks or creates a file of the browser's folder (one plain file name);
    // false when the client refuses or the name is not one.
    bool MediaSelect(size_t index, std::u16string_view fileName);
    bool MediaCreate(size_t index, std::u16string_view fileName);
    bool MediaBeginBrowse(size_t index);
    bool MediaCancelBrowse(size_t index);
    // Path of the select client's current item, empty without one.
    std::u16string MediaCurrent(size_t index);
    size_t OpenMediaStreams() const;

    // The factory of the loaded module that has the class (32 hex digits), not
    // add-referenced; null when no module has it.
    Kestrafin::IPluginFactory* FactoryOf(std::string_view uid);

    // --- Looking ---------------------------------------------------------------------------
    std::vector<std::string> Log() const;
    void ClearLog();
    std::vector<WindowState> Windows() const;
    size_t IdleHandlerCount() const;
    // The longest idle call since the last reset (one handler's onIdle) by the UI thread's
    // processor time in its own code, in all (with the system's work for it) and by wall
    // time (which a wait inside shows, as does a loaded machine).
    struct IdleCallTimes {
        uint64_t calls = 0;
        uint64_t longestUserMicros = 0;
        uint64_t longestCpuMicros = 0;
        uint64_t longestWallMicros = 0;
    };
    IdleCallTimes IdleTimes() const;
    void ResetIdleTimes();
    std::vector<std::string> Devices() const;
    // Translation registered under `group` for `key` in `language`, else the key.
    std::u16string Translate(std::string_view group, std::u16string_view key,
                             std::string_view language) const;

private:
    std::unique_ptr<HostCore> core_;
};

}  // namespace xh::wshost
