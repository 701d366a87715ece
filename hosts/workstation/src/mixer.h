// The host's mixer console: its "Channels" list of mixer channels, each with an input bus
// of ports and, when it takes one, a custom-pane holder.
#pragma once

#include <string>
#include <vector>

#include "host_objects.h"

namespace xh::wshost {

// The port pointers come in with a reference already counted for this bus: the constructor adds
// none and the destructor releases each one. A caller that wants to keep using a port after
// handing it over must add its own reference first, and the list may hold no null.
class HostInputBus final : public IInputBus, public Counted {
public:
    explicit HostInputBus(std::vector<IPort*> ports) : ports_(std::move(ports)) {}
    ~HostInputBus() override {
        for (IPort* p : ports_) p->release();
    }
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    int32 XH_COMCALL countPorts() override { return int32(ports_.size()); }
    // The port is lent, not counted up, so it stays valid only as long as the bus or someone else
    // holds it. With two ports, indexes 0 and 1 answer, while -1 and 2 give null.
    IPort* XH_COMCALL getPort(int32 index) override {
        return index >= 0 && size_t(index) < ports_.size() ? ports_[index] : nullptr;
    }

private:
    std::vector<IPort*> ports_;  // counted
};

class HostChannel final : public IMixerChannel, public ICustomPaneHolder, public Counted {
public:
    // `bus` (one reference taken over) may be null; `holder` tells whether the channel
    // answers the holder interface.
    HostChannel(std::u16string name, bool qualifying, bool holder, HostInputBus* bus, LogFunction log)
        : name_(std::move(name)), qualifying_(qualifying), holder_(holder), bus_(bus), log_(std::move(log)) {}
    ~HostChannel() override;
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    // Points into name_, so the text is valid only while the channel lives.
    const char16* XH_COMCALL getName() override { return name_.c_str(); }
    TBool XH_COMCALL isQualifying() override { return qualifying_; }
    tresult XH_COMCALL getInputBus(IInputBus** bus) override;
    tresult XH_COMCALL getController(FUnknown** controller) override;
    tresult XH_COMCALL setController(FUnknown* controller) override;
    tresult XH_COMCALL removeController() override;

    // Lent without a new reference; null while no pane controller is set.
    FUnknown* controller() const { return controller_; }
    // Drops the pane without telling anyone (the host closing).
    void Clear();

private:
    std::u16string name_;
    bool qualifying_;
    bool holder_;
    // Null for a channel without an input bus, otherwise the one reference taken over by the
    // constructor.
    HostInputBus* bus_;
    LogFunction log_;
    FUnknown* controller_ = nullptr;  // counted
};

class HostChildList final : public IChildList, public Counted {
public:
    ~HostChildList() override {
        for (HostChannel* c : children) c->release();
    }
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    int32 XH_COMCALL countChildren() override { return int32(children.size()); }
    // HostChannel has two interface bases, so the cast settles through which one the FUnknown
    // pointer is made. The child is lent without a new reference.
    FUnknown* XH_COMCALL getChild(int32 index) override {
        return index >= 0 && size_t(index) < children.size() ? static_cast<IMixerChannel*>(children[index])
                                                             : nullptr;
    }
    // Whoever appends a channel hands one reference to the list, which the destructor gives back.
    std::vector<HostChannel*> children;  // counted
};

class HostMixerConsole final : public IMixerConsole, public Counted {
public:
    // The list is shared: the console takes its own reference here and drops it in the destructor,
    // so the creator still has to release the one it holds. `channels` must not be null.
    explicit HostMixerConsole(HostChildList* channels) : channels_(channels) { channels_->addRef(); }
    ~HostMixerConsole() override { channels_->release(); }
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    tresult XH_COMCALL getChildList(const char8* name, IChildList** list) override;

private:
    HostChildList* channels_;  // counted
};

}  // namespace xh::wshost
