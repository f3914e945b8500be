#pragma once
// A wire record's layout written once: a table of fields (offset, wire type, member) that both
// decodes and encodes it, so an offset can never differ between the two directions.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <type_traits>

#include "link/Bytes.h"

namespace tarvo::wire {

// A number stored on the wire as `Wire` and held in the record as `Member` (a char as its byte,
// an int as an int8, ...). Reads beyond the bytes that came are zero, as every ByteView read.
template <class R, class Wire, class Member>
struct Num {
  size_t offset;
  Member R::*member;
  void read(ByteView b, size_t base, R& r) const {
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): the device's signed byte fields widen with their sign
    r.*member = static_cast<Member>(b.get<Wire>(base + offset));
  }
  void write(uint8_t* out, size_t base, const R& r) const {
    const Wire v = static_cast<Wire>(r.*member);
    std::memcpy(out + base + offset, &v, sizeof v);
  }
};

// One number per element of an array member, `stride` bytes apart.
template <class R, class Wire, class Array>
struct Nums {
  size_t offset, stride;
  Array R::*member;
  void read(ByteView b, size_t base, R& r) const {
    auto& all = r.*member;
    for (size_t i = 0; i < std::size(all); ++i)
      all[i] = static_cast<std::remove_reference_t<decltype(all[i])>>(b.get<Wire>(base + offset + i * stride));
  }
  void write(uint8_t* out, size_t base, const R& r) const {
    const auto& all = r.*member;
    for (size_t i = 0; i < std::size(all); ++i) {
      const Wire v = static_cast<Wire>(all[i]);
      std::memcpy(out + base + offset + i * stride, &v, sizeof v);
    }
  }
};

// How a text is written into its fixed field.
enum class Fit {
  Whole,       // zero-padded; a text as long as the field fills it
  EndingZero,  // the last byte of the field is never written
  Terminated,  // the whole field zeroed; only a text exactly as long as the field fills it
};

// Writes `s` into a text field of `width` bytes at `at`.
inline void writeText(uint8_t* at, size_t width, const std::string& s, Fit fit = Fit::Whole) {
  const size_t room = fit == Fit::EndingZero ? width - 1 : width;
  std::memset(at, 0, room);
  const size_t n =
      fit == Fit::Terminated && s.size() != width ? std::min(s.size(), width - 1) : std::min(s.size(), room);
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a text as long as its field has no ending zero on the wire
  std::memcpy(at, s.data(), n);
}

// A NUL-terminated text in a field of `width` bytes.
template <class R>
struct Text {
  size_t offset, width;
  std::string R::*member;
  Fit fit = Fit::Whole;
  void read(ByteView b, size_t base, R& r) const { r.*member = b.text(base + offset, width); }
  void write(uint8_t* out, size_t base, const R& r) const { writeText(out + base + offset, width, r.*member, fit); }
};

// A value the record does not hold: always written, never read (a magic word, a reserved byte).
template <class R, class Wire>
struct Fixed {
  size_t offset;
  Wire value;
  void read(ByteView, size_t, R&) const {}
  void write(uint8_t* out, size_t base, const R&) const { std::memcpy(out + base + offset, &value, sizeof value); }
};

// A field the device tells and a request never carries.
template <class F>
struct ReadOnly {
  F field;
  template <class R>
  void read(ByteView b, size_t base, R& r) const {
    field.read(b, base, r);
  }
  template <class R>
  void write(uint8_t*, size_t, const R&) const {}
};

// Sub-records `stride` bytes apart, one for each element of an array member, each laid out by
// `layout`.
template <class R, class Array, class SubLayout>
struct Each {
  size_t offset, stride;
  Array R::*member;
  SubLayout layout;
  void read(ByteView b, size_t base, R& r) const {
    auto& all = r.*member;
    for (size_t i = 0; i < std::size(all); ++i) layout.readAt(b, base + offset + i * stride, all[i]);
  }
  void write(uint8_t* out, size_t base, const R& r) const {
    const auto& all = r.*member;
    for (size_t i = 0; i < std::size(all); ++i) layout.writeAt(out, base + offset + i * stride, all[i]);
  }
};

// The whole table. `size` is what encode() writes (fields it does not name are zero).
template <class R, class... F>
struct Layout {
  size_t size;
  std::tuple<F...> fields;

  void readAt(ByteView b, size_t base, R& r) const {
    std::apply([&](const auto&... f) { (f.read(b, base, r), ...); }, fields);
  }
  // `out` holds at least base + size bytes.
  void writeAt(uint8_t* out, size_t base, const R& r) const {
    std::apply([&](const auto&... f) { (f.write(out, base, r), ...); }, fields);
  }
  R decode(ByteView b) const {
    R r;
    readAt(b, 0, r);
    return r;
  }
  Bytes encode(const R& r) const {
    Bytes out(size, 0);
    writeAt(out.data(), 0, r);
    return out;
  }
};

template <class R, class... F>
constexpr Layout<R, F...> layout(size_t size, F... fields) {
  return {size, {fields...}};
}

// Shorthands that read as the wire does: i32(offset, &R::member), ...
template <class Wire>
struct As {
  template <class R, class M>
  constexpr Num<R, Wire, M> operator()(size_t o, M R::*m) const {
    return {o, m};
  }
};
inline constexpr As<int32_t> i32;
inline constexpr As<uint32_t> u32;
inline constexpr As<int16_t> i16;
inline constexpr As<int8_t> i8;
inline constexpr As<uint8_t> u8;
inline constexpr As<float> f32;
inline constexpr As<double> f64;

template <class R, class Array, class SubLayout>
constexpr Each<R, Array, SubLayout> each(size_t o, size_t stride, Array R::*m, SubLayout sub) {
  return {o, stride, m, sub};
}
template <class Wire, class R, class Array>
constexpr Nums<R, Wire, Array> nums(size_t o, size_t stride, Array R::*m) {
  return {o, stride, m};
}
template <class F>
constexpr ReadOnly<F> readOnly(F f) {
  return {f};
}
template <class R>
constexpr Text<R> text(size_t o, size_t width, std::string R::*m, Fit fit = Fit::Whole) {
  return {o, width, m, fit};
}

}  // namespace tarvo::wire
