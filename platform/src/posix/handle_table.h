// Handle values of the process's events, mutexes, timers and open devices. As on Windows they
// are small numbers that index a table, not addresses: a null, junk or closed value is found
// out without touching memory behind it, and a value survives a 32-bit caller's truncation.
#pragma once

#include <cstdint>

namespace xhplat::handles {

enum class Type : uint8_t { Sync = 1, Device = 2 };

// A new handle value for the object; nullptr when the table is full. Any thread.
void* Insert(Type type, void* object);
// The object a live handle of that type stands for, else nullptr. Any thread; never faults.
void* Find(const void* handle, Type type);
// Takes the handle out of the table and returns its object (nullptr when it was not a live
// handle of that type, so a second close fails).
void* Remove(const void* handle, Type type);

}  // namespace xhplat::handles
