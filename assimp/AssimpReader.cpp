// The reader process: starting kelta_model_reader, its limits, its answer
// (the model's arrays and pictures through a pipe) and how it failed.
//
// The answer, in this machine's byte order (the two sides are one build):
//   "KMR1", u8 read, u64 points, u64 lines,
//   then a refusal's reason, or the model: its box and triangle count, its
//   materials, meshes, texture paths and uses, pictures and each material's
//   picture and reason; then "END1".
// Every count is a u64 before its items; the parent checks each against
// what is left of its byte budget before it makes room for it, and checks
// the whole model (index ranges, array lengths, picture sizes) before the
// loader uses it, so a reader that was taken over cannot hurt the caller.
#include "internal/AssimpRead.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <exception>
#include <new>
#include <system_error>
#include <string>
#include <type_traits>
#include <vector>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
#define KELTA_READER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELTA_READER_ASAN 1
#endif
#endif

namespace kelta {

namespace {

constexpr char kMagic[4] = {'K', 'M', 'R', '1'};
constexpr char kEnd[4] = {'E', 'N', 'D', '1'};
// The bits of a mesh's kind byte.
constexpr std::uint8_t kPoints = 1, kClosed = 2;

// The reader's exit status when an allocation failed: its address space ran
// out (its limit, or the machine's memory).
constexpr int kOverMemory = 3;
// Its status when it could not be started as asked or could not answer.
constexpr int kBadStart = 4;

// --- The reader's side: writing the answer -------------------------------------------

class AnswerWriter {
public:
  explicit AnswerWriter(int fd) : fd_(fd) {}

  void Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (n >= sizeof(buffer_)) {
      Flush();
      Send(p, n);
      return;
    }
    if (used_ + n > sizeof(buffer_)) Flush();
    std::memcpy(buffer_ + used_, p, n);
    used_ += n;
  }
  template <typename T>
  void Value(T v) {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    Bytes(&v, sizeof v);
  }
  void Count(std::size_t n) { Value<std::uint64_t>(n); }
  template <typename T>
  void Array(const std::vector<T>& v) {
    Count(v.size());
    if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
  }
  void Text(const std::string& s) {
    Count(s.size());
    Bytes(s.data(), s.size());
  }
  // False when any write failed (the caller is gone).
  bool Finish() {
    Flush();
    return ok_;
  }

private:
  void Flush() {
    Send(buffer_, used_);
    used_ = 0;
  }
  void Send(const unsigned char* p, std::size_t n) {
    while (ok_ && n > 0) {
      const ssize_t w = ::write(fd_, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok_ = false;
        break;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }

  int fd_;
  bool ok_ = true;
  std::size_t used_ = 0;
  unsigned char buffer_[1 << 16];
};

void WriteModel(AnswerWriter& w, const AssimpRead& read) {
  const BuiltModel& built = read.built;
  const Kelta_MeshModel& model = *built.model;
  for (const Kelta_CPoint& p : {built.min, built.max}) {
    w.Value(p.x);
    w.Value(p.y);
    w.Value(p.z);
  }
  w.Value<std::uint64_t>(built.triangles);
  w.Value<std::uint64_t>(built.points);
  w.Count(model.materials.size());
  for (const Kelta_MeshModel::Material& m : model.materials) {
    w.Text(m.name);
    w.Bytes(m.color, sizeof m.color);
  }
  w.Count(model.meshes.size());
  for (const Kelta_MeshModel::Mesh& m : model.meshes) {
    w.Text(m.name);
    w.Value<std::uint8_t>((m.primitive == Kelta_MeshModel::Primitive::Points ? kPoints : 0) | (m.closed ? kClosed : 0));
    w.Array(m.vertices);
    w.Array(m.normals);
    w.Array(m.texCoords);
    w.Array(m.colours);
    w.Array(m.indices);
    w.Value<std::int32_t>(m.material);
  }
  for (std::size_t i = 0; i < model.materials.size(); ++i) {
    w.Text(built.texturePaths[i]);
    w.Value<std::uint8_t>(built.used[i] ? 1 : 0);
    w.Bytes(built.tints[i].data(), built.tints[i].size());
    w.Value<std::int32_t>(read.picture[i]);
    w.Text(read.pictureWhy[i]);
  }
  w.Count(read.pictures.size());
  for (const DecodedImage& image : read.pictures) {
    w.Value<std::int32_t>(image.width);
    w.Value<std::int32_t>(image.height);
    w.Value<std::int32_t>(image.channels);
    w.Array(image.pixels);
  }
}

bool ParseUnsigned(const char* text, unsigned* value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno || end == text || *end || v == 0 || v > 1000000) return false;
  *value = static_cast<unsigned>(v);
  return true;
}

[[noreturn]] void OutOfMemory() { ::_exit(kOverMemory); }

// An exception no code caught: out of memory when it says so, or when a
// thread could not be started (its stack is address space too).
[[noreturn]] void Uncaught() {
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      OutOfMemory();
    } catch (const std::system_error& error) {
      if (error.code() == std::errc::resource_unavailable_try_again) OutOfMemory();
    } catch (...) {
    }
  }
  std::abort();
}

