// The lib3ds path: the chunk-tree check, lib3ds reading the checked bytes
// and the mesh check (Read3dsFile), with corner normals for every mesh and
// the keyframes evaluated at the first and the last frame; then the loader
// object on the same bytes as a file: Load (which makes the textures the
// map names find in the scratch folder), one drawing that compiles the
// display lists, and the destruction that releases them.
//
// lib3ds itself is not instrumented, so the harness also checks what the
// checks promise about an accepted file: faces name points of their mesh,
// texture coordinates are absent or at least one pair per point.
#include "FuzzSupport.h"

#include "FuzzTextures.h"

#include "Kelta_C3DSLoader3.h"
#include "internal/Lib3dsFileCheck.h"

#include <GL/gl.h>

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kHarness = "lib3ds";

void CheckAndUse(Lib3dsFile* file) {
  for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
    for (Lib3dsDword f = 0; f < mesh->faces; ++f)
      for (int corner = 0; corner < 3; ++corner)
        KELTA_FUZZ_CHECK(kHarness, mesh->faceL[f].points[corner] < mesh->points);
    KELTA_FUZZ_CHECK(kHarness, mesh->texels == 0 || mesh->texels >= mesh->points);
    std::vector<Lib3dsVector> normals(3 * static_cast<std::size_t>(mesh->faces));
    lib3ds_mesh_calculate_normals(mesh, normals.data());
  }
  lib3ds_file_eval(file, 0);
  lib3ds_file_eval(file, static_cast<Lib3dsFloat>(file->frames));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  std::string why;
  const std::unique_ptr<Lib3dsFile, void (*)(Lib3dsFile*)> file(kelta::Read3dsFile(bytes, &why),
                                                                &lib3ds_file_free);
  if (file) CheckAndUse(file.get());

  kelta_fuzz::EnsureContext();
  kelta_fuzz::WriteScratchTextures();
  std::string path = kelta_fuzz::WriteScratchFile("in.3ds", data, size);
  Kelta_C3DSLoader3 loader;
  const int loaded = loader.Load(path.data());
  // Load runs the same checks, so it takes exactly the files they take.
  KELTA_FUZZ_CHECK(kHarness, loaded == (file != nullptr));
  if (loaded) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    loader.Render();
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    KELTA_FUZZ_CHECK(kHarness, depth == 1);
  }
  return 0;
}
