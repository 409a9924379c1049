// Scene-graph core: the matrix product on the OpenGL stack against the
// written-out product, and AddChild and the global-matrix computation on
// chains of objects.
#include "BenchSupport.h"

#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"
#include "Kelta_Matrix.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two affine matrices with rotation, scale and translation.
void SampleMatrices(float A[4][4], float B[4][4]) {
  Kelta_SetIdentityMatrix(A);
  Kelta_SetIdentityMatrix(B);
  A[0][0] = 0.8f, A[0][1] = 0.6f, A[1][0] = -0.6f, A[1][1] = 0.8f, A[3][0] = 1, A[3][1] = 2, A[3][2] = 3;
  B[1][1] = 0.6f, B[1][2] = 0.8f, B[2][1] = -0.8f, B[2][2] = 0.6f, B[0][0] = 2, B[3][2] = -5;
}

void BM_MultMatrix_GLStack(benchmark::State& state) {
  kelta_bench::MakeContextCurrent();
  glMatrixMode(GL_MODELVIEW);
  float A[4][4], B[4][4], R[4][4];
  SampleMatrices(A, B);
  for (auto _ : state) {
    Kelta_MultMatrix(A, B, R);
    benchmark::DoNotOptimize(R);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MultMatrix_GLStack);

void BM_MultMatrix2_WrittenOut(benchmark::State& state) {
  float A[4][4], B[4][4], R[4][4];
  SampleMatrices(A, B);
  for (auto _ : state) {
    benchmark::DoNotOptimize(A);
    Kelta_MultMatrix2(A, B, R);
    benchmark::DoNotOptimize(R);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MultMatrix2_WrittenOut);

// The toolkit, started once; its banner goes to standard output.
Kelta_CGeometricObject* Root() {
  static Kelta_CGeometricObject* root = [] {
    kelta_bench::MakeContextCurrent();
    Kelta_CGeometricObject* r = Kelta_Init(nullptr);
    std::fflush(stdout);
    return r;
  }();
  return root;
}

// A chain of `depth` objects below the root, each turned, scaled slightly
// and moved against its parent.
struct Chain {
  std::vector<std::unique_ptr<Kelta_CGeometricObject>> objects;
  Kelta_CGeometricObject* deepest = nullptr;

  explicit Chain(int depth) {
    Kelta_CGeometricObject* parent = Root();
    for (int i = 0; i < depth; ++i) {
      objects.push_back(std::make_unique<Kelta_CGeometricObject>(("link" + std::to_string(i)).c_str()));
      Kelta_CGeometricObject* o = objects.back().get();
      parent->AddChild(o);
      o->TranslateBy(1, 0.5f, 0);
      o->RotateBy(7, 0, 0, 1);
      o->ScaleBy(1.01f, 1.01f, 1.01f);
      parent = o;
    }
    deepest = parent;
  }
  ~Chain() { objects.front()->Remove(nullptr); }
};

void BM_AddChild_Chain(benchmark::State& state) {
  Root();
  glMatrixMode(GL_MODELVIEW);
  Chain chain(static_cast<int>(state.range(0)));
  Kelta_CGeometricObject leaf("leaf");
  chain.deepest->AddChild(&leaf);
  // Re-adding the leaf below the deepest link: the leaf's global matrix
  // along depth + 1 links, the parent's along depth links, one inverse.
  for (auto _ : state) benchmark::DoNotOptimize(chain.deepest->AddChild(&leaf));
  leaf.Remove(nullptr);
}
BENCHMARK(BM_AddChild_Chain)->Arg(10)->Arg(100);

void BM_CalculateGlobalTransformationMatrix_Chain(benchmark::State& state) {
  Root();
  glMatrixMode(GL_MODELVIEW);
  Chain chain(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    chain.deepest->CalculateGlobalTransformationMatrix();
    benchmark::DoNotOptimize(chain.deepest->GlobalTransformationMatrix);
  }
}
BENCHMARK(BM_CalculateGlobalTransformationMatrix_Chain)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
