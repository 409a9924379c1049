// The assimp loader: Kelta_CAssimpLoader::Load on the input written as a file
// named by the format the loader judges it to be (".obj" when it judges none,
// so that OBJ text is read too), beside the scratch folder's texture images
// and an MTL file naming them; then one drawing and the destruction that
// deletes the textures. Reading covers the format judgement, the checks of
// announced counts, assimp with its post-processing, the conversion into
// mesh objects and the texture decoding.
//
// With KELTA_FUZZ_READER naming a reader program (kelta_model_reader, best
// one built without sanitizers, so that its address-space limit holds), the
// loader reads through that reader process, as the programs do: whatever
// the input does to the reader, the harness's process must go on, and a
// model that comes back must keep the promises below.
//
// Besides the sanitizers, the harness checks what the conversion promises so
// that drawing never reads outside the arrays: arrays as long as their counts, every index naming a
// vertex of its object, every group's material in the model, and the
// boundaries holding every vertex.
#include "FuzzSupport.h"
#include "FuzzTextures.h"

#include "Kelta_CAssimpLoader.h"
#include "internal/AssimpFormat.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kHarness = "assimp";

void CheckModel(const Kelta_CAssimpLoader& loader) {
  const Kelta_MeshModel& model = *loader.Model();
  Kelta_CPoint lo, hi;
  const_cast<Kelta_CAssimpLoader&>(loader).GetBoundaries(&lo, &hi);
  KELTA_FUZZ_CHECK(kHarness, !model.meshes.empty());
  for (const Kelta_MeshModel::Mesh& m : model.meshes) {
    const std::size_t vertices = m.VertexCount();
    KELTA_FUZZ_CHECK(kHarness, vertices > 0 && m.vertices.size() == 3 * vertices);
    // A point cloud's points have no normals and are drawn untextured.
    const bool points = m.primitive == Kelta_MeshModel::Primitive::Points;
    KELTA_FUZZ_CHECK(kHarness, m.normals.size() == (points ? 0 : 3 * vertices));
    KELTA_FUZZ_CHECK(kHarness, m.texCoords.empty() || m.texCoords.size() == 2 * vertices);
    KELTA_FUZZ_CHECK(kHarness, m.colours.empty() || m.colours.size() == 4 * vertices);
    KELTA_FUZZ_CHECK(kHarness, !m.indices.empty() && (points || m.indices.size() % 3 == 0));
    KELTA_FUZZ_CHECK(kHarness, m.material >= 0 && static_cast<std::size_t>(m.material) < model.materials.size());
    KELTA_FUZZ_CHECK(kHarness, points || model.materials[static_cast<std::size_t>(m.material)].kind !=
                                             Kelta_MeshModel::TextureKind::None);
    for (std::uint32_t index : m.indices) KELTA_FUZZ_CHECK(kHarness, index < vertices);
    for (std::size_t v = 0; v < vertices; ++v) {
      const float* p = &m.vertices[3 * v];
      // NaN coordinates compare false everywhere; they stay outside the box.
      if (p[0] != p[0] || p[1] != p[1] || p[2] != p[2]) continue;
      KELTA_FUZZ_CHECK(kHarness, p[0] >= lo.x && p[0] <= hi.x && p[1] >= lo.y && p[1] <= hi.y &&
                                     p[2] >= lo.z && p[2] <= hi.z);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelta_fuzz::EnsureContext();
  kelta_fuzz::WriteScratchTextures();
  static const std::string mtl = [] {
    const std::string text =
        "newmtl paint\nKd 1 0 0\nmap_Kd tex.tga\nnewmtl wood\nmap_Kd .\\TEX.BMP\nnewmtl photo\nmap_Kd tex.jpg\n";
    return kelta_fuzz::WriteScratchFile("in.mtl", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }();
  (void)mtl;
  const kelta::ModelFormat format =
      kelta::JudgeFormat(data, std::min(size, kelta::kFormatHeadBytes), size, "in.obj");
  const std::string ext = kelta::IsReadByAssimp(format) ? kelta::FormatExtension(format) : "obj";
  std::string path = kelta_fuzz::WriteScratchFile("in." + ext, data, size);

  static const Kelta_CAssimpLoader::ReaderProcess reader = [] {
    Kelta_CAssimpLoader::ReaderProcess r;
    const char* program = std::getenv("KELTA_FUZZ_READER");
    r.enabled = program && *program;
    if (r.enabled) r.program = program;
    r.memoryMB = 1024;
    r.seconds = 5;
    return r;
  }();
  Kelta_CAssimpLoader loader;
  loader.SetReaderProcess(reader);
  if (loader.Load(path.data())) {
    CheckModel(loader);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    loader.Render();
    KELTA_FUZZ_CHECK(kHarness, glGetError() == GL_NO_ERROR);
  }
  return 0;
}
