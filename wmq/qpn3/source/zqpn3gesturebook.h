// The controller's edit gestures: which parameters the editor holds (GUI edits), which ones
// the effect moved on its own (automatic edits), which gestures the host has open, and when
// each kind last changed. The book is the only one that tells the host a gesture begins or
// ends: one beginEdit while the editor or the effect holds a parameter, one endEdit when
// neither does. A kind whose last change is more than kZGestureTimeout old is ended as a
// whole by EndOverdue; times are 32-bit milliseconds that wrap (49.7 days of system uptime),
// so only elapsed times are compared.
//
// Threads: the host's UI thread, as the controller.
#pragma once

#include <cstdint>
#include <vector>

class ZQpn3GestureBook {
public:
    // Where the book opens and closes the host's gestures.
    class Host {
    public:
        virtual void BeginHostEdit(int32_t id) = 0;
        virtual void EndHostEdit(int32_t id) = 0;

    protected:
        ~Host() = default;
    };

    explicit ZQpn3GestureBook(Host& host) : mHost(host) {}

    // The editor takes a parameter; an open automatic gesture on it is taken over, so the
    // host's gesture goes on.
    void BeginGui(int32_t id, uint32_t now);
    void EndGui(int32_t id);
    void EndAllGui();
    // The effect moved a parameter on its own; a parameter the editor holds stays the editor's.
    void BeginAuto(int32_t id, uint32_t now);
    void EndAuto(int32_t id);
    void EndAllAuto();
    // Ends each kind whose last change is more than the time-out before now.
    void EndOverdue(uint32_t now);

    // One change told to the host: inside the parameter's open gesture it is one more change
    // of it, else a whole gesture of its own around it.
    template <class Change>
    void Single(int32_t id, Change&& change) {
        const bool whole = !HostGestureOpen(id);
        if (whole) mHost.BeginHostEdit(id);
        change();
        if (whole) mHost.EndHostEdit(id);
    }

    bool HostGestureOpen(int32_t id) const;
    const std::vector<int32_t>& GuiEdits() const { return mGui.ids; }
    const std::vector<int32_t>& AutoEdits() const { return mAuto.ids; }

private:
    // The parameters of one kind and the time of its last change.
    struct Kind {
        std::vector<int32_t> ids;
        bool pending = false;
        uint32_t stamp = 0;
        void Touch(uint32_t now) {
            pending = true;
            stamp = now;
        }
        bool Overdue(uint32_t now) const;
    };

    // Opens or closes the host's gesture on a parameter to match the GUI and automatic edits.
    void Sync(int32_t id);

    Host& mHost;
    Kind mGui;
    Kind mAuto;
    // Parameters whose beginEdit the host has had and whose endEdit it has not.
    std::vector<int32_t> mHostGestures;
};
