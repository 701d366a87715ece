// The class served by the platform tests' in-process server module.
#pragma once

#include "xhplat/com.h"

constexpr CLSID kClsidTestServerThing = {
    0x7D0C1A21, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x03}};
constexpr IID kIidTestServerThing = {
    0x7D0C1A21, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x04}};

struct ITestServerThing : IUnknown {
    virtual int32_t XH_COMCALL Answer() = 0;
};
