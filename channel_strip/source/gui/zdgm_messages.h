// Codes of the messages the channel-strip controls send to their listeners
// (ZBroadcaster::NotifyMessage, with the control itself as the data).
#pragma once

#include <cstdint>

namespace chstrip::gui {

enum : int32_t {
    kMessageHighlightOff = 0,
    kMessageHighlightOn = 1,
    kMessagePress = 2,
    kMessageDrag = 3,
    kMessageRelease = 4,
};

}  // namespace chstrip::gui
