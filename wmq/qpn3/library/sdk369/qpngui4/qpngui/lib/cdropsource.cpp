/*
 * Stores what a drag carries as an ordered list of byte blocks with their types, and reads a
 * package back block by block. Bytes are copied in by add, which the constructor and create go
 * through, and getData hands out pointers into that storage, so they are good no longer than the
 * package itself. The iterator works on an IDataPackage through its virtual getData and turns the
 * type it gets into the older numeric code.
 */
#include "cdropsource.h"

#include <cstring>

namespace QPNGUI {

namespace {

// Older type code of a package type; false for a type outside the four known ones.
bool olderTypeCode(IDataPackage::Type type, int32_t& code) {
  switch (type) {
    case IDataPackage::kError:
      code = -2;
      return true;
    case IDataPackage::kFilePath:
      code = 0;
      return true;
    case IDataPackage::kText:
      code = 2;
      return true;
    case IDataPackage::kBinary:
      code = -1;
      return true;
  }
  // The code is left untouched here, so typeAt keeps its preset -2, while next leaves the caller's
  // type as it was.
  return false;
}

}  // namespace

CDropSource::CDropSource(const void* buffer, uint32_t bufferSize, Type type) { add(buffer, bufferSize, type); }

SharedPointer<CDropSource> CDropSource::create(const void* buffer, uint32_t bufferSize, Type type) {
  return owned(new CDropSource(buffer, bufferSize, type));
}

bool CDropSource::add(const void* buffer, uint32_t bufferSize, Type type) {
  if (!buffer && bufferSize > 0)
    return false;
  Entry entry;
  entry.type = type;
  if (bufferSize > 0) {
    entry.bytes.resize(bufferSize);
    std::memcpy(entry.bytes.data(), buffer, bufferSize);
  }
  entries.push_back(std::move(entry));
  return true;
}

uint32_t CDropSource::getCount() const { return static_cast<uint32_t>(entries.size()); }

uint32_t CDropSource::getDataSize(uint32_t index) const {
  return index < entries.size() ? static_cast<uint32_t>(entries[index].bytes.size()) : 0;
}

IDataPackage::Type CDropSource::getDataType(uint32_t index) const {
  return index < entries.size() ? entries[index].type : kError;
}

uint32_t CDropSource::getData(uint32_t index, const void*& buffer, Type& type) const {
  if (index >= entries.size())
    return 0;
  const Entry& entry = entries[index];
  // An empty block yields null and size 0 but does set its type; an index past the end leaves
  // buffer and type as the caller had them.
  buffer = entry.bytes.empty() ? nullptr : entry.bytes.data();
  type = entry.type;
  return static_cast<uint32_t>(entry.bytes.size());
}

const void* DataPackageIterator::first(uint32_t& size, int32_t& type) {
  index = 0;
  return next(size, type);
}

const void* DataPackageIterator::next(uint32_t& size, int32_t& type) {
  const void* buffer = nullptr;
  // Past the last block the package sets no type: it reads as an error.
  IDataPackage::Type packageType = IDataPackage::kError;
  size = package ? package->getData(static_cast<uint32_t>(index), buffer, packageType) : 0;
  ++index;
  olderTypeCode(packageType, type);
  return buffer;
}

int32_t DataPackageIterator::typeAt(uint32_t at) const {
  int32_t code = -2;
  if (package)
    olderTypeCode(package->getDataType(at), code);
  return code;
}

}  // namespace QPNGUI
