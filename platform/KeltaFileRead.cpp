// FileRead: opening only regular files, reading them, and the refusals.
#include "internal/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kelta {

namespace {

bool Refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something";
}

}  // namespace

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReadableFile::Open(const char* path, std::string* why) {
  if (!path) return Refuse(why, std::string("cannot open: ") + std::strerror(ENOENT));
  // Without blocking: opening a FIFO would otherwise wait for a writer
  // before the kind of file could be looked at. Regular files ignore it.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Refuse(why, std::string("cannot open: ") + std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return Refuse(why, std::string("cannot read: ") + std::strerror(error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Refuse(why, std::string(KindOf(st.st_mode)) + ", not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxFileBytes) {
    ::close(fd);
    return Refuse(why, "too large: " + std::to_string(size) + " bytes, more than the " +
                           std::to_string(kMaxFileBytes) + " read");
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  size_ = size;
  return true;
}

bool ReadableFile::Read(unsigned char* data, std::size_t n, std::size_t* got, std::string* why) {
  *got = 0;
  while (*got < n) {
    const ssize_t r = ::read(fd_, data + *got, n - *got);
    if (r == 0) break;  // the end: the file shrank since it was opened
    if (r < 0) {
      if (errno == EINTR) continue;
      return Refuse(why, std::string("cannot read: ") + std::strerror(errno));
    }
    *got += static_cast<std::size_t>(r);
  }
  return true;
}

bool ReadableFile::ReadAt(unsigned char* data, std::size_t n, std::uint64_t offset, std::size_t* got,
                          std::string* why) const {
  *got = 0;
  while (*got < n) {
    const ssize_t r = ::pread(fd_, data + *got, n - *got, static_cast<off_t>(offset + *got));
    if (r == 0) break;  // the end: the file shrank since it was opened
    if (r < 0) {
      if (errno == EINTR) continue;
      return Refuse(why, std::string("cannot read: ") + std::strerror(errno));
    }
    *got += static_cast<std::size_t>(r);
  }
  return true;
}

bool ReadFileHead(const char* path, std::size_t count, std::vector<unsigned char>* head, std::uint64_t* size,
                  std::string* why) {
  head->clear();
  ReadableFile file;
  if (!file.Open(path, why)) return false;
  // Room for the whole head even when the file is shorter or empty, so that
  // head->data() points at memory that C functions may be handed with a
  // size of 0.
  head->reserve(count);
  head->resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, file.Size())));
  std::size_t got = 0;
  if (!file.Read(head->data(), head->size(), &got, why)) {
    head->clear();
    return false;
  }
  head->resize(got);
  if (size) *size = file.Size();
  return true;
}

}  // namespace kelta
