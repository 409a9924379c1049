// Resolving, confining and reading the picture files a model names.
#include "internal/TextureFiles.h"

#include "internal/TexturePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelta {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path with every symbolic link, "." and ".." resolved; "" when it
// does not exist.
std::string RealPath(const std::string& path) {
  std::unique_ptr<char, void (*)(void*)> real(::realpath(path.empty() ? "." : path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// Whether `path` is `folder` or lies below it (both resolved).
bool Inside(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

}  // namespace

std::string PercentDecoded(const std::string& uri) {
  std::string out;
  out.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    const int high = uri[i] == '%' && i + 2 < uri.size() ? HexDigit(uri[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(uri[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(uri[i]);
    }
  }
  return out;
}

std::string ResolveModelTexture(const std::string& directory, const std::string& name, bool outsideAllowed,
                                std::string* why) {
  const bool absolute = !name.empty() && name[0] == '/';
  if (absolute && !outsideAllowed) {
    *why = "lies outside the model's folder (an absolute path)";
    return std::string();
  }
  const std::string found = FindTextureFile(absolute ? name : directory + name);
  if (found.empty()) {
    *why = "not found";
    return std::string();
  }
  if (outsideAllowed) return found;
  const std::string folder = RealPath(directory), file = RealPath(found);
  if (folder.empty() || file.empty() || !Inside(file, folder)) {
    *why = "lies outside the model's folder (" + (file.empty() ? found : file) + ")";
    return std::string();
  }
  return found;
}

bool ReadPictureFile(const std::string& path, std::uint64_t maxBytes, std::vector<unsigned char>* bytes,
                     std::string* why) {
  bytes->clear();
  // O_NONBLOCK: opening a FIFO without a writer would wait forever.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    *why = std::string("cannot be opened (") + std::strerror(errno) + ")";
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "is not a regular file";
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    *why = "has " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(maxBytes) +
           " a picture may have";
    return false;
  }
  bytes->resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::read(fd.get(), bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes->resize(done);  // a file that shrank meanwhile is read as far as it goes
  return true;
}

}  // namespace kelta
