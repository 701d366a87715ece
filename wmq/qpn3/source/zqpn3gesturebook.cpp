/*
 * Keeps one list of held parameters per kind of edit and turns their union into host gestures. The
 * begin and end operations for one id change the lists first and then call Sync, which compares
 * the union with mHostGestures and calls the host only on a difference. An id is in at most one
 * list.
 */
#include "zqpn3gesturebook.h"

#include <algorithm>

#include "gui/ztiming.h"

namespace {

bool Contains(const std::vector<int32_t>& list, int32_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

void RemoveAll(std::vector<int32_t>& list, int32_t id) {
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

}  // namespace

bool ZQpn3GestureBook::Kind::Overdue(uint32_t now) const {
    // The elapsed time survives the wrap; a sum of stamp and time-out would not.
    return pending && uint32_t(now - stamp) > kZGestureTimeout;
}

// Both lists change before Sync, so a takeover from the automatic edits never looks like a
// release.
void ZQpn3GestureBook::BeginGui(int32_t id, uint32_t now) {
    if (!Contains(mGui.ids, id)) mGui.ids.push_back(id);
    RemoveAll(mAuto.ids, id);
    Sync(id);
    mGui.Touch(now);
}

void ZQpn3GestureBook::EndGui(int32_t id) {
    RemoveAll(mGui.ids, id);
    RemoveAll(mAuto.ids, id);
    Sync(id);
}

// EndGui takes the id by value, so erasing the list's last element cannot invalidate it.
void ZQpn3GestureBook::EndAllGui() {
    while (!mGui.ids.empty()) EndGui(mGui.ids.back());
}

void ZQpn3GestureBook::BeginAuto(int32_t id, uint32_t now) {
    if (!Contains(mAuto.ids, id) && !Contains(mGui.ids, id)) mAuto.ids.push_back(id);
    Sync(id);
    mAuto.Touch(now);
}

void ZQpn3GestureBook::EndAuto(int32_t id) {
    if (!Contains(mAuto.ids, id)) return;
    RemoveAll(mAuto.ids, id);
    Sync(id);
}

void ZQpn3GestureBook::EndAllAuto() {
    while (!mAuto.ids.empty()) EndAuto(mAuto.ids.back());
}

// The stamp belongs to the kind: one fresh change keeps all its gestures open.
void ZQpn3GestureBook::EndOverdue(uint32_t now) {
    if (mGui.Overdue(now)) {
        EndAllGui();
        mGui.pending = false;
    }
    if (mAuto.Overdue(now)) {
        EndAllAuto();
        mAuto.pending = false;
    }
}

bool ZQpn3GestureBook::HostGestureOpen(int32_t id) const {
    return Contains(mHostGestures, id);
}

void ZQpn3GestureBook::Sync(int32_t id) {
    const bool held = Contains(mGui.ids, id) || Contains(mAuto.ids, id);
    const bool open = HostGestureOpen(id);
    if (held && !open) {
        // Recorded before the host call, so a call back into the book sees the gesture as open.
        mHostGestures.push_back(id);
        mHost.BeginHostEdit(id);
    } else if (!held && open) {
        RemoveAll(mHostGestures, id);
        mHost.EndHostEdit(id);
    }
}
