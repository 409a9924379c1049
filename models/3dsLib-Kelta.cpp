// 3dsLib-Kelta: the shared texture table, and display lists compiled from
// lib3ds meshes.
#include "internal/3dsLib-Kelta.h"
#include "internal/FilePath.h"
#include "internal/TextureFiles.h"

#include "KeltaPlatform.h"
#include <GL/gl.h>

#include <lib3ds/file.h>      // Required for: lib3ds_file_mesh_by_name, _material_by_name
#include <lib3ds/material.h>  // Required for: Lib3dsMaterial
#include <lib3ds/matrix.h>    // Required for: lib3ds_matrix_copy, lib3ds_matrix_inv
#include <lib3ds/mesh.h>      // Required for: Lib3dsMesh, lib3ds_mesh_calculate_normals
#include <lib3ds/node.h>      // Required for: Lib3dsNode

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace kelta {

Lib3dsFile* File3DS = nullptr;
std::deque<GLTexture> Textures;
int QtdTextures = 0;
std::string path;

namespace {

void LowerInPlace(char* s) {
  for (; *s; ++s) *s = static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
}

// Map names (composed and lower-cased) that lead out of the model's folder:
// not opened, and their faces drawn in the material's colour.
std::set<std::string> RefusedTextures;

std::string Lowered(std::string s) {
  LowerInPlace(&s[0]);
  return s;
}

// The prefix followed by a map name, as a modifiable string of any length.
std::string Composed(const char* mapName) { return path + mapName; }

// Loads the maps of one node's mesh and of the nodes below it.
void LoadNodeTextures(Lib3dsFile* file, Lib3dsNode* node) {
  for (; node; node = node->next) {
    if (Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, node->name)) {
      for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
        const Lib3dsFace& face = mesh->faceL[f];
        if (!face.material[0]) continue;
        Lib3dsMaterial* material = lib3ds_file_material_by_name(file, face.material);
        if (!material || !material->texture1_map.name[0]) continue;
        std::string name = Composed(material->texture1_map.name);
        if (ExistTexture(&name[0])) continue;
        std::string why;
        if (!TextureNameConfined(path, material->texture1_map.name, &why)) {
          if (RefusedTextures.insert(Lowered(name)).second)
            std::printf("Texture file: %s %s; drawn in its material's colour\n",
                        Kelta_PrintableText(material->texture1_map.name).c_str(), why.c_str());
          continue;
        }
        RefusedTextures.erase(Lowered(name));
        Textures.emplace_back();
        Textures.back().Load(&name[0]);
        std::printf("Texture file: %s\n", Kelta_PrintableText(material->texture1_map.name).c_str());
        ++QtdTextures;
      }
    }
    LoadNodeTextures(file, node->childs);
  }
}

// The material state of one face, recorded into the display list being
// compiled.
void SetFaceMaterial(Lib3dsFace& face) {
  static const GLfloat a[4] = {0.3f, 0.3f, 0.3f, 1.0f};  // ambient of every face with a material
  Lib3dsMaterial* material = face.material[0] ? lib3ds_file_material_by_name(File3DS, face.material) : nullptr;
  if (!material) {
    static const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    static const GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    // A face without a map shows its colour, not the texture of the face
    // compiled before it.
    glDisable(GL_TEXTURE_2D);
    return;
  }
  glMaterialfv(GL_FRONT, GL_AMBIENT, a);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, material->diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, material->specular);
  float shininess = std::pow(2.0f, 10.0f * material->shininess);
  if (shininess > 128.0f) shininess = 128.0f;
  glMaterialf(GL_FRONT, GL_SHININESS, shininess);
  if (material->texture1_map.name[0])
    UseTexture(material->texture1_map.name);
  else
    glDisable(GL_TEXTURE_2D);
}

// Compiles the mesh into a new display list, kept in the node's user-data
// word; 0 when no list could be made.
GLuint CompileMesh(Lib3dsNode* node, Lib3dsMesh* mesh) {
  const GLuint list = glGenLists(1);
  if (!list) return 0;
  node->user.d = list;
  glNewList(list, GL_COMPILE);

  // The stored vertex positions are in the file's world frame; the mesh
  // matrix's inverse brings them into the node's own frame.
  Lib3dsMatrix toNode;
  lib3ds_matrix_copy(toNode, mesh->matrix);
  lib3ds_matrix_inv(toNode);
  glMultMatrixf(&toNode[0][0]);

  std::vector<Lib3dsVector> normals(3 * std::size_t{mesh->faces});
  if (mesh->faces) lib3ds_mesh_calculate_normals(mesh, normals.data());
  for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
    Lib3dsFace& face = mesh->faceL[f];
    SetFaceMaterial(face);
    glBegin(GL_TRIANGLES);
    for (int corner = 0; corner < 3; ++corner) {
      const Lib3dsWord vertex = face.points[corner];
      glNormal3fv(normals[3 * f + corner]);
      if (mesh->texels) glTexCoord2f(mesh->texelL[vertex][0], mesh->texelL[vertex][1]);
      glVertex3fv(mesh->pointL[vertex].pos);
    }
    glEnd();
  }
  glEndList();
  return list;
}

}  // namespace

void Init3DSLoader(Lib3dsFile* file) { File3DS = file; }

void LoadTextures(Lib3dsFile* file, char* modelPath) {
  if (!file) {
    std::printf("ERROR: LoadTexture: Invalid 3DS file !\n");
    std::exit(1);
  }
  path = kelta::FolderOf(modelPath ? modelPath : "");
  Init3DSLoader(file);
  LoadNodeTextures(file, file->nodes);
}

int ExistTexture(char* name) {
  LowerInPlace(name);
  for (int i = 0; i < QtdTextures; ++i) {
    char* entry = Textures[static_cast<std::size_t>(i)].name;
    if (!entry) continue;
    LowerInPlace(entry);
    if (std::strcmp(entry, name) == 0) return 1;
  }
  return 0;
}

void UseTexture(char* mapName) {
  std::string name = Composed(mapName);
  LowerInPlace(&name[0]);
  for (int i = 0; i < QtdTextures; ++i) {
    GLTexture& entry = Textures[static_cast<std::size_t>(i)];
    if (entry.name && name == entry.name) {
      entry.Use();
      return;
    }
  }
  if (RefusedTextures.count(name)) {
    glDisable(GL_TEXTURE_2D);
    return;
  }
  std::printf("Undefined texture '%s'\n", Kelta_PrintableText(mapName).c_str());
}

void RenderNode(Lib3dsNode* node) {
  for (Lib3dsNode* child = node->childs; child; child = child->next) RenderNode(child);
  if (node->type != LIB3DS_OBJECT_NODE || std::strcmp(node->name, "$$$DUMMY") == 0) return;
  if (!node->user.d) {
    Lib3dsMesh* mesh = File3DS ? lib3ds_file_mesh_by_name(File3DS, node->name) : nullptr;
    if (!mesh || !CompileMesh(node, mesh)) return;
  }
  const Lib3dsVector& pivot = node->data.object.pivot;
  glPushMatrix();
  glMultMatrixf(&node->matrix[0][0]);
  glTranslatef(-pivot[0], -pivot[1], -pivot[2]);
  glCallList(node->user.d);
  glPopMatrix();
}

}  // namespace kelta
