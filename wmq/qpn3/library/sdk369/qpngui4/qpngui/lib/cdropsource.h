// The kit's own data package, filled by a view that starts a drag, and a block-by-block
// reader that reports the older type codes.
#pragma once

#include <cstdint>
#include <vector>

#include "idatapackage.h"

namespace QPNGUI {

class CDropSource : public IDataPackage {
public:
  CDropSource() = default;
  // One block with a copy of the bytes (none when add refuses them).
  CDropSource(const void* buffer, uint32_t bufferSize, Type type);

  // A new package (count 1, owned by the caller) holding that block.
  static SharedPointer<CDropSource> create(const void* buffer, uint32_t bufferSize, Type type);

  // Appends a copy of the bytes; the caller may free its own right after. A size of 0
  // stores a block without bytes. Null bytes with a size are refused (false).
  bool add(const void* buffer, uint32_t bufferSize, Type type);

  uint32_t getCount() const override;
  uint32_t getDataSize(uint32_t index) const override;
  Type getDataType(uint32_t index) const override;
  uint32_t getData(uint32_t index, const void*& buffer, Type& type) const override;

private:
  struct Entry {
    std::vector<uint8_t> bytes;
    Type type{kError};
  };
  std::vector<Entry> entries;
};

// Reads a package in order. Type codes are the older ones: error -2, file path 0, text 2,
// raw bytes -1.
struct DataPackageIterator {
  explicit DataPackageIterator(IDataPackage* package) : package(package) {}

  // Null and size 0 past the last block; the index advances all the same.
  const void* first(uint32_t& size, int32_t& type);
  const void* next(uint32_t& size, int32_t& type);
  // The older code of the block's type; -2 past the last block or for an unknown type.
  int32_t typeAt(uint32_t index) const;

  IDataPackage* package;
  int32_t index{0};
};

}  // namespace QPNGUI
