// Lets code that calls out (listeners, hooks) learn whether the object it runs on was
// destroyed during the call. The object holds a ZLifeline; a ZLifelineGuard on the stack
// watches it and reads false once the lifeline has gone. Guards nest. UI thread only.
#pragma once

#include <memory>

class ZLifelineGuard;

class ZLifeline {
public:
    ZLifeline() = default;
    ZLifeline(const ZLifeline&) = delete;
    ZLifeline& operator=(const ZLifeline&) = delete;
    inline ~ZLifeline();

private:
    friend class ZLifelineGuard;
    ZLifelineGuard* mGuards = nullptr;
};

class ZLifelineGuard {
public:
    explicit ZLifelineGuard(ZLifeline& inLifeline) : mLifeline(&inLifeline), mNext(inLifeline.mGuards) {
        inLifeline.mGuards = this;
    }
    ~ZLifelineGuard() {
        if (!mLifeline) return;
        for (ZLifelineGuard** link = &mLifeline->mGuards; *link; link = &(*link)->mNext) {
            if (*link == this) {
                *link = mNext;
                break;
            }
        }
    }
    ZLifelineGuard(const ZLifelineGuard&) = delete;
    ZLifelineGuard& operator=(const ZLifelineGuard&) = delete;

    // False once the watched object has been destroyed: nothing of it may be touched then.
    bool IsAlive() const { return mLifeline != nullptr; }

private:
    friend class ZLifeline;
    ZLifeline* mLifeline;
    ZLifelineGuard* mNext;
};

ZLifeline::~ZLifeline() {
    for (ZLifelineGuard* guard = mGuards; guard; guard = guard->mNext) guard->mLifeline = nullptr;
}

// A pointer to an object with a lifeline (GetLifeline) that reads null once the object is
// destroyed, for links between panes that neither owns.
template <class T>
class ZWatchedPtr {
public:
    ZWatchedPtr() = default;
    ZWatchedPtr(const ZWatchedPtr&) = delete;
    ZWatchedPtr& operator=(const ZWatchedPtr&) = delete;
    ZWatchedPtr& operator=(T* inObject) {
        mGuard.reset();
        mObject = inObject;
        if (inObject) mGuard = std::make_unique<ZLifelineGuard>(inObject->GetLifeline());
        return *this;
    }
    T* Get() const { return mGuard && mGuard->IsAlive() ? mObject : nullptr; }

private:
    T* mObject = nullptr;
    std::unique_ptr<ZLifelineGuard> mGuard;
};
