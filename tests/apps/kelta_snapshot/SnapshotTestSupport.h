// Test support for kelta_snapshot: running the built tool as a child
// process, reading its pictures back (JPEG with the toolkit's reader), and
// the models the tests draw.
#ifndef KELTA_SNAPSHOT_TEST_SUPPORT_H
#define KELTA_SNAPSHOT_TEST_SUPPORT_H

#include "Jpegfile.h"
#include "KeltaTest.h"
#include "PngFiles.h"
#include "Test3DSWriter.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace snapshot_test {

// --- Running the tool ---------------------------------------------------------------------

struct Result {
  int status = -1;     // exit status, or -1 when the tool did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs the program at `tool` with `args` in the folder `dir`, standard input
// from /dev/null.
inline Result RunProgram(const std::string& tool, const std::vector<std::string>& args, const std::string& dir) {
  const std::string outFile = dir + "/.snapshot-stdout";
  const std::string errFile = dir + "/.snapshot-stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    std::string program = tool;
    argv.push_back(&program[0]);
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  Result r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  auto text = [](const std::string& path) {
    const std::vector<unsigned char> b = kelta_test::ReadFileBytes(path);
    return std::string(b.begin(), b.end());
  };
  r.out = text(outFile);
  r.err = text(errFile);
  unlink(outFile.c_str());
  unlink(errFile.c_str());
  return r;
}

// Runs kelta_snapshot with `args` in the folder `dir`.
inline Result RunSnapshot(const std::vector<std::string>& args, const std::string& dir) {
  return RunProgram(KELTA_SNAPSHOT, args, dir);
}

// --- Pictures -------------------------------------------------------------------------------------

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // top row first

  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  int Luminance(int x, int y) const {
    const unsigned char* p = At(x, y);
    return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
  }
  bool Lit(int x, int y, int threshold = 40) const { return Luminance(x, y) > threshold; }
};

// The picture file read back, a PNG (known by its signature) through
// stb_image, anything else as a JPEG with JpegFile::JpegFileToRGB; empty
// when it cannot be read.
inline Picture ReadPicture(const std::string& path) {
  if (kelta_test::IsPngFile(path)) {
    const kelta_test::Picture png = kelta_test::ReadPngFile(path);
    return Picture{png.width, png.height, png.pixels};
  }
  unsigned int w = 0, h = 0;
  std::unique_ptr<unsigned char[]> data(JpegFile::JpegFileToRGB(path.c_str(), &w, &h));
  Picture p;
  if (!data) return p;
  p.width = static_cast<int>(w);
  p.height = static_cast<int>(h);
  p.rgb.assign(data.get(), data.get() + static_cast<std::size_t>(w) * h * 3);
  return p;
}

// What the lit pixels of a picture cover.
struct Silhouette {
  long count = 0;
  double cx = 0, cy = 0;  // centroid, in pixels from the top left corner
  int top = -1, bottom = -1, left = -1, right = -1;
};

inline Silhouette SilhouetteOf(const Picture& p, int threshold = 40) {
  Silhouette s;
  double sx = 0, sy = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (!p.Lit(x, y, threshold)) continue;
      ++s.count;
      sx += x + 0.5;
      sy += y + 0.5;
      if (s.top < 0) s.top = y;
      s.bottom = y;
      if (s.left < 0 || x < s.left) s.left = x;
      if (x > s.right) s.right = x;
    }
  if (s.count) {
    s.cx = sx / s.count;
    s.cy = sy / s.count;
  }
  return s;
}

// --- Models ---------------------------------------------------------------------------------------

// A material of one colour, no map.
inline kelta_test::Test3DSMaterial Paint(const std::string& name, unsigned char r, unsigned char g,
                                         unsigned char b) {
  kelta_test::Test3DSMaterial m;
  m.name = name;
  m.color24 = {r, g, b};
  return m;
}

// A closed box from (x0, y0, z0) to (x1, y1, z1) in the scene's frame, its
// faces turned outwards, all of them in `material`.
inline kelta_test::Test3DSObject SceneBox(const std::string& name, float x0, float y0, float z0, float x1,
                                          float y1, float z1, const std::string& material) {
  kelta_test::Test3DSObject o;
  o.name = name;
  // Corner i has x1 when bit 0 is set, y1 for bit 1, z1 for bit 2; scene
  // (X, Y, Z) is written as the file's (X, -Z, Y).
  for (int i = 0; i < 8; ++i) {
    const float x = (i & 1) ? x1 : x0, y = (i & 2) ? y1 : y0, z = (i & 4) ? z1 : z0;
    o.vertices.insert(o.vertices.end(), {x, -z, y});
  }
  // Each side counter-clockwise seen from outside: +z, -z, +x, -x, +y, -y.
  const std::uint16_t sides[6][4] = {{4, 5, 7, 6}, {0, 2, 3, 1}, {1, 3, 7, 5},
                                     {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}};
  for (const auto& q : sides) o.faces.insert(o.faces.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
  kelta_test::Test3DSGroup group{material, {}};
  for (std::uint16_t f = 0; f < 12; ++f) group.faces.push_back(f);
  o.groups.push_back(group);
  return o;
}

// One square of one colour in the scene's XY plane at depth z, facing the
// camera.
inline std::vector<unsigned char> SquareModel(float x0, float y0, float x1, float y1, float z = 0,
                                              unsigned char r = 230, unsigned char g = 230,
                                              unsigned char b = 230) {
  kelta_test::Test3DSModel m;
  m.materials.push_back(Paint("Paint", r, g, b));
  m.objects.push_back(kelta_test::SceneQuad("Square", x0, y0, x1, y1, "Paint", z));
  return kelta_test::Write3DS(m);
}

}  // namespace snapshot_test

#endif
