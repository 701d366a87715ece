/*
 * Implements the listener's half of the mutual registration, mirroring the broadcaster. A call on
 * either side updates its own list and then calls the other side, which calls back once and is
 * turned away because the entry is already in place or already gone.
 */
#include "misc/zlistener.h"

#include "misc/zassert.h"
#include "misc/zbroadcaster.h"
#include "misc/zlinklist.h"

namespace {
constexpr const char* kListenerSource = "wmq/common/misc/zlistener";
}

ZListener::~ZListener() {
    while (!mBroadcasters.empty()) {
        ZBroadcaster* last = mBroadcasters.back();
        wmq::detail::RemoveFirst(mBroadcasters, last);
        last->RemoveListener(this);
    }
}

bool ZListener::AddBroadcaster(ZBroadcaster* broadcaster) {
    // Listing the broadcaster before calling it is what stops the two Add methods from calling
    // each other forever.
    if (!wmq::detail::AppendOnce(mBroadcasters, broadcaster)) return false;
    broadcaster->AddListener(this);
    return true;
}

bool ZListener::RemoveBroadcaster(ZBroadcaster* broadcaster) {
    if (!wmq::detail::RemoveFirst(mBroadcasters, broadcaster)) return false;
    broadcaster->RemoveListener(this);
    return true;
}

bool ZListener::IsListeningTo(ZBroadcaster* broadcaster) {
    return wmq::detail::Contains(mBroadcasters, broadcaster);
}

// Saves the flag before the delegating constructor changes it. Nested scopes must end in reverse
// order, or an outer saved value is overwritten by an inner one.
ZListenerStateSt::ZListenerStateSt(ZListener* inListener) : mListener(inListener), mSaved(true) {
    WMQ_CHECK(inListener != 0L, kListenerSource);
    if (mListener) mSaved = mListener->IsEnabled();
}

ZListenerStateSt::ZListenerStateSt(ZListener* inListener, bool inState) : ZListenerStateSt(inListener) {
    if (mListener) mListener->SetEnabled(inState);
}

ZListenerStateSt::~ZListenerStateSt() {
    WMQ_CHECK(mListener != 0L, kListenerSource);
    if (mListener) mListener->SetEnabled(mSaved);
    mListener = nullptr;
}
