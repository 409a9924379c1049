// FileRead: the one way the toolkit, its components and its programs read
// a file, whole or its first bytes, under one rule: only regular files are
// read (a directory, a FIFO, a device or a socket is refused before it is
// read, so a FIFO cannot block the reader), up to kMaxFileBytes, and every
// refusal is one short phrase that a caller puts after the file's name:
//   "cannot open: No such file or directory"
//   "a directory, not a regular file" (a FIFO, a device, a socket)
//   "too large: 4294967296 bytes, more than the 4294967295 read"
//   "cannot read: Input/output error"
#ifndef KELTA_FILE_READ_H
#define KELTA_FILE_READ_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelta {

// The largest file read: the 32-bit lengths of 3DS chunks and GLB
// containers cannot describe more, and it keeps a stray huge file from
// taking all memory.
constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFu;

// A regular file open for reading, from its start.
class ReadableFile {
public:
  ReadableFile() = default;
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  // Opens the file under the rule above; false, with the refusal in *why
  // when why is given, for a null name too.
  bool Open(const char* path, std::string* why);
  // The size the file had when opened.
  std::uint64_t Size() const { return size_; }
  // Reads up to n bytes into data, fewer only at the end of the file;
  // *got is how many. False, with the refusal, on a read error.
  bool Read(unsigned char* data, std::size_t n, std::size_t* got, std::string* why);
  // The same from `offset` bytes into the file, leaving the position of
  // Read alone: several threads may read parts of one file at once.
  bool ReadAt(unsigned char* data, std::size_t n, std::uint64_t offset, std::size_t* got, std::string* why) const;

private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The whole file into *out (any vector of bytes, such as one sized without
// zero-filling), in one read of the size it has when opened; empty and
// false, with the refusal, when it cannot be read.
template <typename Bytes>
bool ReadFileBytes(const char* path, Bytes* out, std::string* why = nullptr) {
  out->clear();
  ReadableFile file;
  if (!file.Open(path, why)) return false;
  out->resize(static_cast<std::size_t>(file.Size()));
  std::size_t got = 0;
  if (!file.Read(out->data(), out->size(), &got, why)) {
    out->clear();
    return false;
  }
  out->resize(got);
  return true;
}

// The file's first `count` bytes at most into *head, and its whole size into
// *size when size is given; false, with the refusal, as ReadFileBytes.
bool ReadFileHead(const char* path, std::size_t count, std::vector<unsigned char>* head, std::uint64_t* size,
                  std::string* why = nullptr);

}  // namespace kelta

#endif
