// Numeric fields of packed records. A plain int32_t member at an odd offset cannot
// be bound to a reference soundly; this byte-aligned wrapper can, and reads and
// writes through memcpy.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
struct TPacked {
  static_assert(std::is_trivially_copyable_v<T>);
  unsigned char Bytes[sizeof(T)];

  operator T() const {
    T v;
    std::memcpy(&v, Bytes, sizeof v);
    return v;
  }
  TPacked& operator=(T v) {
    std::memcpy(Bytes, &v, sizeof v);
    return *this;
  }
  TPacked& operator+=(T d) { return *this = T(T(*this) + d); }
  TPacked& operator++() { return *this += T(1); }
  T operator++(int) {
    T old = *this;
    ++*this;
    return old;
  }
};

using TInt32 = TPacked<int32_t>;
using TUInt32 = TPacked<uint32_t>;

static_assert(sizeof(TInt32) == 4 && alignof(TInt32) == 1);
