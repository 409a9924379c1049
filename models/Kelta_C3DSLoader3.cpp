// Kelta_C3DSLoader3: a 3DS model read with lib3ds, checked on the way in,
// drawn through the display lists of 3dsLib-Kelta.
#include "Kelta_C3DSLoader3.h"

#include "internal/3dsLib-Kelta.h"
#include "internal/FileRead.h"
#include "internal/Lib3dsFileCheck.h"

#include <GL/gl.h>

#include <lib3ds/file.h>  // Required for: lib3ds_file_eval, _insert_node, _free
#include <lib3ds/matrix.h>  // Required for: lib3ds_matrix_copy
#include <lib3ds/mesh.h>  // Required for: Lib3dsMesh
#include <lib3ds/node.h>  // Required for: lib3ds_node_new_object

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Many exporters write meshes without keyframe data, and meshes are drawn
// only through nodes: such a file gets one top-level object node per mesh,
// named after it. Their matrices are set after evaluation (see Load).
void AddNodesForMeshes(Lib3dsFile* file) {
  Lib3dsWord id = 0;
  for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
    Lib3dsNode* node = lib3ds_node_new_object();
    if (!node) return;
    std::snprintf(node->name, sizeof node->name, "%s", mesh->name);
    node->node_id = id++;
    node->parent_id = LIB3DS_NO_PARENT;
    lib3ds_file_insert_node(file, node);
  }
}

// A node made for a mesh has no keyframes to evaluate: its matrix is the
// mesh's own, so the mesh is drawn where its vertices were stored.
void PlaceNodesAtTheirMeshes(Lib3dsFile* file) {
  for (Lib3dsNode* node = file->nodes; node; node = node->next)
    if (Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, node->name)) lib3ds_matrix_copy(node->matrix, mesh->matrix);
}

void DeleteLists(Lib3dsNode* node) {
  for (; node; node = node->next) {
    DeleteLists(node->childs);
    if (node->type == LIB3DS_OBJECT_NODE && node->user.d) glDeleteLists(node->user.d, 1);
    node->user.d = 0;
  }
}

}  // namespace

Kelta_C3DSLoader3::Kelta_C3DSLoader3() : file(nullptr) {}

Kelta_C3DSLoader3::~Kelta_C3DSLoader3() { Release(); }

void Kelta_C3DSLoader3::Release() {
  if (!file) return;
  DeleteLists(file->nodes);
  if (kelta::File3DS == file) kelta::File3DS = nullptr;
  lib3ds_file_free(file);
  file = nullptr;
}

int Kelta_C3DSLoader3::Load(char* fileName) {
  std::vector<unsigned char> bytes;
  Lib3dsFile* loaded = nullptr;
  if (fileName && kelta::ReadFileBytes(fileName, &bytes)) loaded = kelta::Read3dsFile(bytes);
  if (!loaded) {
    std::puts("***ERROR*** Loading 3DS file failed.\n");
    return 0;
  }
  Release();
  file = loaded;

  // Evaluated once, here: every frame shows the keyframes at frame 0.
  if (file->nodes) {
    lib3ds_file_eval(file, 0);
  } else {
    AddNodesForMeshes(file);
    PlaceNodesAtTheirMeshes(file);
  }

  kelta::Init3DSLoader(file);
  kelta::LoadTextures(file, fileName);
  directory_ = kelta::path;
  return 1;
}

int Kelta_C3DSLoader3::Check(const char* fileName, std::string* why) {
  std::vector<unsigned char> bytes;
  if (!kelta::ReadFileBytes(fileName, &bytes, why)) return 0;
  Lib3dsFile* read = kelta::Read3dsFile(bytes, why);
  if (!read) {
    if (why && why->empty()) *why = "lib3ds could not read the file";
    return 0;
  }
  lib3ds_file_free(read);
  return 1;
}

void Kelta_C3DSLoader3::Render() {
  if (!file) return;
  kelta::Init3DSLoader(file);
  kelta::path = directory_;
  const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
  glPushMatrix();
  glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
  for (Lib3dsNode* node = file->nodes; node; node = node->next) kelta::RenderNode(node);
  glPopMatrix();
  if (texturing)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}
