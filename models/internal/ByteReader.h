// ByteReader: the one bounds-checked reader of file bytes that every binary
// format of the models layer goes through (3DS chunks, TGA, BMP headers).
//
// It reads little-endian numbers from a span of bytes it does not own, with a
// cursor and an end. A read that runs past the end yields 0 (or an empty
// string), reads nothing and sets a sticky failure flag, so parsers can read
// a whole record and test ok() once. Skips and seeks clamp at the end.
#ifndef KELTA_BYTE_READER_H
#define KELTA_BYTE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kelta {

class ByteReader {
public:
  ByteReader() = default;
  ByteReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  explicit ByteReader(const std::vector<unsigned char>& bytes)
      : data_(bytes.data()), size_(bytes.size()) {}

  std::size_t pos() const { return pos_; }
  std::size_t size() const { return size_; }
  std::size_t remaining() const { return size_ - pos_; }
  bool atEnd() const { return pos_ >= size_; }
  // False once any read has run past the end.
  bool ok() const { return ok_; }
  const unsigned char* data() const { return data_; }

  std::uint8_t u8() {
    std::uint8_t v = 0;
    read(&v, 1);
    return v;
  }
  std::uint16_t u16() {
    unsigned char b[2] = {};
    read(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  std::uint32_t u32() {
    unsigned char b[4] = {};
    read(b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }
  std::int32_t i32() {
    const std::uint32_t u = u32();
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }
  float f32() {
    const std::uint32_t u = u32();
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }

  // Copies n bytes into dst; with fewer than n left, copies nothing, fails
  // and moves to the end.
  bool read(void* dst, std::size_t n) {
    if (n > remaining()) {
      ok_ = false;
      pos_ = size_;
      return false;
    }
    if (n) std::memcpy(dst, data_ + pos_, n);
    pos_ += n;
    return true;
  }

  // A zero-terminated string of at most maxBytes bytes, terminator included:
  // reads up to and including the zero, or maxBytes bytes when none comes
  // first. Running out of data before either fails.
  std::string cstring(std::size_t maxBytes) {
    std::string s;
    for (std::size_t i = 0; i < maxBytes; ++i) {
      if (atEnd()) {
        ok_ = false;
        break;
      }
      const char c = static_cast<char>(data_[pos_++]);
      if (c == '\0') break;
      s.push_back(c);
    }
    return s;
  }

  // Moves forward by n bytes, stopping at the end (not a failure).
  void skip(std::size_t n) { pos_ = n > remaining() ? size_ : pos_ + n; }
  // Moves to an absolute position, clamped to the end.
  void seek(std::size_t p) { pos_ = p > size_ ? size_ : p; }

  // A reader over the next n bytes (fewer when the data ends first),
  // advancing this one past them.
  ByteReader sub(std::size_t n) {
    const std::size_t take = n > remaining() ? remaining() : n;
    ByteReader r(data_ + pos_, take);
    pos_ += take;
    return r;
  }

private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace kelta

#endif
