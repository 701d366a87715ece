/*
 * Declares the native fallbacks called when no message or debug hook is set.
 */
#pragma once

#include "xhplat/process.h"

namespace xhplat {

int NativeMessageBox(void* owner, std::u16string_view text, std::u16string_view caption,
                     uint32_t flags);
void NativeDebugOutput(std::u16string_view text);

}  // namespace xhplat
