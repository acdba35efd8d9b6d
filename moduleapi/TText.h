// RAII over the shared text blocks, so C++ code never counts references by hand.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "interfaces/ctrlPacked.h"
#include "moduleapi/ostrtext.h"

class TText {
 public:
  TText() = default;
  TText(std::string_view s) : FRef(ostr_new(s.data(), uint32_t(s.size()))) {}
  TText(const char* s) : TText(std::string_view(s)) {}
  TText(const std::string& s) : TText(std::string_view(s)) {}

  // Takes over a reference the caller owns.
  static TText Adopt(ostr_ref ref) {
    TText t;
    t.FRef = ref;
    return t;
  }
  // Takes a reference of its own to a text someone else keeps.
  static TText Share(ostr_ref ref) {
    ostr_addref(ref);
    return Adopt(ref);
  }

  // The first Len bytes of the open file Fd, which the text takes over (see
  // ostr_from_file); empty when that failed.
  static TText OfFile(int Fd, uint32_t Len) { return Adopt(ostr_from_file(Fd, Len)); }

  TText(const TText& o) : FRef(o.FRef) { ostr_addref(FRef); }
  TText(TText&& o) noexcept : FRef(std::exchange(o.FRef, 0)) {}
  TText& operator=(TText o) noexcept {
    std::swap(FRef, o.FRef);
    return *this;
  }
  ~TText() { ostr_release(FRef); }

  ostr_ref Ref() const { return FRef; }
  // Hands the reference to the caller (for storing into a record field).
  ostr_ref Detach() { return std::exchange(FRef, 0); }

  std::string_view View() const { return {ostr_chars(FRef), ostr_length(FRef)}; }
  std::string Str() const { return std::string(View()); }
  size_t size() const { return ostr_length(FRef); }
  bool empty() const { return FRef == 0; }
  // The descriptor of a text made from a file, or -1.
  int File() const { return ostr_file(FRef); }

 private:
  ostr_ref FRef = 0;
};

// A text field of a packed record: the 4-byte address, byte-aligned so that a
// reference to the field is sound. Reads and assigns like an ostr_ref.
using TTextField = TPacked<ostr_ref>;

// The text a record field holds, without taking a reference.
inline std::string_view TextOf(ostr_ref field) { return {ostr_chars(field), ostr_length(field)}; }

// Replaces the text a record field owns: the old one is released.
inline void SetText(TTextField& field, std::string_view s) {
  ostr_ref old = field;
  field = ostr_new(s.data(), uint32_t(s.size()));
  ostr_release(old);
}

// Releases the text a record field owns and leaves it empty.
inline void ClearText(TTextField& field) {
  ostr_release(field);
  field = 0;
}
