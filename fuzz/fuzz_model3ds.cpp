// The built-in 3DS reader: Model_3DS::Load through its loader object, which
// reads the file, makes the materials' textures (map names find the scratch
// folder's images) and finishes the normals; then one drawing with the
// normals shown, and the destruction that deletes the textures.
//
// Besides the sanitizers, the harness checks what the reader promises so
// that drawing never reads outside the model's arrays: every array has the
// length its count says, and every index of a material group names a vertex
// of its object.
#include "FuzzSupport.h"
#include "FuzzTextures.h"

#include "Kelta_C3DSLoader.h"
#include "Model_3DS.h"

#include <GL/gl.h>

#include <string>

namespace {

constexpr const char* kHarness = "model3ds";

void CheckModel(const Model_3DS& model) {
  KELTA_FUZZ_CHECK(kHarness, model.objectCount == static_cast<int>(model.objects.size()));
  KELTA_FUZZ_CHECK(kHarness, model.materialCount == static_cast<int>(model.materials.size()));
  for (const Model_3DS::Material& m : model.materials) {
    KELTA_FUZZ_CHECK(kHarness, m.name[sizeof m.name - 1] == '\0');
    KELTA_FUZZ_CHECK(kHarness, m.texture.id == 0 || glIsTexture(m.texture.id));
  }
  for (const Model_3DS::MeshObject& o : model.objects) {
    const auto vertices = static_cast<std::size_t>(o.vertexCount);
    KELTA_FUZZ_CHECK(kHarness, o.name[sizeof o.name - 1] == '\0');
    KELTA_FUZZ_CHECK(kHarness, o.vertices.size() == 3 * vertices);
    KELTA_FUZZ_CHECK(kHarness, o.normals.size() == 3 * vertices);
    KELTA_FUZZ_CHECK(kHarness, o.texCoords.size() >= 2 * vertices);
    KELTA_FUZZ_CHECK(kHarness, o.indexCount == static_cast<int>(o.indices.size()));
    KELTA_FUZZ_CHECK(kHarness, o.groupCount == static_cast<int>(o.groups.size()));
    for (const Model_3DS::FaceGroup& g : o.groups) {
      KELTA_FUZZ_CHECK(kHarness, g.indexCount == static_cast<int>(g.indices.size()));
      KELTA_FUZZ_CHECK(kHarness, g.indexCount % 3 == 0);
      KELTA_FUZZ_CHECK(kHarness, g.materialIndex >= 0 && g.materialIndex <= model.materialCount);
      for (unsigned short index : g.indices) KELTA_FUZZ_CHECK(kHarness, index < vertices);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelta_fuzz::EnsureContext();
  kelta_fuzz::WriteScratchTextures();
  std::string path = kelta_fuzz::WriteScratchFile("in.3ds", data, size);

  Kelta_C3DSLoader loader;
  if (loader.Load(path.data())) {
    CheckModel(loader.model);
    loader.model.SetShowNormals(true);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    loader.Render();
    KELTA_FUZZ_CHECK(kHarness, glGetError() == GL_NO_ERROR);
  }
  return 0;
}
