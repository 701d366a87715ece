// Dragged or dropped data: a counted list of typed byte blocks.
#pragma once

#include <cstdint>

#include "qpnguibase.h"

namespace QPNGUI {

class IDataPackage : public AtomicReferenceCounted {
public:
  enum Type : int32_t {
    kFilePath = 0,  // UTF-8 path
    kText = 1,      // UTF-8 text
    kBinary = 2,    // bytes of any kind
    kError = -1,    // no such block
  };

  virtual uint32_t getCount() const = 0;
  // 0 for an index at or beyond the count.
  virtual uint32_t getDataSize(uint32_t index) const = 0;
  // kError for an index at or beyond the count.
  virtual Type getDataType(uint32_t index) const = 0;
  // The size; the bytes stay the package's and live as long as it does. For an index at or
  // beyond the count the answer is 0 and buffer and type are left alone.
  virtual uint32_t getData(uint32_t index, const void*& buffer, Type& type) const = 0;
};

}  // namespace QPNGUI
