// Memory: the peak resident memory that loading the large generated model
// adds to a process, against the size of the model's own arrays plus the
// file. Each load runs in a new process (this program started again with
// --child), so that no earlier allocation lends it memory: the child makes
// its OpenGL context, resets the kernel's high-water mark of its resident
// set, loads, and reports the mark's rise over its resident set before the
// load.
//
//   Memory/<contender>/grid_8x65522   counters: peak (bytes the load added
//                                     at its peak), file (bytes), arrays
//                                     (Model_3DS and Kelta_MeshModel: their arrays' bytes)
//
//   Memory/<contender>/torus.stl, torus.obj   the assimp loader's models
//                                     (bench/support/BenchMeshes.h) by
//                                     CAssimpLoader_Load and by assimp's own
//                                     ReadFile with the same steps
//
// and the same for one decode of a generated 4096 x 4096 baseline JPEG:
//
//   Memory/<decoder>/jpeg_4096x4096   decoders: JPEGLoad (the texture
//                                     loader's buffer), JpegFileToRGB, and
//                                     the peer stb_image's stbi_load; counters:
//                                     peak, file, image (bytes of the buffer
//                                     returned)
#include "Bench3DS.h"
#include "BenchSupport.h"

#include "Jpegfile.h"
#include "Kelta_C3DSLoader3.h"
#include "Model_3DS.h"

#include <benchmark/benchmark.h>

#include <lib3ds/file.h>

#ifdef KELTA_BENCH_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif
#ifdef KELTA_BENCH_HAVE_ASSIMP_LOADER
#include "BenchMeshes.h"
#include "Kelta_CAssimpLoader.h"
#include "internal/AssimpFormat.h"
#include "internal/AssimpSettings.h"
#endif

// The peer JPEG decoder, compiled here with internal linkage and only its
// JPEG reader.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>

#include <spawn.h>     // Required for: posix_spawn
#include <sys/wait.h>  // Required for: waitpid
#include <unistd.h>    // Required for: pipe, read

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when absent.
long long StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return std::stoll(line.substr(key.size())) * 1024;
  return -1;
}

template <typename T, typename A>
std::size_t BytesOf(const std::vector<T, A>& v) {
  return v.capacity() * sizeof(T);
}

std::size_t ArrayBytes(const Model_3DS& model) {
  std::size_t n = 0;
  for (const Model_3DS::MeshObject& o : model.objects) {
    n += BytesOf(o.vertices) + BytesOf(o.normals) + BytesOf(o.texCoords) + BytesOf(o.indices);
    for (const Model_3DS::FaceGroup& g : o.groups) n += BytesOf(g.indices);
  }
  return n;
}

std::size_t ArrayBytes(const Kelta_MeshModel& model) {
  std::size_t n = 0;
  for (const Kelta_MeshModel::Mesh& m : model.meshes)
    n += BytesOf(m.vertices) + BytesOf(m.normals) + BytesOf(m.texCoords) + BytesOf(m.colours) + BytesOf(m.indices);
  return n;
}

// The child's side: one load of `path` by `contender`; prints
// "<peak> <arrays>" on standard output. Returns the exit status.
int Child(const std::string& contender, const std::string& path) {
  kelta_bench::MakeContextCurrent();
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const long long before = StatusBytes("VmRSS");
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";  // resets VmHWM to the current resident set
  }
  std::size_t arrays = 0;
  bool ok = false;
  // Each model stays alive until the mark is read.
  Model_3DS model;
  Kelta_C3DSLoader3 loader;
  Lib3dsFile* file = nullptr;
#ifdef KELTA_BENCH_HAVE_ASSIMP
  Assimp::Importer importer;
#endif
#ifdef KELTA_BENCH_HAVE_ASSIMP_LOADER
  Kelta_CAssimpLoader assimpLoader;
