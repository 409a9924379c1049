// Loading 3DS files, four readers side by side on the same files:
//   Model3DS_Load          the toolkit's own reader (read, walk, normals,
//                          texture coordinates, colour textures)
//   C3DSLoader3_Load       the toolkit's lib3ds loader (checks, lib3ds read,
//                          node set-up, evaluation)
//   Model3DS_Load_OneThread  the same on the caller's thread alone (the
//                          reader's objects otherwise share the processors)
//   Model3DS_ReadOnly      the toolkit's reader without the textures
//                          (LoadFromBytes on the file's bytes)
//   lib3ds_file_load       lib3ds alone
//   assimp_ReadFile        assimp's Importer::ReadFile, no post-processing
// with reading the file into a new buffer as the floor. Every contender
// builds and destroys its model in each iteration.
//
// Files: the generated large grid model, the generated 200-object model,
// the two liver models and the real-world models without texture maps.
//
// Each iteration loads and destroys a model. glibc hands the freed memory of
// the large model back to the system between iterations (it trims the heap
// once the free top exceeds twice the largest block freed so far), so every
// iteration pays for faulting in some 22 MB afresh, while the floor's one
// buffer stays in the heap. To see the steady-state cost without that, run
// with GLIBC_TUNABLES=glibc.malloc.trim_threshold=1000000000:glibc.malloc.mmap_threshold=1000000000
#include "Bench3DS.h"
#include "BenchSupport.h"

#include "Kelta_C3DSLoader3.h"
#include "Model_3DS.h"
#include "internal/FileRead.h"         // Required for: kelta::ReadFileBytes, as Load reads files
#include "internal/Model3DSThreads.h"  // Required for: the reader on one thread

#include <benchmark/benchmark.h>

#include <lib3ds/file.h>

#ifdef KELTA_BENCH_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<char> Writable(const std::string& s) {
  std::vector<char> v(s.begin(), s.end());
  v.push_back('\0');
  return v;
}

void SetBytes(benchmark::State& state, const std::string& path) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// The floor: the same file read into a new buffer.
void ReadFloor(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
      state.SkipWithError("cannot open");
      break;
    }
    std::fseek(f.get(), 0, SEEK_END);
    const auto size = static_cast<std::size_t>(std::ftell(f.get()));
    std::rewind(f.get());
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    if (std::fread(buffer.get(), 1, size, f.get()) != size) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.get());
  }
  SetBytes(state, path);
}

void Model3DSLoad(benchmark::State& state, const std::string& path) {
  kelta_bench::MakeContextCurrent();
  const std::vector<char> name = Writable(path);
  for (auto _ : state) {
    Model_3DS model;
    std::vector<char> writable = name;
    if (!model.Load(writable.data())) state.SkipWithError("Load failed");
    benchmark::DoNotOptimize(model.objects.data());
  }
  SetBytes(state, path);
}

void Model3DSLoadOneThread(benchmark::State& state, const std::string& path) {
  kelta::SetObjectReadingThreads(1);
  Model3DSLoad(state, path);
  kelta::SetObjectReadingThreads(0);
}

void C3DSLoader3Load(benchmark::State& state, const std::string& path) {
  kelta_bench::MakeContextCurrent();
  const std::vector<char> name = Writable(path);
  for (auto _ : state) {
    Kelta_C3DSLoader3 loader;
    std::vector<char> writable = name;
    if (!loader.Load(writable.data())) state.SkipWithError("Load failed");
    benchmark::DoNotOptimize(loader.file);
  }
  SetBytes(state, path);
}

void Model3DSRead(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::vector<unsigned char> bytes;
    if (!kelta::ReadFileBytes(path.c_str(), &bytes)) state.SkipWithError("read failed");
    Model_3DS model;
    if (!model.LoadFromBytes(std::move(bytes), path.c_str())) state.SkipWithError("LoadFromBytes failed");
    benchmark::DoNotOptimize(model.objects.data());
  }
  SetBytes(state, path);
}

void Lib3dsLoad(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    Lib3dsFile* f = lib3ds_file_load(path.c_str());
    if (!f) state.SkipWithError("lib3ds_file_load failed");
    benchmark::DoNotOptimize(f);
    if (f) lib3ds_file_free(f);
  }
  SetBytes(state, path);
}

#ifdef KELTA_BENCH_HAVE_ASSIMP
void AssimpLoad(benchmark::State& state, const std::string& path) {
  Assimp::Importer importer;
  for (auto _ : state) {
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) state.SkipWithError(importer.GetErrorString());
    benchmark::DoNotOptimize(scene);
    importer.FreeScene();
  }
  SetBytes(state, path);
}
#endif

template <typename Fn>
void Add(const std::string& contender, const std::string& label, Fn fn, const std::string& path) {
  benchmark::RegisterBenchmark(("Load/" + contender + "/" + label).c_str(), fn, path)
      ->Unit(benchmark::kMicrosecond);
}

void Register(const std::string& label, const std::string& path) {
  Add("Floor", label, ReadFloor, path);
  Add("Model3DS_Load", label, Model3DSLoad, path);
  Add("Model3DS_Load_OneThread", label, Model3DSLoadOneThread, path);
  Add("Model3DS_ReadOnly", label, Model3DSRead, path);
  Add("C3DSLoader3_Load", label, C3DSLoader3Load, path);
  Add("lib3ds_file_load", label, Lib3dsLoad, path);
#ifdef KELTA_BENCH_HAVE_ASSIMP
  Add("assimp_ReadFile", label, AssimpLoad, path);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifndef KELTA_BENCH_HAVE_ASSIMP
  std::fprintf(stderr, "assimp not found at configure time: its column stays empty (make bench installs it)\n");
#endif
  Register("grid_8x65522", kelta_bench::ScratchFile("grid", kelta_bench::LargeModel()));
  Register("objects_200x1000_20mat", kelta_bench::ScratchFile("objects", kelta_bench::ManyObjectsModel()));
  for (const char* liver : {"SomenteParenquima.3ds", "SomenteVeiasLight.3ds"}) {
    const std::string path = kelta_bench::LiverModel(liver);
    if (path.empty())
      std::fprintf(stderr, "liver model %s not found: build the liver_models target first\n", liver);
    else
      Register(liver, path);
  }
  const std::string shared = kelta_bench::SharedModelsDir();
  if (shared.empty()) {
    std::fprintf(stderr, "real-world models not found (../shared/models/3ds); measuring the generated ones only\n");
  } else {
    for (const char* file : kelta_bench::kRealModels) Register(file, shared + "/" + file);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
