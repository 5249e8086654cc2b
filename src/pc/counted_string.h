// A length-prefixed byte string of fixed capacity, the way the program's
// texts are held: assigning a longer text keeps only the first N bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

template <std::size_t N = 255>
class CountedString {
  static_assert(N >= 1 && N <= 255, "a counted string holds at most 255 bytes");

 public:
  constexpr CountedString() = default;
  constexpr CountedString(std::string_view text) { assign(text); }  // NOLINT(google-explicit-constructor)
  constexpr CountedString(const char* text) : CountedString(std::string_view(text)) {}  // NOLINT

  template <std::size_t M>
  constexpr CountedString(const CountedString<M>& other) {  // NOLINT(google-explicit-constructor)
    assign(other.view());
  }

  constexpr void assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    std::copy_n(text.begin(), length_, bytes_.begin());
  }

  constexpr std::size_t size() const { return length_; }
  constexpr std::size_t length() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  static constexpr std::size_t capacity() { return N; }

  // 1-based access, as the program counts positions.
  constexpr std::uint8_t at1(std::size_t position) const { return bytes_[position - 1]; }
  constexpr std::uint8_t& at1(std::size_t position) { return bytes_[position - 1]; }
  constexpr std::uint8_t operator[](std::size_t index) const { return bytes_[index]; }
  constexpr std::uint8_t& operator[](std::size_t index) { return bytes_[index]; }

  // Appends what fits; the rest is dropped.
  constexpr void append(std::string_view text) {
    std::size_t room = N - length_;
    std::size_t count = std::min(room, text.size());
    std::copy_n(text.begin(), count, bytes_.begin() + length_);
    length_ = static_cast<std::uint8_t>(length_ + count);
  }
  constexpr void push_back(std::uint8_t byte) {
    if (length_ < N) bytes_[length_++] = byte;
  }
  // Removes count bytes from 1-based position on (clipped to the end).
  constexpr void erase1(std::size_t position, std::size_t count = 1) {
    if (position < 1 || position > length_) return;
    std::size_t from = position - 1;
    count = std::min(count, length_ - from);
    std::copy(bytes_.begin() + from + count, bytes_.begin() + length_, bytes_.begin() + from);
    length_ = static_cast<std::uint8_t>(length_ - count);
  }
  // Inserts one byte before 1-based position; a full string drops its last byte.
  constexpr void insert1(std::size_t position, std::uint8_t byte) {
    if (position < 1 || position > static_cast<std::size_t>(length_) + 1) return;
    std::size_t from = position - 1;
    std::size_t end = std::min<std::size_t>(length_, N - 1);
    std::copy_backward(bytes_.begin() + from, bytes_.begin() + end, bytes_.begin() + end + 1);
    bytes_[from] = byte;
    length_ = static_cast<std::uint8_t>(end + 1);
  }
  constexpr void resize(std::size_t size, std::uint8_t fill = ' ') {
    size = std::min(size, N);
    for (std::size_t i = length_; i < size; ++i) bytes_[i] = fill;
    length_ = static_cast<std::uint8_t>(size);
  }

  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), length_}; }
  std::string str() const { return std::string(view()); }
  const std::uint8_t* data() const { return bytes_.data(); }

  template <std::size_t M>
  friend CountedString operator+(CountedString left, const CountedString<M>& right) {
    left.append(right.view());
    return left;
  }
  friend CountedString operator+(CountedString left, std::string_view right) {
    left.append(right);
    return left;
  }
  template <std::size_t M>
  bool operator==(const CountedString<M>& other) const {
    return view() == other.view();
  }
  bool operator==(std::string_view other) const { return view() == other; }
  bool operator==(const char* other) const { return view() == std::string_view(other); }

 private:
  std::uint8_t length_ = 0;
  std::array<std::uint8_t, N> bytes_{};
};

}  // namespace pc
