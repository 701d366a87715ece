// Calling convention and export markers for interfaces and entry points that cross module
// boundaries.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define XH_COMCALL __stdcall
#else
#define XH_COMCALL
#endif

#if defined(_WIN32)
#define XH_EXPORT __declspec(dllexport)
#else
#define XH_EXPORT __attribute__((visibility("default")))
#endif
