// Numeric fields of packed records. A plain int32_t member at an odd offset cannot
// be bound to a reference soundly; this byte-aligned wrapper can, and reads and
// writes through memcpy.
#pragma once

#include <cstddef>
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

// The layout checks of every packed record. A wrong size fails with the real
// size in the message (the second argument of TLayoutSize), a field out of
// place with its name and the offset it should have.
template <typename T, std::size_t Actual, std::size_t Expected>
struct TLayoutSize {
  static_assert(Actual == Expected, "record size differs from its layout (actual size: second argument)");
  static constexpr bool Ok = true;
};
#define OSTREL_CHECK_SIZE(T, SIZE) static_assert(TLayoutSize<T, sizeof(T), (SIZE)>::Ok)
#define OSTREL_CHECK_FIELD(T, F, OFF) static_assert(offsetof(T, F) == (OFF), #T "::" #F " is not at " #OFF)

OSTREL_CHECK_SIZE(TInt32, 4);
static_assert(alignof(TInt32) == 1);
