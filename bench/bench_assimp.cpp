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
#include "BenchMeshes.h"
#include "BenchSupport.h"

#include "Kelta_CAssimpLoader.h"
#include "internal/AssimpFormat.h"
#include "internal/AssimpSettings.h"

#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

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

int main(int argc, char** argv) {
  kelta_bench::MakeContextCurrent();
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
