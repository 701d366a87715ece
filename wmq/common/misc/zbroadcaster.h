// The notifying side of the framework's observer pair (see zlistener.h).
#pragma once

#include <cstdint>
#include <vector>

#include "misc/zlifeline.h"

class ZListener;

class ZBroadcaster {
public:
    ZBroadcaster() = default;
    ZBroadcaster(const ZBroadcaster&) = delete;
    ZBroadcaster& operator=(const ZBroadcaster&) = delete;
    virtual ~ZBroadcaster();

    virtual bool AddListener(ZListener* listener);
    virtual bool RemoveListener(ZListener* listener);
    virtual bool HasListener(ZListener* listener);
    virtual void SetEnabled(bool enabled) { mEnabled = enabled; }
    virtual bool IsEnabled() { return mEnabled; }
    // Reach every enabled listener in the order added (also those added meanwhile); nothing
    // while this broadcaster is disabled. A listener may destroy the broadcaster: the walk
    // then stops there.
    virtual void NotifyValueChanged(int32_t tag, float value);
    virtual void NotifyMessage(int32_t code, void* data);

private:
    template <class Call>
    void Notify(Call call);

    std::vector<ZListener*> mListeners;
    bool mEnabled = true;
    ZLifeline mLifeline;
};

// Sets a broadcaster's enabled flag for one scope and restores the earlier flag.
class ZBroadcasterStateSt {
public:
    explicit ZBroadcasterStateSt(ZBroadcaster* inBroadcaster);
    ZBroadcasterStateSt(ZBroadcaster* inBroadcaster, bool inState);
    ~ZBroadcasterStateSt();
    ZBroadcasterStateSt(const ZBroadcasterStateSt&) = delete;
    ZBroadcasterStateSt& operator=(const ZBroadcasterStateSt&) = delete;

private:
    ZBroadcaster* mBroadcaster;
    bool mSaved;
};
