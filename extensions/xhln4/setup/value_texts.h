// Texts of every value of a device element, 0 to its maximum, as the null-terminated array
// that the host's list parameters hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/funknown.h"
#include "xhclient/quorvel.h"

namespace Kestrafin::Xhln4 {

struct ValueTexts {
    std::vector<std::u16string> texts;
    std::vector<const char16*> list;
    int32_t initial = 0;
    const char16* const* array() const { return texts.empty() ? nullptr : list.data(); }
};

// From `memory` (null: an empty list).
std::unique_ptr<ValueTexts> buildValueTexts(xh::client::IXHQuorvel* memory, uint16_t element);
// Built once per process from a device memory object of its own; never freed.
const ValueTexts& processValueTexts(uint16_t element);
// The host parameter's default value.
void setParameterDefault(FUnknown* parameter, int32_t value);

}  // namespace Kestrafin::Xhln4