#endif
  unsigned char* image = nullptr;  // a decoded JPEG, new[] (stb: malloc)
  unsigned int width = 0, height = 0;
  if (contender == "JPEGLoad") {
    image = JPEGLoad(path.c_str(), &width, &height);
    ok = image != nullptr;
    arrays = static_cast<std::size_t>((width * 3 + 3) / 4 * 4) * height;
  } else if (contender == "JpegFileToRGB") {
    image = JpegFile::JpegFileToRGB(path.c_str(), &width, &height);
    ok = image != nullptr;
    arrays = static_cast<std::size_t>(width) * 3 * height;
  } else if (contender == "stbi_load") {
    int w = 0, h = 0, channels = 0;
    image = stbi_load(path.c_str(), &w, &h, &channels, 3);
    ok = image != nullptr;
    arrays = static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(h);
  } else if (contender == "Model3DS_Load") {
    ok = model.Load(name.data()) == 1;
    arrays = ArrayBytes(model);
  } else if (contender == "C3DSLoader3_Load") {
    ok = loader.Load(name.data()) == 1;
  } else if (contender == "lib3ds_file_load") {
    file = lib3ds_file_load(path.c_str());
    ok = file != nullptr;
#ifdef KELTA_BENCH_HAVE_ASSIMP
  } else if (contender == "assimp_ReadFile") {
    ok = importer.ReadFile(path, 0) != nullptr;
#endif
#ifdef KELTA_BENCH_HAVE_ASSIMP_LOADER
  } else if (contender == "CAssimpLoader_Load") {
    ok = assimpLoader.Load(name.data()) == 1;
    if (ok) arrays = ArrayBytes(*assimpLoader.Model());
  } else if (contender == "assimp_ReadFile_steps") {
    // The loader's properties and steps, in one ReadFile.
    const kelta::ModelFormat format =
        path.find(".stl") != std::string::npos ? kelta::ModelFormat::Stl : kelta::ModelFormat::Obj;
    const kelta::AssimpSteps steps = kelta::ConfigureImporter(importer, format);
    ok = importer.ReadFile(path, steps.reading) != nullptr;
#endif
  }
  const long long peak = StatusBytes("VmHWM");
  std::fflush(stdout);
  std::printf("\nRESULT %lld %zu\n", peak - before, arrays);
  std::fflush(stdout);
  if (file) lib3ds_file_free(file);
  if (contender == "stbi_load")
    stbi_image_free(image);
  else
    delete[] image;
  return ok ? 0 : 1;
}

// Runs the child and reads its result line.
bool RunChild(const std::string& contender, const std::string& path, long long* peak, std::size_t* arrays) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args{self, "--child", contender, path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  const std::size_t at = out.rfind("RESULT ");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return false;
  return std::sscanf(out.c_str() + at, "RESULT %lld %zu", peak, arrays) == 2;
}

// `sizeCounter` names the second figure the child reports: "arrays" for a
// model's arrays, "image" for a decoded picture's buffer.
void PeakMemory(benchmark::State& state, std::string contender, std::string path, std::string sizeCounter) {
  long long peak = 0;
  std::size_t arrays = 0;
  for (auto _ : state)
    if (!RunChild(contender, path, &peak, &arrays)) state.SkipWithError("the measuring process failed");
  state.counters["peak"] = static_cast<double>(peak);
  state.counters["file"] = static_cast<double>(std::filesystem::file_size(path));
  if (arrays) state.counters[sizeCounter] = static_cast<double>(arrays);
}

// A side x side baseline JPEG of quality 90: smooth gradients under a
// little noise, so that it compresses like a photograph.
const std::string& ScratchJpeg(unsigned side) {
  const std::string& path = kelta_bench::ScratchFile("jpeg" + std::to_string(side), {}, ".jpg");
  std::vector<unsigned char> rgb(static_cast<std::size_t>(side) * side * 3);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    const std::size_t pixel = i / 3, x = pixel % side, y = pixel / side;
    rgb[i] = static_cast<unsigned char>((x * (i % 3 + 1) + y) / 32 + (noise >> 28));
  }
  if (!JpegFile::RGBToJpegFile(path.c_str(), rgb.data(), side, side, 1, 90)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], argv[3]);

  const std::string grid = kelta_bench::ScratchFile("grid", kelta_bench::LargeModel());
  for (const char* contender : {"Model3DS_Load", "C3DSLoader3_Load", "lib3ds_file_load"
#ifdef KELTA_BENCH_HAVE_ASSIMP
                                ,
                                "assimp_ReadFile"
#endif
       })
    benchmark::RegisterBenchmark((std::string("Memory/") + contender + "/grid_8x65522").c_str(), PeakMemory,
                                 contender, grid, "arrays")
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
#ifdef KELTA_BENCH_HAVE_ASSIMP_LOADER
  // The assimp loader's generated 1 MB models, by the loader and by assimp's
  // ReadFile with the same steps.
  for (const auto& [file, path] : kelta_bench::BenchMeshFiles())
    for (const char* contender : {"CAssimpLoader_Load", "assimp_ReadFile_steps"})
      benchmark::RegisterBenchmark((std::string("Memory/") + contender + "/" + file).c_str(), PeakMemory,
                                   contender, path, "arrays")
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
#endif
  const std::string jpeg = ScratchJpeg(4096);
  for (const char* decoder : {"JPEGLoad", "JpegFileToRGB", "stbi_load"})
    benchmark::RegisterBenchmark((std::string("Memory/") + decoder + "/jpeg_4096x4096").c_str(), PeakMemory,
                                 decoder, jpeg, "image")
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