// The reader's limits, set on itself before it looks at the file. The
// address-space limit is left out under AddressSanitizer, whose shadow
// memory alone takes terabytes of address space.
void LimitSelf(unsigned memoryMB, unsigned seconds) {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  const rlimit cpu{seconds, seconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef KELTA_READER_ASAN
  const rlim_t bytes = static_cast<rlim_t>(memoryMB) << 20;
  const rlimit memory{bytes, bytes};
  ::setrlimit(RLIMIT_AS, &memory);
#else
  (void)memoryMB;
#endif
  std::set_new_handler(&OutOfMemory);
  std::set_terminate(&Uncaught);
  // One malloc arena for every thread: each further arena reserves 64 MB of
  // address space, which the limit counts whether it is used or not.
  ::mallopt(M_ARENA_MAX, 1);
}

// --- The caller's side: starting the reader and taking its answer --------------------

using Clock = std::chrono::steady_clock;

class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

private:
  int fd_;
};

// The answer as it arrives, read straight into the model's arrays, within a
// deadline and a byte budget.
class AnswerReader {
public:
  AnswerReader(int fd, Clock::time_point deadline, std::uint64_t budget)
      : fd_(fd), deadline_(deadline), budget_(budget) {}

  bool Bytes(void* data, std::size_t n) {
    auto* p = static_cast<unsigned char*>(data);
    while (n > 0) {
      if (!Wait()) return false;
      const ssize_t r = ::read(fd_, p, n);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (r == 0) eof_ = true;
      if (r <= 0) return false;
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }
  template <typename T>
  bool Value(T* v) {
    return Bytes(v, sizeof *v);
  }
  // A count of items of `itemBytes` each, taken from the budget.
  bool Count(std::size_t itemBytes, std::size_t* n) {
    std::uint64_t count = 0;
    if (!Value(&count)) return false;
    if (count > budget_ / (itemBytes ? itemBytes : 1)) return false;
    budget_ -= count * itemBytes;
    *n = static_cast<std::size_t>(count);
    return true;
  }
  template <typename T>
  bool Array(std::vector<T>* v) {
    std::size_t n = 0;
    if (!Count(sizeof(T), &n)) return false;
    v->resize(n);
    return n == 0 || Bytes(v->data(), n * sizeof(T));
  }
  bool Text(std::string* s) {
    std::size_t n = 0;
    if (!Count(1, &n)) return false;
    s->resize(n);
    return n == 0 || Bytes(&(*s)[0], n);
  }
  bool TimedOut() const { return timedOut_; }
  // Whether the reader closed its end: it is ending.
  bool Ended() const { return eof_; }
  Clock::time_point Deadline() const { return deadline_; }

private:
  bool Wait() {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0) {
        timedOut_ = true;
        return false;
      }
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left > 60000 ? 60000 : left));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
    }
  }
  int fd_;
  Clock::time_point deadline_;
  std::uint64_t budget_;
  bool timedOut_ = false;
  bool eof_ = false;
};

