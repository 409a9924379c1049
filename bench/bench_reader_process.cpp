// The cost of reading in the reader process: Kelta_CAssimpLoader::Read of
// the same OBJ file in the calling process and through kelta_model_reader
// (a process start, its limits, the arrays back through the pipe and their
// check), at sizes from a two-triangle square to millions of triangles, so
// that the table shows how the cost grows with the model.
//
//   ReaderProcess/in_process/<file>       the peer: assimp in this process,
//                                         read again and again (its freed
//                                         memory reused)
//   ReaderProcess/fresh_process/<file>    the same read once in a fresh
//                                         process, as a program reads a file
//                                         once: the reader program with its
//                                         answer thrown away
//   ReaderProcess/reader_process/<file>   the same read by the reader
//                                         process; counters: triangles, MB
//                                         of arrays brought back
#include "Kelta_CAssimpLoader.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A flat grid of n x n squares as OBJ text: 2 n^2 triangles, (n + 1)^2
// vertices.
std::string ObjGrid(int n) {
  std::string obj;
  char line[64];
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      std::snprintf(line, sizeof line, "v %d %d %.3f\n", i, j, 0.001 * ((i * 7 + j * 13) % 100));
      obj += line;
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1, c = a + n + 1;
      std::snprintf(line, sizeof line, "f %d %d %d %d\n", a, a + 1, c + 1, c);
      obj += line;
    }
  return obj;
}

struct File {
  std::string name, path;
};

const std::vector<File>& Files() {
  static const std::vector<File> files = [] {
    std::vector<File> out;
    // A two-triangle square as STL and as OBJ (assimp's OBJ reader fills a
    // 16 MB line cache, which a fresh process takes as new pages); grids of
    // about 10 MB (500,000 triangles) and 45 MB (2,000,000 triangles).
    const std::string stl =
        "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\nendloop\nendfacet\n"
        "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid s\n";
    const std::pair<const char*, std::string> texts[] = {
        {"square.stl", stl}, {"square.obj", ObjGrid(1)}, {"grid-10MB.obj", ObjGrid(500)}, {"grid-45MB.obj", ObjGrid(1000)}};
    for (const auto& [name, text] : texts) {
      const std::string path =
          (std::filesystem::temp_directory_path() / ("kelta-bench-" + std::to_string(getpid()) + "-" + name)).string();
      std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
      out.push_back({name, path});
    }
    return out;
  }();
  return files;
}

void Read(benchmark::State& state, const std::string& path, bool inReader) {
  Kelta_CAssimpLoader::ReaderProcess reader;
  reader.enabled = inReader;
  reader.program = KELTA_MODEL_READER;
  double triangles = 0, bytes = 0;
  for (auto _ : state) {
    Kelta_CAssimpLoader loader;
    loader.SetReaderProcess(reader);
    std::string why;
    if (!loader.Read(path.c_str(), &why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    triangles = bytes = 0;
    for (const Kelta_MeshModel::Mesh& m : loader.Model()->meshes) {
      triangles += static_cast<double>(m.indices.size() / 3);
      bytes += 4.0 * static_cast<double>(m.vertices.size() + m.normals.size() + m.texCoords.size() + m.indices.size()) +
               static_cast<double>(m.colours.size());
    }
  }
  state.counters["triangles"] = triangles;
  state.counters["array_MB"] = bytes / 1e6;
}

// The reader program run to its end on the file, its answer going to
// /dev/null.
void FreshProcess(benchmark::State& state, const std::string& path) {
  std::string program = KELTA_MODEL_READER, memory = "4096", seconds = "300", inside = "inside", file = path;
  char* argv[] = {&program[0], &memory[0], &seconds[0], &inside[0], &file[0], nullptr};
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const bool ran = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0 &&
                     waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!ran) {
      state.SkipWithError("the reader program did not read the file");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const File& f : Files()) {
    benchmark::RegisterBenchmark(("ReaderProcess/fresh_process/" + f.name).c_str(),
                                 [path = f.path](benchmark::State& state) { FreshProcess(state, path); })
        ->Unit(benchmark::kMillisecond);
    for (const bool inReader : {false, true}) {
      benchmark::RegisterBenchmark(
          (std::string("ReaderProcess/") + (inReader ? "reader_process/" : "in_process/") + f.name).c_str(),
          [path = f.path, inReader](benchmark::State& state) { Read(state, path, inReader); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const File& f : Files()) std::remove(f.path.c_str());
  return 0;
}
