/*
 * Implements the broadcaster's half of a mutual registration and the walk that delivers
 * notifications. Each change is made to the own list first and then passed to the partner, whose
 * call back finds nothing left to do; that ends the recursion. Both notifications share one
 * template that differs only in the listener method called.
 */
#include "misc/zbroadcaster.h"

#include "misc/zassert.h"
#include "misc/zlinklist.h"
#include "misc/zlistener.h"

namespace {
constexpr const char* kBroadcasterSource = "wmq/common/misc/zbroadcaster";
}

ZBroadcaster::~ZBroadcaster() {
    // The entry goes before the listener is told, so its call back into RemoveListener finds
    // nothing and the list shrinks by one on each pass.
    while (!mListeners.empty()) {
        ZListener* last = mListeners.back();
        wmq::detail::RemoveFirst(mListeners, last);
        last->RemoveBroadcaster(this);
    }
}

bool ZBroadcaster::AddListener(ZListener* listener) {
    if (!wmq::detail::AppendOnce(mListeners, listener)) return false;
    listener->AddBroadcaster(this);
    return true;
}

bool ZBroadcaster::RemoveListener(ZListener* listener) {
    if (!wmq::detail::RemoveFirst(mListeners, listener)) return false;
    listener->RemoveBroadcaster(this);
    return true;
}

bool ZBroadcaster::HasListener(ZListener* listener) {
    return wmq::detail::Contains(mListeners, listener);
}

template <class Call>
void ZBroadcaster::Notify(Call call) {
    // The flag is read once: disabling the broadcaster from within a call does not stop a walk
    // already under way.
    if (!IsEnabled()) return;
    ZLifelineGuard alive(mLifeline);
    // The size is read at every step, so listeners appended meanwhile are reached too.
    for (size_t i = 0; i < mListeners.size(); ++i) {
        // An index is used because a listener added during a call may reallocate the vector, which
        // would invalidate an iterator.
        ZListener* listener = mListeners[i];
        if (listener && listener->IsEnabled()) call(listener);
        // The list is a member, so this test must come before the loop reads its size again.
        if (!alive.IsAlive()) return;
    }
}

void ZBroadcaster::NotifyValueChanged(int32_t tag, float value) {
    Notify([&](ZListener* l) { l->ValueChanged(tag, value); });
}

void ZBroadcaster::NotifyMessage(int32_t code, void* data) {
    Notify([&](ZListener* l) { l->Message(code, data); });
}

// The broadcaster is not owned and must outlive this object. Null is reported here and again in
// the destructor, and otherwise ignored.
ZBroadcasterStateSt::ZBroadcasterStateSt(ZBroadcaster* inBroadcaster) : mBroadcaster(inBroadcaster), mSaved(true) {
    WMQ_CHECK(inBroadcaster != 0L, kBroadcasterSource);
    if (mBroadcaster) mSaved = mBroadcaster->IsEnabled();
}

ZBroadcasterStateSt::ZBroadcasterStateSt(ZBroadcaster* inBroadcaster, bool inState)
    : ZBroadcasterStateSt(inBroadcaster) {
    if (mBroadcaster) mBroadcaster->SetEnabled(inState);
}

ZBroadcasterStateSt::~ZBroadcasterStateSt() {
    WMQ_CHECK(mBroadcaster != 0L, kBroadcasterSource);
    if (mBroadcaster) mBroadcaster->SetEnabled(mSaved);
    mBroadcaster = nullptr;
}
