// ShortString<N>: a length-counted text of at most N 8-bit characters with inline storage.
//
// Every text value of the program is one of these (N = 255, or 20 for date pictures). Where it
// departs from std::string: it never allocates and never throws; every operation whose result
// would be longer than N characters keeps the first N characters and drops the rest. That is
// the "cut to 255 characters" rule of every text operation, kept in one place. Characters are
// code page 437 bytes; nothing is transcoded, and Code() reads a character as 0..255.
#ifndef ZAVO_TEXT_SHORT_STRING_H_
#define ZAVO_TEXT_SHORT_STRING_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "text/copy_chars.h"

namespace zavo {

template <std::size_t N = 255>
class ShortString {
  static_assert(N >= 1 && N <= 255, "a short string holds at most 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t npos = std::string_view::npos;

  constexpr ShortString() = default;
  // Takes the first N characters of `text`.
  constexpr ShortString(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose
  constexpr ShortString(const char* text) : ShortString(std::string_view(text)) {}  // NOLINT
  template <std::size_t M>
  constexpr ShortString(const ShortString<M>& other)  // NOLINT: cuts like every other copy
      : ShortString(other.View()) {}

  constexpr std::size_t Size() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  constexpr const char* Data() const { return chars_; }
  constexpr std::string_view View() const { return std::string_view(chars_, length_); }
  std::string Str() const { return std::string(View()); }

  // The character at `index` (0-based) as its code 0..255.
  constexpr unsigned char Code(std::size_t index) const {
    return static_cast<unsigned char>(chars_[index]);
  }
  constexpr char operator[](std::size_t index) const { return chars_[index]; }
  constexpr char& operator[](std::size_t index) { return chars_[index]; }

  constexpr void Clear() { length_ = 0; }
  constexpr void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    text::CopyChars(chars_, text.data(), length_);
  }
  // Appends as much of `text` as fits.
  constexpr ShortString& Append(std::string_view text) {
    const std::size_t room = N - length_;
    const std::size_t taken = std::min(room, text.size());
    text::CopyChars(chars_ + length_, text.data(), taken);
    length_ = static_cast<std::uint8_t>(length_ + taken);
    return *this;
  }
  constexpr ShortString& Append(char c) { return Append(std::string_view(&c, 1)); }
  constexpr ShortString& operator+=(std::string_view text) { return Append(text); }
  constexpr ShortString& operator+=(char c) { return Append(c); }

  // Keeps the first `size` characters (no effect when already shorter).
  constexpr void Truncate(std::size_t size) {
    if (size < length_) length_ = static_cast<std::uint8_t>(size);
  }
  // Removes `count` characters from `position` (0-based); out-of-range parts are ignored.
  constexpr void Erase(std::size_t position, std::size_t count = 1) {
    if (position >= length_) return;
    count = std::min(count, length_ - position);
    std::copy(chars_ + position + count, chars_ + length_, chars_ + position);
    length_ = static_cast<std::uint8_t>(length_ - count);
  }
  // Inserts `text` at `position` (0-based, at most Size()); the result is cut to N.
  constexpr void Insert(std::size_t position, std::string_view text) {
    position = std::min<std::size_t>(position, length_);
    ShortString result(View().substr(0, position));
    result.Append(text);
    result.Append(View().substr(position));
    *this = result;
  }

  constexpr std::size_t Find(std::string_view needle, std::size_t from = 0) const {
    return View().find(needle, from);
  }
  constexpr std::size_t Find(char c, std::size_t from = 0) const { return View().find(c, from); }
  constexpr bool Contains(std::string_view needle) const { return Find(needle) != npos; }
  constexpr bool Contains(char c) const { return Find(c) != npos; }

  friend constexpr bool operator==(const ShortString& a, const ShortString& b) {
    return a.View() == b.View();
  }
  friend constexpr bool operator==(const ShortString& a, std::string_view b) {
    return a.View() == b;
  }
  friend constexpr bool operator==(const ShortString& a, const char* b) {
    return a.View() == std::string_view(b);
  }
  friend std::ostream& operator<<(std::ostream& out, const ShortString& s) {
    return out << s.View();
  }

 private:
  std::uint8_t length_ = 0;
  char chars_[N] = {};
};

// Concatenation, cut to the left operand's capacity.
template <std::size_t N>
constexpr ShortString<N> operator+(ShortString<N> left, std::string_view right) {
  left.Append(right);
  return left;
}

// The program's ordinary text value.
using Text = ShortString<255>;

}  // namespace zavo

#endif  // ZAVO_TEXT_SHORT_STRING_H_
