// Whole-file reading for the parsers that work on bytes in memory.
#include "internal/ByteReader.h"

#include "Model_3DS.h"  // Required for: Model_3DS::ByteArray, the reader's file buffer

#include <cstdio>
#include <memory>

namespace kelta {

template <typename Allocator>
bool ReadFileBytes(const char* path, std::vector<unsigned char, Allocator>* out) {
  out->clear();
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), &std::fclose);
  if (!f) return false;
  // One read of the whole size when the size is known, then whatever a
  // growing file (or a pipe) still has.
  if (std::fseek(f.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(f.get());
    std::rewind(f.get());
    if (size > 0) {
      out->resize(static_cast<std::size_t>(size));
      out->resize(std::fread(out->data(), 1, out->size(), f.get()));
    }
  }
  unsigned char buf[1 << 14];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f.get())) > 0;) out->insert(out->end(), buf, buf + n);
  return !std::ferror(f.get());
}

template bool ReadFileBytes(const char*, std::vector<unsigned char>*);
template bool ReadFileBytes(const char*, Model_3DS::ByteArray*);

}  // namespace kelta
