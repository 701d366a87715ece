// Reference counting for every kit object, and the pointer that holds one reference.
//
// An object starts with a count of 1 owned by its creator. The last forget() runs
// beforeDelete() while the object is still whole and then deletes it. Everything here runs
// on the UI thread, except that AtomicReferenceCounted objects (drawing and platform
// objects) may be remembered and forgotten from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "qpnguifwd.h"

namespace QPNGUI {

class IReference {
public:
  virtual void forget() = 0;
  virtual void remember() = 0;

protected:
  ~IReference() = default;
};

template <typename T>
class ReferenceCounted;

// Plain count: UI-thread objects (animations, filters; views through CBaseObject).
template <>
class ReferenceCounted<int> : public IReference {
public:
  ReferenceCounted() = default;
  ReferenceCounted(const ReferenceCounted&) : nbReference(1) {}
  ReferenceCounted& operator=(const ReferenceCounted&) { return *this; }

  void forget() override {
    if (nbReference-- == 1) {
      beforeDelete();
      delete this;
    }
  }
  void remember() override { ++nbReference; }
  virtual ~ReferenceCounted() = default;
  virtual int32_t getNbReference() const { return nbReference; }
  virtual void beforeDelete() {}

private:
  int32_t nbReference{1};
};

// Interlocked count: drawing objects and all platform objects.
template <>
class ReferenceCounted<std::atomic<int>> : public IReference {
public:
  ReferenceCounted() = default;
  ReferenceCounted(const ReferenceCounted&) : nbReference(1) {}
  ReferenceCounted& operator=(const ReferenceCounted&) { return *this; }

  void forget() override {
    // Decrement and test of the old value are one interlocked operation.
    if (nbReference.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      beforeDelete();
      delete this;
    }
  }
  void remember() override { nbReference.fetch_add(1, std::memory_order_relaxed); }
  virtual ~ReferenceCounted() = default;
  virtual int32_t getNbReference() const { return nbReference.load(std::memory_order_acquire); }
  virtual void beforeDelete() {}

private:
  std::atomic<int32_t> nbReference{1};
};

using NonAtomicReferenceCounted = ReferenceCounted<int>;
using AtomicReferenceCounted = ReferenceCounted<std::atomic<int>>;

// Base of views, controls, the frame, timers, menus and tooltips.
class CBaseObject : public NonAtomicReferenceCounted {
public:
  using CMessageResult = int32_t;
  static constexpr CMessageResult kMessageUnknown = 0;
  static constexpr CMessageResult kMessageNotified = 1;

  // Answers kMessageNotified when the message was handled.
  virtual CMessageResult notify(CBaseObject* sender, IdStringPtr message) {
    (void)sender;
    (void)message;
    return kMessageUnknown;
  }
  // A new object (count 1, owned by the caller) or null when the object cannot be copied.
  virtual CBaseObject* newCopy() const { return nullptr; }
};

// Holds one reference to a counted object (or null).
template <typename T>
class SharedPointer {
public:
  SharedPointer() noexcept = default;
  SharedPointer(std::nullptr_t) noexcept {}
  // Shares the object: takes a reference of its own.
  SharedPointer(T* p) : ptr(p) {
    if (ptr)
      ptr->remember();
  }
  SharedPointer(const SharedPointer& other) : SharedPointer(other.ptr) {}
  SharedPointer(SharedPointer&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  SharedPointer(const SharedPointer<U>& other) : SharedPointer(other.get()) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  SharedPointer(SharedPointer<U>&& other) noexcept : ptr(other.release()) {}
  ~SharedPointer() { reset(); }

  // Takes over the reference of an object that its factory has just created (count 1).
  static SharedPointer adopt(T* p) noexcept {
    SharedPointer s;
    s.ptr = p;
    return s;
  }

  SharedPointer& operator=(const SharedPointer& other) {
    assign(other.ptr);
    return *this;
  }
  SharedPointer& operator=(SharedPointer&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(ptr, std::exchange(other.ptr, nullptr));
      if (old)
        old->forget();
    }
    return *this;
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  SharedPointer& operator=(const SharedPointer<U>& other) {
    assign(other.get());
    return *this;
  }
  SharedPointer& operator=(T* p) {
    assign(p);
    return *this;
  }
  SharedPointer& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  // Nothing when p is already held; otherwise drops the old object and references p.
  T* assign(T* p) {
    if (p != ptr) {
      if (p)
        p->remember();
      T* old = std::exchange(ptr, p);
      if (old)
        old->forget();
    }
    return ptr;
  }
  void reset() {
    if (T* old = std::exchange(ptr, nullptr))
      old->forget();
  }
  // Gives the held reference to the caller.
  T* release() noexcept { return std::exchange(ptr, nullptr); }

  T* get() const noexcept { return ptr; }
  T* operator->() const noexcept { return ptr; }
  T& operator*() const noexcept { return *ptr; }
  operator T*() const noexcept { return ptr; }
  explicit operator bool() const noexcept { return ptr != nullptr; }

  template <typename U>
  SharedPointer<U> cast() const {
    return SharedPointer<U>(dynamic_cast<U*>(ptr));
  }

private:
  T* ptr{nullptr};
};

// Adopts a freshly created object.
template <typename T>
SharedPointer<T> owned(T* p) noexcept {
  return SharedPointer<T>::adopt(p);
}

template <typename T, typename... Args>
SharedPointer<T> makeOwned(Args&&... args) {
  return owned(new T(std::forward<Args>(args)...));
}

}  // namespace QPNGUI
