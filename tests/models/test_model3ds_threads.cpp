// Model_3DS reads the mesh objects of a large file on several threads. What
// it gives must not depend on that: the same arrays, counts, messages in the
// same order and the same result as reading every object on the caller's
// thread, for sound files, damaged ones and the real-world models. The
// threaded reads are forced to kThreads threads, so that they are threaded
// on a one-processor machine too. The cases without OpenGL also run under
// ThreadSanitizer (make test-tsan).
#include "KeltaTest.h"
#include "Model3DSChecks.h"
#include "Model_3DS.h"
#include "Test3DSWriter.h"
#include "internal/Model3DSThreads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace kelta_test;  // the 3DS writer and its damaging tools
using Bytes = std::vector<unsigned char>;

namespace {

// A bumpy n x n grid (so that the vertex normals differ), its faces split
// between two groups: `material`, and a material the file lacks.
Test3DSObject Grid(const std::string& name, int n, const std::string& material) {
  Test3DSObject o;
  o.name = name;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      o.vertices.insert(o.vertices.end(), {static_cast<float>(x), static_cast<float>(y),
                                           std::sin(0.3f * x) * std::cos(0.2f * y)});
    }
  Test3DSGroup known{material, {}}, unknown{"nowhere", {}};
  std::uint16_t face = 0;
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x, face += 2) {
      const auto v = static_cast<std::uint16_t>(y * n + x);
      const auto up = static_cast<std::uint16_t>(v + n);
      o.faces.insert(o.faces.end(), {v, static_cast<std::uint16_t>(v + 1), up,
                                     static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(up + 1), up});
      (x % 7 ? known : unknown).faces.insert((x % 7 ? known : unknown).faces.end(),
                                              {face, static_cast<std::uint16_t>(face + 1)});
    }
  o.groups = {known, unknown};
  return o;
}

// Six objects, about 1.3 MB: enough object data to be read on several
// threads. Besides sound grids it holds a light, an object whose faces name
// vertices it lacks, one whose group names faces it lacks, and one with
// fewer texture coordinates than vertices, each of which prints a line.
Bytes ManyObjects() {
  Test3DSModel m;
  m.materials = {{"red", {200, 10, 10}, {}, "", ""}, {"blue", {}, {0.1f, 0.2f, 0.9f}, "", ""}};
  m.objects.push_back(Grid("first", 90, "red"));
  Test3DSObject lamp;
  lamp.name = "lamp";
  lamp.mesh = false;
  m.objects.push_back(lamp);
  Test3DSObject badVertex = Grid("badVertex", 90, "blue");
  badVertex.faces[3 * 100 + 1] = 60000;
  badVertex.faces[3 * 5000 + 2] = 8100;
  m.objects.push_back(badVertex);
  Test3DSObject badFace = Grid("badFace", 80, "red");
  badFace.groups[0].faces.insert(badFace.groups[0].faces.end(), {65000, 12640});
  m.objects.push_back(badFace);
  Test3DSObject fewCoords = Grid("fewCoords", 70, "blue");
  fewCoords.texCoords.assign(2 * 100, 0.5f);
  m.objects.push_back(fewCoords);
  m.objects.push_back(Grid("last", 90, "red"));
  return Write3DS(m);
}

struct Reading {
  int result = -1;
  std::string output;
};

// More threads than a small machine has processors, fewer than the fixture
// has objects.
constexpr unsigned kThreads = 4;

// Reads with the objects on kThreads threads, or on the caller's alone.
struct ThreadCount {
  explicit ThreadCount(bool threaded) { kelta::SetObjectReadingThreads(threaded ? kThreads : 1); }
  ~ThreadCount() { kelta::SetObjectReadingThreads(0); }
};

Reading Read(Model_3DS& m, const Bytes& bytes, bool threaded) {
  const ThreadCount count(threaded);
  Reading r;
  r.output = kelta_test::CaptureStdout([&] { r.result = m.LoadFromBytes(bytes, "many.3ds"); });
  return r;
}

// The threads the latest read ran on, for a model of `objects` objects.
void ExpectThreaded(int objects) {
  if (objects >= 2) {
    EXPECT_EQ(kelta::LastObjectReadingThreads(), std::min<unsigned>(kThreads, static_cast<unsigned>(objects)));
  }
}

