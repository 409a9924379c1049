// Whole-file reading for the parsers that work on bytes in memory.
#include "internal/ByteReader.h"

#include <cstdio>
#include <memory>

namespace kelta {

bool ReadFileBytes(const char* path, std::vector<unsigned char>* out) {
  out->clear();
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), &std::fclose);
  if (!f) return false;
  unsigned char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f.get())) > 0;) out->insert(out->end(), buf, buf + n);
  return !std::ferror(f.get());
}

}  // namespace kelta
