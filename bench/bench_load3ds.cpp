// Loading 3DS files: Model_3DS::Load against lib3ds_file_load on the same
// files, with reading the file into a new buffer as the floor. The files
// are a generated large model (8 objects, each a 182 x 182 grid: 33,124
// vertices and 65,522 faces, near the format's 65,535-face limit, with one
// material without a map) and the real-world models.
// The real-world models measured are those that load without a message.
//
// Each iteration loads and destroys a model. glibc hands the freed memory of
// the large model back to the system between iterations (it trims the heap
// once the free top exceeds twice the largest block freed so far), so every
// iteration pays for faulting in some 22 MB afresh, while the floor's one
// buffer stays in the heap. To see the steady-state cost without that, run
// with GLIBC_TUNABLES=glibc.malloc.trim_threshold=1000000000:glibc.malloc.mmap_threshold=1000000000
#include "BenchSupport.h"

#include "Model_3DS.h"
#include "internal/ByteReader.h"  // Required for: kelta::ReadFileBytes, as Load reads files

#include <benchmark/benchmark.h>

#include <lib3ds/file.h>

#include <unistd.h>  // Required for: getpid

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// --- The generated model ---------------------------------------------------------

class ChunkWriter {
public:
  explicit ChunkWriter(std::uint16_t id) { U16(id).U32(0); }
  ChunkWriter& U16(std::uint16_t v) {
    bytes_.push_back(static_cast<unsigned char>(v));
    bytes_.push_back(static_cast<unsigned char>(v >> 8));
    return *this;
  }
  ChunkWriter& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
  }
  ChunkWriter& F32(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return U32(u);
  }
  ChunkWriter& Str(const char* s) {
    bytes_.insert(bytes_.end(), s, s + std::strlen(s) + 1);
    return *this;
  }
  ChunkWriter& Add(const ChunkWriter& child) {
    const std::vector<unsigned char> b = child.Bytes();
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> b = bytes_;
    const std::uint32_t n = static_cast<std::uint32_t>(b.size());
    for (int i = 0; i < 4; ++i) b[2 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(n >> (8 * i));
    return b;
  }

private:
  std::vector<unsigned char> bytes_;
};

constexpr int kGrid = 182;  // vertices per side
constexpr int kObjects = 8;

std::vector<unsigned char> LargeModel() {
  ChunkWriter edit(0x3D3D);
  ChunkWriter material(0xAFFF);
  material.Add(ChunkWriter(0xA000).Str("Grid"));
  ChunkWriter diffuse(0xA020);
  ChunkWriter rgb(0x0011);
  rgb.U16(0x80C0).U16(0xFF00);  // bytes C0 80 00: only the first three are read
  diffuse.Add(rgb);
  material.Add(diffuse);
  edit.Add(material);
  for (int o = 0; o < kObjects; ++o) {
    ChunkWriter vertices(0x4110);
    vertices.U16(kGrid * kGrid);
    for (int i = 0; i < kGrid; ++i)
      for (int j = 0; j < kGrid; ++j)
        vertices.F32(static_cast<float>(j)).F32(static_cast<float>(i)).F32(std::sin(0.1f * i) * std::cos(0.1f * j) + o);
    const int faces = 2 * (kGrid - 1) * (kGrid - 1);
    ChunkWriter faceList(0x4120);
    faceList.U16(static_cast<std::uint16_t>(faces));
    for (int i = 0; i + 1 < kGrid; ++i)
      for (int j = 0; j + 1 < kGrid; ++j) {
        const auto v = static_cast<std::uint16_t>(i * kGrid + j);
        const auto right = static_cast<std::uint16_t>(v + 1), up = static_cast<std::uint16_t>(v + kGrid);
        faceList.U16(v).U16(right).U16(static_cast<std::uint16_t>(up + 1)).U16(7);
        faceList.U16(v).U16(static_cast<std::uint16_t>(up + 1)).U16(up).U16(7);
      }
    ChunkWriter group(0x4130);
    group.Str("Grid").U16(static_cast<std::uint16_t>(faces));
    for (int f = 0; f < faces; ++f) group.U16(static_cast<std::uint16_t>(f));
    faceList.Add(group);
    ChunkWriter mesh(0x4100);
    mesh.Add(vertices).Add(faceList);
    ChunkWriter object(0x4000);
    const std::string name = "Grid" + std::to_string(o);
    object.Str(name.c_str()).Add(mesh);
    edit.Add(object);
  }
  ChunkWriter main(0x4D4D);
  main.Add(edit);
  return main.Bytes();
}

// The generated model in a scratch file, removed at exit.
const std::string& LargeModelPath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() /
                           ("kelta-bench-grid-" + std::to_string(getpid()) + ".3ds"))
                              .string();
    const std::vector<unsigned char> bytes = LargeModel();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    std::atexit([] { std::filesystem::remove(LargeModelPath()); });
    return p;
  }();
  return path;
}

// --- The measurements -------------------------------------------------------------

// The floor: the same file read into a new buffer.
void ReadFloor(benchmark::State& state, const std::string& path) {
  std::size_t size = 0;
  for (auto _ : state) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    std::fseek(f.get(), 0, SEEK_END);
    size = static_cast<std::size_t>(std::ftell(f.get()));
    std::rewind(f.get());
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    if (std::fread(buffer.get(), 1, size, f.get()) != size) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Model_3DS::Load: read, walk, normals, texture coordinates and textures; the
// model is destroyed in each iteration too.
void Model3DSLoad(benchmark::State& state, const std::string& path) {
  kelta_bench::MakeContextCurrent();
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  for (auto _ : state) {
    Model_3DS model;
    std::vector<char> writable = name;
    if (!model.Load(writable.data())) state.SkipWithError("Load failed");
    benchmark::DoNotOptimize(model.objects.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

// The same without the textures: reading the file and walking it, as
// lib3ds_file_load does; for models whose texture images dominate Load.
void Model3DSRead(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::vector<unsigned char> bytes;
    if (!kelta::ReadFileBytes(path.c_str(), &bytes)) state.SkipWithError("read failed");
    Model_3DS model;
    if (!model.LoadFromBytes(std::move(bytes), path.c_str())) state.SkipWithError("LoadFromBytes failed");
    benchmark::DoNotOptimize(model.objects.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void Lib3dsLoad(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    Lib3dsFile* f = lib3ds_file_load(path.c_str());
    if (!f) state.SkipWithError("lib3ds_file_load failed");
    benchmark::DoNotOptimize(f);
    lib3ds_file_free(f);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void Register(const std::string& label, const std::string& path) {
  benchmark::RegisterBenchmark(("Floor/" + label).c_str(), ReadFloor, path)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("Model3DS_Load/" + label).c_str(), Model3DSLoad, path)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("Model3DS_ReadOnly/" + label).c_str(), Model3DSRead, path)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("lib3ds_file_load/" + label).c_str(), Lib3dsLoad, path)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register("grid_8x65522", LargeModelPath());
  const std::string shared = kelta_bench::SharedModelsDir();
  if (shared.empty()) {
    std::fprintf(stderr, "real-world models not found (../shared/models/3ds); measuring the generated one only\n");
  } else {
    for (const char* file : {"test1.3ds", "fels.3ds", "testFormatDetection",
                             "CameraRollAnimWithChildObject.3ds"})
      Register(file, shared + "/" + file);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