bool ReadModelAnswer(AnswerReader& r, AssimpRead* read) {
  BuiltModel& built = read->built;
  built.model = std::make_unique<Kelta_MeshModel>();
  Kelta_MeshModel& model = *built.model;
  for (Kelta_CPoint* p : {&built.min, &built.max})
    if (!r.Value(&p->x) || !r.Value(&p->y) || !r.Value(&p->z)) return false;
  std::uint64_t triangles = 0, points = 0;
  std::size_t materials = 0, meshes = 0, pictures = 0;
  if (!r.Value(&triangles) || !r.Value(&points) || !r.Count(sizeof(Kelta_MeshModel::Material), &materials))
    return false;
  built.triangles = triangles;
  built.points = points;
  model.materials.resize(materials);
  for (Kelta_MeshModel::Material& m : model.materials)
    if (!r.Text(&m.name) || !r.Bytes(m.color, sizeof m.color)) return false;
  if (!r.Count(sizeof(Kelta_MeshModel::Mesh), &meshes)) return false;
  model.meshes.resize(meshes);
  for (Kelta_MeshModel::Mesh& m : model.meshes) {
    std::uint8_t kind = 0;
    std::int32_t material = -1;
    if (!r.Text(&m.name) || !r.Value(&kind) || !r.Array(&m.vertices) || !r.Array(&m.normals) ||
        !r.Array(&m.texCoords) || !r.Array(&m.colours) || !r.Array(&m.indices) || !r.Value(&material))
      return false;
    m.primitive = kind & kPoints ? Kelta_MeshModel::Primitive::Points : Kelta_MeshModel::Primitive::Triangles;
    m.closed = (kind & kClosed) != 0;
    m.material = material;
  }
  built.texturePaths.resize(materials);
  built.used.resize(materials);
  built.tints.resize(materials);
  read->picture.resize(materials);
  read->pictureWhy.resize(materials);
  for (std::size_t i = 0; i < materials; ++i) {
    std::uint8_t used = 0;
    std::int32_t picture = -1;
    if (!r.Text(&built.texturePaths[i]) || !r.Value(&used) || !r.Bytes(built.tints[i].data(), built.tints[i].size()) ||
        !r.Value(&picture) || !r.Text(&read->pictureWhy[i]))
      return false;
    built.used[i] = used != 0;
    read->picture[i] = picture;
  }
  if (!r.Count(sizeof(DecodedImage), &pictures)) return false;
  read->pictures.resize(pictures);
  for (DecodedImage& image : read->pictures)
    if (!r.Value(&image.width) || !r.Value(&image.height) || !r.Value(&image.channels) || !r.Array(&image.pixels))
      return false;
  return true;
}

// Whether the model keeps the rules the drawing code relies on: arrays per
// vertex, vertex numbers below the vertex count, materials and pictures
// that exist, pictures as large as they say.
bool Sound(const AssimpRead& read) {
  const Kelta_MeshModel& model = *read.built.model;
  const std::size_t materials = model.materials.size();
  for (const Kelta_MeshModel::Mesh& m : model.meshes) {
    const std::size_t n = m.VertexCount();
    if (m.vertices.size() != 3 * n || (!m.normals.empty() && m.normals.size() != 3 * n) ||
        (!m.texCoords.empty() && m.texCoords.size() != 2 * n) || (!m.colours.empty() && m.colours.size() != 4 * n))
      return false;
    if (m.material < -1 || (m.material >= 0 && static_cast<std::size_t>(m.material) >= materials)) return false;
    if (m.primitive == Kelta_MeshModel::Primitive::Triangles && m.indices.size() % 3 != 0) return false;
    for (std::uint32_t index : m.indices)
      if (index >= n) return false;
  }
  for (const DecodedImage& image : read.pictures) {
    if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4) return false;
    const auto pixels = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
    if (pixels > static_cast<std::uint64_t>(kMaxImagePixels) ||
        image.pixels.size() != pixels * static_cast<std::uint64_t>(image.channels))
      return false;
  }
  for (int picture : read.picture)
    if (picture < -1 || (picture >= 0 && static_cast<std::size_t>(picture) >= read.pictures.size())) return false;
  return true;
}

