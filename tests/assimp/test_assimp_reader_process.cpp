// The assimp loader reading in its reader process (kelta_model_reader):
// the same models, lines and textures as reading in the process itself;
// the hostile files refused by the same lines; and a reader that crashes,
// is killed, hangs, runs out of memory or cannot be started becomes the
// one line of its failure while the loader goes on reading.
#include "AssimpFixtures.h"
#include "HostileModels.h"
#include "KeltaTest.h"
#include "MeshShapes.h"

#include "Kelta_CAssimpLoader.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using kelta_test::CaptureStdout;
using kelta_test::TempDir;

namespace fs = std::filesystem;

namespace {

Kelta_CAssimpLoader::ReaderProcess Reader(unsigned memoryMB = 4096, unsigned seconds = 60) {
  Kelta_CAssimpLoader::ReaderProcess reader;
  reader.enabled = true;
  reader.program = KELTA_MODEL_READER;
  reader.memoryMB = memoryMB;
  reader.seconds = seconds;
  return reader;
}

// A flat grid of n x n squares: 2 n^2 triangles, large enough to keep a
// reader busy for a while (n = 300: 3.4 MB, about 120 MB to read).
std::string ObjGrid(int n) {
  std::ostringstream obj;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) obj << "v " << i << ' ' << j << " 0\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1, c = a + n + 1;
      obj << "f " << a << ' ' << a + 1 << ' ' << c + 1 << ' ' << c << '\n';
    }
  return obj.str();
}

// A shape as an OFF file, which assimp reads.
std::string Off(const kelta_test::Shape& shape) {
  std::ostringstream off;
  off << "OFF\n" << shape.positions.size() / 3 << ' ' << shape.TriangleCount() << " 0\n";
  for (std::size_t i = 0; i < shape.positions.size(); i += 3)
    off << shape.positions[i] << ' ' << shape.positions[i + 1] << ' ' << shape.positions[i + 2] << '\n';
  for (std::size_t i = 0; i < shape.triangles.size(); i += 3)
    off << "3 " << shape.triangles[i] << ' ' << shape.triangles[i + 1] << ' ' << shape.triangles[i + 2] << '\n';
  return off.str();
}

kelta_test::Bytes AsBytes(const std::string& text) { return kelta_test::Bytes(text.begin(), text.end()); }

// A little-endian binary PLY of one triangle in the common layout: float
// x, y, z and a face list of uchar count and int indices.
kelta_test::Bytes PlyBinaryTriangle() {
  kelta_test::Bytes b = AsBytes(
      "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n");
  auto put = [&b](const void* p, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    b.insert(b.end(), bytes, bytes + n);
  };
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  put(corners, sizeof corners);
  const unsigned char count = 3;
  put(&count, 1);
  const std::int32_t face[3] = {0, 1, 2};   // this machine is little-endian, as the file says
  put(face, sizeof face);
  return b;
}

struct Result {
  int read = -1;
  std::string out;
};

Result ReadWith(Kelta_CAssimpLoader& loader, const std::string& path) {
  Result r;
  r.out = CaptureStdout([&] { r.read = loader.Read(path.c_str()); });
  return r;
}

// The reader process this test process started, once it runs the reader
// program; 0 when none appears within ten seconds.
pid_t WaitForReader() {
  const std::string children = "/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(getpid()) + "/children";
  const fs::path program = fs::canonical(KELTA_MODEL_READER);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(children);
    pid_t pid = 0;
    while (in >> pid) {
      std::error_code error;
      if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == program) return pid;
    }
    std::this_thread::yield();
  }
  return 0;
}

}  // namespace