void ExpectSameBothWays(const Bytes& bytes) {
  Model_3DS one, many;
  const Reading sequential = Read(one, bytes, false);
  if (one.objectCount > 0) {
    EXPECT_EQ(kelta::LastObjectReadingThreads(), 1u);
  }
  const Reading threaded = Read(many, bytes, true);
  ExpectThreaded(many.objectCount);
  EXPECT_EQ(threaded.result, sequential.result);
  EXPECT_EQ(threaded.output, sequential.output);
  ExpectSameModel(many, one);
  kelta_test::ExpectDrawable(many);
}

std::size_t CountAt(const Bytes& bytes, std::uint16_t id, int nth) {
  const std::size_t at = Find3DSChunk(bytes, id, nth);
  EXPECT_NE(at, std::string::npos) << "no chunk " << id << " #" << nth;
  return at + 6;
}

}  // namespace

TEST(Model3DSThreads, SoundAndFlawedObjectsReadAlike) {
  const Bytes bytes = ManyObjects();
  ExpectSameBothWays(bytes);

  // The flawed objects' lines, in file order, ahead of the coordinates line
  // that the finishing pass prints.
  Model_3DS m;
  const Reading r = Read(m, bytes, true);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.output,
            "3DS Loader: File many.3ds: object \"badVertex\": 2 triangles left out of its material groups: "
            "vertex numbers below 8100 and face numbers below 15842 expected.\n"
            "3DS Loader: File many.3ds: object \"badFace\": 2 triangles left out of its material groups: "
            "vertex numbers below 6400 and face numbers below 12482 expected.\n"
            "3DS Loader: File many.3ds: object \"fewCoords\" has 100 texture coordinates for 4900 vertices; "
            "the others get (0, 0).\n");
}

TEST(Model3DSThreads, DamagedFilesReadAlike) {
  const Bytes whole = ManyObjects();
  // Only the first damage of a file is reported, whichever thread meets it:
  // damage in two objects, the later of them being the smaller.
  const std::size_t thirdVertices = CountAt(whole, 0x4110, 2);
  const std::size_t lastVertices = CountAt(whole, 0x4110, 4);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"vertex counts too large in two objects",
       PatchU16(PatchU16(whole, lastVertices, 65535), thirdVertices, 65535)},
      {"a group chunk shorter than its header, then a vertex count too large",
       PatchU16(PatchU32(whole, Find3DSChunk(whole, 0x4130, 2) + 2, 3), lastVertices, 65535)},
      {"face count too large", PatchU16(whole, CountAt(whole, 0x4120, 1), 65535)},
      {"cut in the third object", Prefix(whole, whole.size() * 5 / 10)},
      {"cut in the last object", Prefix(whole, whole.size() * 9 / 10)},
      {"cut inside a header", Prefix(whole, Find3DSChunk(whole, 0x4100, 5) + 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameBothWays(c.bytes);
  }
}

class Model3DSThreadsGL : public kelta_test::GLTest {};

TEST_F(Model3DSThreadsGL, RealModelsLoadAlike) {
  KELTA_REQUIRE_SHARED_MODELS(dir);
  for (const char* file : {"test1.3ds", "fels.3ds", "RotatingCube.3DS", "testFormatDetection",
                           "CameraRollAnimWithChildObject.3ds", "cubes_with_alpha.3DS", "empty.3ds"}) {
    SCOPED_TRACE(file);
    const std::string path = dir + "/" + file;
    Model_3DS one, many;
    Reading sequential, threaded;
    const auto load = [&path](Model_3DS& model, Reading& reading, bool threadedRead) {
      std::vector<char> name(path.begin(), path.end());
      name.push_back('\0');
      const ThreadCount count(threadedRead);
      reading.output = kelta_test::CaptureStdout([&] { reading.result = model.Load(name.data()); });
    };
    load(one, sequential, false);
    load(many, threaded, true);
    ExpectThreaded(many.objectCount);
    EXPECT_EQ(threaded.result, sequential.result);
    EXPECT_EQ(threaded.output, sequential.output);
    ExpectSameModel(many, one);
  }
}
