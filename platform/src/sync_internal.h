// Shared between the portable synchronisation code and its two back ends.
#pragma once

namespace xhplat {

// Tells the event-set listener after a set that succeeded; returns `done`.
bool EventWasSet(bool done);

}  // namespace xhplat