class AssimpReaderProcess : public kelta_test::GLTest {
protected:
  // Reads the file in this process and through the reader process; both
  // give the same result, lines and model.
  void ExpectSameAsInProcess(const std::string& path) {
    Kelta_CAssimpLoader here, there;
    there.SetReaderProcess(Reader());
    const Result a = ReadWith(here, path), b = ReadWith(there, path);
    EXPECT_EQ(b.read, a.read);
    EXPECT_EQ(b.out, a.out);
    ASSERT_EQ(a.read, 1) << a.out;
    const std::string texturesHere = CaptureStdout([&] { here.CreateTextures(); });
    EXPECT_EQ(CaptureStdout([&] { there.CreateTextures(); }), texturesHere);
    const Kelta_MeshModel &x = *here.Model(), &y = *there.Model();
    ASSERT_EQ(y.materials.size(), x.materials.size());
    for (std::size_t m = 0; m < x.materials.size(); ++m) {
      EXPECT_EQ(y.materials[m].name, x.materials[m].name);
      EXPECT_EQ(std::vector<unsigned char>(y.materials[m].color, y.materials[m].color + 4),
                std::vector<unsigned char>(x.materials[m].color, x.materials[m].color + 4));
      EXPECT_EQ(y.materials[m].kind, x.materials[m].kind);
    }
    ASSERT_EQ(y.meshes.size(), x.meshes.size());
    for (std::size_t m = 0; m < x.meshes.size(); ++m) {
      EXPECT_EQ(y.meshes[m].vertices, x.meshes[m].vertices);
      EXPECT_EQ(y.meshes[m].normals, x.meshes[m].normals);
      EXPECT_EQ(y.meshes[m].texCoords, x.meshes[m].texCoords);
      EXPECT_EQ(y.meshes[m].colours, x.meshes[m].colours);
      EXPECT_EQ(y.meshes[m].indices, x.meshes[m].indices);
      EXPECT_EQ(y.meshes[m].material, x.meshes[m].material);
      EXPECT_EQ(y.meshes[m].primitive, x.meshes[m].primitive);
      EXPECT_EQ(y.meshes[m].closed, x.meshes[m].closed);
    }
    Kelta_CPoint lo1, hi1, lo2, hi2;
    here.GetBoundaries(&lo1, &hi1);
    there.GetBoundaries(&lo2, &hi2);
    EXPECT_EQ(std::vector<float>({lo2.x, lo2.y, lo2.z, hi2.x, hi2.y, hi2.z}),
              std::vector<float>({lo1.x, lo1.y, lo1.z, hi1.x, hi1.y, hi1.z}));
  }

  TempDir dir_;
};

TEST_F(AssimpReaderProcess, GivesTheModelReadingInProcessGives) {
  const kelta_test::Picture halves{1, 2, 3, {0, 0, 255, 255, 255, 0}};
  const kelta_test::Bytes png = kelta_test::PngBytes(halves);
  dir_.Write("paint.png", png);
  dir_.Write("square.mtl", kelta_test::MtlPaint("1 0 0", "paint.png"));
  dir_.Write("missing.mtl", kelta_test::MtlPaint("0 1 0", "gone.png"));
  dir_.Write("outside.mtl", kelta_test::MtlPaint("0 1 0", "../paint.png"));
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"OBJ with a picture beside it", dir_.Write("square.obj", kelta_test::ObjSquare("square.mtl"))},
      {"OBJ whose picture is missing (its line)", dir_.Write("missing.obj", kelta_test::ObjSquare("missing.mtl"))},
      {"OBJ whose picture lies outside (its line)", dir_.Write("outside.obj", kelta_test::ObjSquare("outside.mtl"))},
      {"GLB with its picture inside", dir_.Write("square.glb", kelta_test::GlbSquare(png))},
      {"binary PLY", dir_.Write("square.ply", kelta_test::PlyBinarySquare())},
      {"Collada", dir_.Write("square.dae", kelta_test::ColladaSquare())},
      {"a grid of 20000 triangles", dir_.Write("grid.obj", ObjGrid(100))},
      {"a closed box, inside out", dir_.Write("box.off", Off(kelta_test::InsideOut(kelta_test::Box())))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameAsInProcess(c.path);
  }
  // The box's mesh is marked closed on both sides of the pipe.
  Kelta_CAssimpLoader there;
  there.SetReaderProcess(Reader());
  ASSERT_EQ(ReadWith(there, dir_.File("box.off")).read, 1);
  ASSERT_EQ(there.Model()->meshes.size(), 1u);
  EXPECT_TRUE(there.Model()->meshes[0].closed);
}

TEST_F(AssimpReaderProcess, RefusesTheHostileFilesWithTheirLines) {
  for (const kelta_test::HostileModel& m : kelta_test::HostileModels()) {
    SCOPED_TRACE(std::string(m.kind) + ": " + m.name);
    const std::string path = dir_.Write(m.name, m.bytes);
    Kelta_CAssimpLoader loader;
    loader.SetReaderProcess(Reader());
    const Result r = ReadWith(loader, path);
    EXPECT_EQ(r.read, 0);
    EXPECT_EQ(r.out, "Assimp Loader: " + path + ": " + m.reason + "\n");
    EXPECT_EQ(loader.Model(), nullptr);
    EXPECT_FALSE(loader.ReaderFailed());
  }
}

