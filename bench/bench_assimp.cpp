// Loading through the assimp component: one load of each generated 1 MB
// model (bench/support/BenchMeshes.h) by Kelta_CAssimpLoader::Load (judging
// the format, assimp restricted to that one reader, normals, joining, the
// conversion into mesh objects and the colour textures) against assimp's own
// Importer::ReadFile with the same properties and post-processing steps,
// each building and destroying its model in a current OpenGL context.
//
//   LoadAssimp/Kelta_CAssimpLoader/<file>
//   LoadAssimp/assimp_ReadFile/<file>      the peer; counters: vertices and
//                                          triangles of the result
//   Read2M/Kelta_CAssimpLoader/<file>      the whole load of the torus of
//                                          2,000,000 triangles as binary STL,
//                                          binary and ASCII PLY, OBJ and OFF
//   Read2M/assimp_ReadFile/<file>          assimp's reading alone of the
//                                          same file (the loader's steps:
//                                          triangulation, sorting, the
//                                          validation): what reading the
//                                          format costs when assimp reads it
#include "BenchMeshes.h"
#include "BenchSupport.h"

#include "Kelta_CAssimpLoader.h"
#include "internal/AssimpFormat.h"
#include "internal/AssimpSettings.h"

#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void KeltaLoad(benchmark::State& state, std::string path) {
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  long long vertices = 0, triangles = 0;
  for (auto _ : state) {
    Kelta_CAssimpLoader loader;
    if (!loader.Load(name.data())) {
      state.SkipWithError("cannot load");
      return;
    }
    vertices = triangles = 0;
    for (const Kelta_MeshModel::Mesh& m : loader.Model()->meshes) {
      vertices += static_cast<long long>(m.VertexCount());
      triangles += static_cast<long long>(m.indices.size() / 3);
    }
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["triangles"] = static_cast<double>(triangles);
}

void AssimpReadFile(benchmark::State& state, std::string path, kelta::ModelFormat format) {
  long long vertices = 0, triangles = 0;
  for (auto _ : state) {
    Assimp::Importer importer;
    const kelta::AssimpSteps steps = kelta::ConfigureImporter(importer, format);
    const aiScene* scene = importer.ReadFile(path, steps.reading);
    if (!scene) {
      state.SkipWithError(importer.GetErrorString());
      return;
    }
    vertices = triangles = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      vertices += scene->mMeshes[m]->mNumVertices;
      triangles += scene->mMeshes[m]->mNumFaces;
    }
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["triangles"] = static_cast<double>(triangles);
}

}  // namespace

// The torus of 2,000,000 triangles in each format the loader reads it in.
std::vector<std::pair<std::string, std::string>> LargeFiles() {
  const kelta_bench::TorusGrid grid{1250, 800};
  std::vector<std::pair<std::string, std::string>> files;
  const auto add = [&files](const std::string& name, const std::vector<unsigned char>& bytes) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kelta-bench-" + std::to_string(getpid()) + "-" + name)).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    files.emplace_back(name, path);
  };
  add("torus_2000000.stl", kelta_bench::BenchStl(grid));
  add("torus_2000000_binary.ply", kelta_bench::BenchPly(grid));
  add("torus_2000000_ascii.ply", kelta_bench::BenchPlyAscii(grid));
  add("torus_2000000.obj", kelta_bench::BenchObj(grid));
  add("torus_2000000.off", kelta_bench::BenchOff(grid));
  return files;
}

kelta::ModelFormat FormatOf(const std::string& file) {
  if (file.find(".stl") != std::string::npos) return kelta::ModelFormat::Stl;
  if (file.find(".ply") != std::string::npos) return kelta::ModelFormat::Ply;
  if (file.find(".off") != std::string::npos) return kelta::ModelFormat::Off;
  return kelta::ModelFormat::Obj;
}

int main(int argc, char** argv) {
  kelta_bench::MakeContextCurrent();
  static const std::vector<std::pair<std::string, std::string>> large = LargeFiles();
  std::atexit([] {
    std::error_code ec;
    for (const auto& f : large) std::filesystem::remove(f.second, ec);
  });
  for (const auto& [file, path] : large) {
    benchmark::RegisterBenchmark(("Read2M/Kelta_CAssimpLoader/" + file).c_str(), KeltaLoad, path)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("Read2M/assimp_ReadFile/" + file).c_str(), AssimpReadFile, path, FormatOf(file))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  for (const auto& [file, path] : kelta_bench::BenchMeshFiles()) {
    const kelta::ModelFormat format =
        file.find(".stl") != std::string::npos ? kelta::ModelFormat::Stl : kelta::ModelFormat::Obj;
    benchmark::RegisterBenchmark(("LoadAssimp/Kelta_CAssimpLoader/" + file).c_str(), KeltaLoad, path)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("LoadAssimp/assimp_ReadFile/" + file).c_str(), AssimpReadFile, path, format)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
