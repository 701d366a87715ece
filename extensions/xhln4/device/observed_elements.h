// The (element, channel) pairs whose device changes the main object observes, in the order
// they are advised and removed.
#pragma once

#include <cstdint>
#include <vector>

namespace Kestrafin::Xhln4 {

struct ObservedElement {
    uint16_t element;
    uint16_t channel;
};

const std::vector<ObservedElement>& observedElements();

}  // namespace Kestrafin::Xhln4