// Each way a reader can fail, on a grid that keeps it busy: what happens to
// the reader (a signal sent to it once it runs, a limit), and the line.
TEST_F(AssimpReaderProcess, AReaderThatFailsBecomesOneLineAndTheLoaderGoesOn) {
  const std::string grid = dir_.Write("grid.obj", ObjGrid(300));
  const std::string square = dir_.Write("square.ply", kelta_test::PlyBinarySquare());
  Kelta_CAssimpLoader::ReaderProcess missing = Reader();
  missing.program = dir_.File("no-such-reader");
  struct Case {
    const char* name;
    Kelta_CAssimpLoader::ReaderProcess reader;
    int signal;  // sent to the reader once it runs; 0 for none
    std::string line;
  } cases[] = {
      {"a crash", Reader(), SIGSEGV, "the reader failed (signal 11)"},
      {"killed", Reader(), SIGKILL, "the reader failed (signal 9)"},
      {"stopped: no answer", Reader(4096, 1), SIGSTOP, "the reader failed (no answer in 1 s)"},
      {"over its memory limit", Reader(64), 0, "the reader failed (over its memory limit of 64 MB)"},
      {"no reader program", missing, 0,
       "the reader failed (cannot start " + missing.program + ": No such file or directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef KELTA_TEST_ASAN
    // The address-space limit needs a reader without AddressSanitizer,
    // whose shadow memory takes terabytes of address space.
    if (c.signal == 0 && c.reader.memoryMB == 64) continue;
#endif
    Kelta_CAssimpLoader loader;
    loader.SetReaderProcess(c.reader);
    std::atomic<pid_t> signalled{-1};
    std::thread sender;
    if (c.signal)
      sender = std::thread([&] {
        const pid_t pid = WaitForReader();
        if (pid > 0) ::kill(pid, c.signal);
        signalled = pid;
      });
    const Result r = ReadWith(loader, grid);
    if (sender.joinable()) sender.join();
    if (c.signal) {
      ASSERT_GT(signalled.load(), 0) << "the reader was not seen running";
    }
    EXPECT_EQ(r.read, 0);
    EXPECT_EQ(r.out, "Assimp Loader: " + grid + ": " + c.line + "\n");
    EXPECT_EQ(loader.Model(), nullptr);
    EXPECT_TRUE(loader.ReaderFailed());
    // The loader goes on: the next file reads (through a sound reader).
    loader.SetReaderProcess(Reader());
    EXPECT_EQ(ReadWith(loader, square).read, 1);
  }
}

// The formats the toolkit reads with its own bounds-checked readers
// (binary STL, plain OBJ, the common binary PLY) are read in the calling
// process, sparing them the reader's start and the pipe; every format left
// to assimp goes through the reader. Shown with a reader program that
// cannot be started.
TEST_F(AssimpReaderProcess, TheToolkitsOwnReadersReadInTheCallingProcess) {
  const std::vector<kelta_test::Triangle> triangle = {{{0, 0, 0, 1, 0, 0, 0, 1, 0}}};
  Kelta_CAssimpLoader::ReaderProcess missing = Reader();
  missing.program = dir_.File("no-such-reader");
  const struct {
    std::string name;
    kelta_test::Bytes bytes;
    bool here;
  } cases[] = {
      {"binary.stl", kelta_test::StlBinary(triangle), true},
      {"triangle.ply", PlyBinaryTriangle(), true},
      {"quad.ply", kelta_test::PlyBinarySquare(), false},   // a face of four corners: assimp's
      {"plain.obj", AsBytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), true},
      {"ascii.ply", AsBytes(kelta_test::PlyAsciiSquare()), false},
      {"square.off", AsBytes(kelta_test::OffSquare()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Write(c.name, c.bytes);
    Kelta_CAssimpLoader loader;
    loader.SetReaderProcess(missing);
    const Result r = ReadWith(loader, path);
    EXPECT_EQ(r.read, c.here ? 1 : 0) << r.out;
    EXPECT_EQ(loader.ReaderFailed(), !c.here);
    if (!c.here) {
      EXPECT_NE(r.out.find("cannot start " + missing.program), std::string::npos) << r.out;
    }
  }
}

// Files that fuzzing found to crash assimp 5.2 or exhaust its memory past
// every check (fuzz/regressions/assimp-reader/): what only the reader
// process's limits stop. Each ends the reader, never the caller.
TEST(AssimpReaderProcessFiles, ThatEndAssimpAreOnlyTheReadersEnd) {
#ifdef KELTA_TEST_ASAN
  GTEST_SKIP() << "a sanitized reader has no address-space limit, and reports its own invalid reads before the "
                  "kernel would";
#endif
  const struct {
    const char* file;
    unsigned memoryMB;
    const char* line;
  } cases[] = {
      {"dae-float-array-without-count-crashes-assimp.dae", 4096, "the reader failed (signal 11)"},
      {"dae-input-offset-past-its-inputs-exhausts-memory.dae", 512,
       "the reader failed (over its memory limit of 512 MB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(KELTA_READER_REGRESSIONS) + "/" + c.file;
    Kelta_CAssimpLoader loader;
    loader.SetReaderProcess(Reader(c.memoryMB));
    const Result r = ReadWith(loader, path);
    EXPECT_EQ(r.read, 0);
    EXPECT_EQ(r.out, "Assimp Loader: " + path + ": " + c.line + "\n");
    EXPECT_TRUE(loader.ReaderFailed());
  }
}