// Reads the whole answer: true when it is complete; *done and the model or
// *why as it says.
bool ReadAnswer(AnswerReader& r, bool* done, AssimpRead* read, std::string* why) {
  char magic[4] = {};
  std::uint8_t ok = 0;
  if (!r.Bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !r.Value(&ok) || !r.Value(&read->points) ||
      !r.Value(&read->lines))
    return false;
  *done = ok != 0;
  if (*done ? !ReadModelAnswer(r, read) : !r.Text(why)) return false;
  char end[4] = {};
  return r.Bytes(end, 4) && std::memcmp(end, kEnd, 4) == 0;
}

// The environment of the reader: the caller's. A reader built with
// AddressSanitizer leaves segmentation faults to the kernel, so that its
// crashes read as they do in any build.
std::vector<std::string> ReaderEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
#ifdef KELTA_READER_ASAN
  bool found = false;
  for (std::string& e : env)
    if (e.compare(0, 13, "ASAN_OPTIONS=") == 0) {
      e += ":handle_segv=0";
      found = true;
    }
  if (!found) env.emplace_back("ASAN_OPTIONS=handle_segv=0");
#endif
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(&s[0]);
  out.push_back(nullptr);
  return out;
}

std::string Failed(const std::string& what) { return "the reader failed (" + what + ")"; }

// Why the reader ended as it did, once its answer did not come whole.
std::string Failure(int status, bool timedOut, const Kelta_CAssimpLoader::ReaderProcess& reader) {
  const std::string late = "no answer in " + std::to_string(reader.seconds) + " s";
  if (timedOut) return Failed(late);
  if (WIFSIGNALED(status)) return Failed(WTERMSIG(status) == SIGXCPU ? late : "signal " + std::to_string(WTERMSIG(status)));
  if (WIFEXITED(status) && WEXITSTATUS(status) == kOverMemory)
    return Failed("over its memory limit of " + std::to_string(reader.memoryMB) + " MB");
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return Failed("status " + std::to_string(WEXITSTATUS(status)));
  return Failed("its answer was cut short or damaged");
}

// Waits for the reader to end, until the deadline; then ends it. Its status.
int WaitForEnd(pid_t pid, Clock::time_point deadline, bool* timedOut) {
  const Descriptor process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (process.get() >= 0) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{process.get(), POLLIN, 0};
      const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left > 60000 ? 60000 : left)) : 0;
      if (ready > 0) break;
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0 && left > 60000) continue;
      *timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

