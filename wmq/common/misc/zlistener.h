// The framework's observer pair. Each side keeps a list of the other (not owned); adding or
// removing on either side updates both, and destroying either side detaches it from every
// partner. Used on the UI thread only.
#pragma once

#include <cstdint>
#include <vector>

class ZBroadcaster;

class ZListener {
public:
    ZListener() = default;
    ZListener(const ZListener&) = delete;
    ZListener& operator=(const ZListener&) = delete;
    virtual ~ZListener();

    // False for null or a broadcaster already listed.
    virtual bool AddBroadcaster(ZBroadcaster* broadcaster);
    // False for null or a broadcaster not listed.
    virtual bool RemoveBroadcaster(ZBroadcaster* broadcaster);
    virtual bool IsListeningTo(ZBroadcaster* broadcaster);
    virtual void SetEnabled(bool enabled) { mEnabled = enabled; }
    virtual bool IsEnabled() { return mEnabled; }
    virtual void ValueChanged(int32_t /*tag*/, float /*value*/) {}
    virtual void Message(int32_t /*code*/, void* /*data*/) {}

private:
    std::vector<ZBroadcaster*> mBroadcasters;
    bool mEnabled = true;
};

// Sets a listener's enabled flag for one scope and restores the earlier flag.
class ZListenerStateSt {
public:
    explicit ZListenerStateSt(ZListener* inListener);
    ZListenerStateSt(ZListener* inListener, bool inState);
    ~ZListenerStateSt();
    ZListenerStateSt(const ZListenerStateSt&) = delete;
    ZListenerStateSt& operator=(const ZListenerStateSt&) = delete;

private:
    ZListener* mListener;
    bool mSaved;
};