bool Executable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool ReadInReaderProcess(const Kelta_CAssimpLoader::ReaderProcess& reader, const char* fileName, bool outsideTextures,
                         AssimpRead* out, std::string* why, bool* failed) {
  *failed = true;
  const std::string program = reader.program.empty() ? Kelta_CAssimpLoader::DefaultReaderProgram() : reader.program;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    *why = Failed(std::string("no pipe: ") + std::strerror(errno));
    return false;
  }
  Descriptor from(ends[0]), to(ends[1]);
  // Bigger pipe buffers move large models in fewer wake-ups.
  ::fcntl(from.get(), F_SETPIPE_SZ, 1 << 20);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, to.get(), 1);
  // Nothing else of the caller's reaches the reader (a display guard's
  // pipe, files, sockets).
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<std::string> args = {program, std::to_string(reader.memoryMB), std::to_string(reader.seconds),
                                   outsideTextures ? "outside" : "inside", fileName};
  std::vector<std::string> env = ReaderEnvironment();
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  // Every signal at its default action and none blocked, whatever the
  // caller ignores or blocks: a limit's SIGXCPU, or a crash, ends the reader.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const auto started = Clock::now();
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  to.Reset();
  if (spawned != 0) {
    *why = Failed("cannot start " + program + ": " + std::strerror(spawned));
    return false;
  }

  // The budget: a reader within its memory limit cannot hold more.
  const std::uint64_t budget = static_cast<std::uint64_t>(reader.memoryMB) << 20;
  AnswerReader answer(from.get(), started + std::chrono::seconds(reader.seconds), budget);
  bool done = false;
  std::string refusal;
  const bool whole = ReadAnswer(answer, &done, out, &refusal);
  // A reader that said something else than an answer is ended at once;
  // one that closed its end, or answered, is ending.
  bool late = answer.TimedOut();
  if (!whole && !late && !answer.Ended()) {
    ::kill(pid, SIGKILL);
    WaitForEnd(pid, answer.Deadline(), &late);
    *why = Failed("its answer was cut short or damaged");
    out->built.model.reset();
    return false;
  }
  if (late) ::kill(pid, SIGKILL);
  const int status = WaitForEnd(pid, answer.Deadline(), &late);
  if (!whole || late || WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) {
    *why = Failure(status, late, reader);
    out->built.model.reset();
    return false;
  }
  if (!done) {
    *failed = false;
    *why = refusal;
    return false;
  }
  if (!Sound(*out)) {
    *why = Failed("its answer was cut short or damaged");
    out->built.model.reset();
    return false;
  }
  *failed = false;
  return true;
}

int RunModelReader(int argc, char** argv) {
  unsigned memoryMB = 0, seconds = 0;
  if (argc != 5 || !ParseUnsigned(argv[1], &memoryMB) || !ParseUnsigned(argv[2], &seconds) ||
      (std::strcmp(argv[3], "inside") != 0 && std::strcmp(argv[3], "outside") != 0)) {
    std::fputs("usage: kelta_model_reader MEMORY_MB SECONDS inside|outside FILE\n"
               "(started by the toolkit's assimp loader; reads one model and answers on standard output)\n",
               stderr);
    return kBadStart;
  }
  // Ends with the program that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  LimitSelf(memoryMB, seconds);
  // The answer gets a descriptor of its own; whatever a reader prints goes
  // to the error output instead of into the answer.
  const int answerFd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (answerFd < 0 || ::dup2(2, 1) < 0) return kBadStart;
  AssimpRead read;
  std::string why;
  const bool done = ReadAssimpFile(argv[4], std::strcmp(argv[3], "outside") == 0, &read, &why);
  AnswerWriter w(answerFd);
  w.Bytes(kMagic, 4);
  w.Value<std::uint8_t>(done ? 1 : 0);
  w.Value<std::uint64_t>(read.points);
  w.Value<std::uint64_t>(read.lines);
  if (done)
    WriteModel(w, read);
  else
    w.Text(why);
  w.Bytes(kEnd, 4);
  // Its memory goes with the process: no destructors to wait for.
  ::_exit(w.Finish() ? 0 : kBadStart);
}

}  // namespace kelta

unsigned Kelta_CAssimpLoader::DefaultReaderMemoryMB() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageBytes = ::sysconf(_SC_PAGESIZE);
  const std::uint64_t half = pages > 0 && pageBytes > 0 ? (static_cast<std::uint64_t>(pages) * pageBytes >> 20) / 2 : 0;
  return static_cast<unsigned>(std::max<std::uint64_t>(1024, std::min<std::uint64_t>(half, 1000000)));
}

std::string Kelta_CAssimpLoader::DefaultReaderProgram() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string bin(self, static_cast<std::size_t>(n));
    bin.erase(bin.rfind('/') + 1);
    const std::string beside = bin + "../libexec/kelta/kelta_model_reader";
    if (kelta::Executable(beside)) return beside;
  }
  return KELTA_INSTALLED_MODEL_READER;
}
