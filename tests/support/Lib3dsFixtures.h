// Fixtures for the lib3ds loader's tests: a small keyframed 3DS file made of
// replaceable chunk pieces (on the tests' chunk writer), and files written by
// lib3ds' own writer from meshes described in code.
#ifndef KELTA_TESTS_LIB3DS_FIXTURES_H
#define KELTA_TESTS_LIB3DS_FIXTURES_H

#include "Test3DSWriter.h"

#include <lib3ds/chunk.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lib3ds_test {

using Bytes = std::vector<unsigned char>;
using kelta_test::Chunk3DS;

// A chunk written with any declared size, to damage a tree.
inline Bytes RawChunk(std::uint16_t id, std::uint32_t declaredSize, const Bytes& body) {
  Bytes out = {static_cast<unsigned char>(id & 0xFF), static_cast<unsigned char>(id >> 8)};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(declaredSize >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes MaterialGroup(const std::string& material, const std::vector<std::uint16_t>& faces) {
  Chunk3DS c(LIB3DS_MSH_MAT_GROUP);
  c.Str(material).U16(static_cast<std::uint16_t>(faces.size()));
  for (std::uint16_t f : faces) c.U16(f);
  return c.Build();
}

inline Bytes Smoothing(std::size_t faces, std::uint32_t mask = 1) {
  Chunk3DS c(LIB3DS_SMOOTH_GROUP);
  for (std::size_t i = 0; i < faces; ++i) c.U32(mask);
  return c.Build();
}

// A keyframe track that announces `keys` keys of `keyBytes` data bytes each
// (no tension or ease values) and holds `written` of them.
inline Bytes Track(std::uint16_t id, std::uint32_t keys, std::size_t keyBytes, std::uint32_t written) {
  Chunk3DS c(id);
  c.U16(0).U32(0).U32(0).U32(keys);
  for (std::uint32_t k = 0; k < written; ++k) {
    c.U32(k).U16(0);
    for (std::size_t b = 0; b < keyBytes / 4; ++b) c.F32(id == LIB3DS_SCL_TRACK_TAG ? 1.0f : 0.0f);
  }
  return c.Build();
}

// An object node: its id chunk (when id >= 0), its header naming the parent
// (when withHeader), a pivot and one key of position, rotation and scale.
inline Bytes ObjectNode(int id, const std::string& name, std::uint16_t parent, bool withHeader = true) {
  Chunk3DS node(LIB3DS_OBJECT_NODE_TAG);
  if (id >= 0) node.Add(Chunk3DS(LIB3DS_NODE_ID).U16(static_cast<std::uint16_t>(id)));
  if (withHeader) node.Add(Chunk3DS(LIB3DS_NODE_HDR).Str(name).U16(0).U16(0).U16(parent));
  node.Add(Chunk3DS(LIB3DS_PIVOT).F32(0).F32(0).F32(0));
  node.Raw(Track(LIB3DS_POS_TRACK_TAG, 1, 12, 1));
  node.Raw(Track(LIB3DS_ROT_TRACK_TAG, 1, 16, 1));
  node.Raw(Track(LIB3DS_SCL_TRACK_TAG, 1, 12, 1));
  return node.Build();
}

// One textured triangle "Tri" with the material "Red" (map red.tga) and an
// object node for it. Every piece can be replaced to make a damaged file.
struct TriangleFile {
  std::vector<float> points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<float> texels = {0, 0, 1, 0, 0, 1};
  std::vector<std::uint16_t> faces = {0, 1, 2};
  std::string objectName = "Tri";
  std::string materialName = "Red";
  std::vector<Bytes> faceChunks = {MaterialGroup("Red", {0}), Smoothing(1)};
  std::vector<Bytes> meshExtra;   // after the mesh's own chunks
  std::vector<Bytes> mdataExtra;  // after the material and the object
  std::vector<Bytes> keyframes = {ObjectNode(0, "Tri", 0xFFFF)};
  Bytes tail;                     // raw bytes after the main chunk's children

  Bytes Build() const {
    Chunk3DS points3(LIB3DS_POINT_ARRAY);
    points3.U16(static_cast<std::uint16_t>(points.size() / 3));
    for (float v : points) points3.F32(v);
    Chunk3DS texels2(LIB3DS_TEX_VERTS);
    texels2.U16(static_cast<std::uint16_t>(texels.size() / 2));
    for (float v : texels) texels2.F32(v);
    Chunk3DS faceList(LIB3DS_FACE_ARRAY);
    faceList.U16(static_cast<std::uint16_t>(faces.size() / 3));
    for (std::size_t i = 0; i + 2 < faces.size(); i += 3) faceList.U16(faces[i]).U16(faces[i + 1]).U16(faces[i + 2]).U16(0);
    for (const Bytes& b : faceChunks) faceList.Raw(b);
    Chunk3DS matrix(LIB3DS_MESH_MATRIX);
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 3; ++col) matrix.F32(row == col ? 1.0f : 0.0f);
    Chunk3DS mesh(LIB3DS_N_TRI_OBJECT);
    mesh.Add(points3).Add(texels2).Add(matrix).Add(faceList);
    for (const Bytes& b : meshExtra) mesh.Raw(b);

    Chunk3DS material(LIB3DS_MAT_ENTRY);
    material.Add(Chunk3DS(LIB3DS_MAT_NAME).Str(materialName))
        .Add(Chunk3DS(LIB3DS_MAT_DIFFUSE).Add(Chunk3DS(LIB3DS_COLOR_24).U8(255).U8(0).U8(0)))
        .Add(Chunk3DS(LIB3DS_MAT_TEXMAP)
                 .Add(Chunk3DS(LIB3DS_INT_PERCENTAGE).U16(100))
                 .Add(Chunk3DS(LIB3DS_MAT_MAPNAME).Str("red.tga")));
    Chunk3DS mdata(LIB3DS_MDATA);
    mdata.Add(Chunk3DS(LIB3DS_MESH_VERSION).U32(3)).Add(material);
    mdata.Add(Chunk3DS(LIB3DS_NAMED_OBJECT).Str(objectName).Add(mesh));
    for (const Bytes& b : mdataExtra) mdata.Raw(b);

    Chunk3DS kf(LIB3DS_KFDATA);
    kf.Add(Chunk3DS(LIB3DS_KFHDR).U16(5).Str("MAXSCENE").U32(100));
    for (const Bytes& b : keyframes) kf.Raw(b);

    Chunk3DS file(LIB3DS_M3DMAGIC);
    file.Add(Chunk3DS(LIB3DS_M3D_VERSION).U32(3)).Add(mdata).Add(kf).Raw(tail);
    return file.Build();
  }
};

// --- Files from lib3ds' own writer ------------------------------------------

// Scene points (x, y, 0) are written as the file's (x, 0, y): the loader
// turns the file's +z into the scene's +y.

struct FileDeleter {
  void operator()(Lib3dsFile* f) const { lib3ds_file_free(f); }
};
using FilePtr = std::unique_ptr<Lib3dsFile, FileDeleter>;

// A mesh for lib3ds' writer: points, optional texture coordinates (one pair
// per point), faces with one material name for all.
struct MeshDesc {
  std::string name;
  std::vector<float> points;
  std::vector<float> texels;
  std::vector<std::uint16_t> faces;
  std::string material;
};

// A square from (x0, y0) to (x1, y1) in the scene's XY plane, facing the
// viewer: two counter-clockwise faces, texture coordinates (0, 0) to (1, 1)
// unless `texels` is false.
inline MeshDesc SceneSquare(const std::string& name, float x0, float y0, float x1, float y1,
                            const std::string& material, bool texels = true) {
  MeshDesc m;
  m.name = name;
  m.points = {x0, 0, y0, x1, 0, y0, x1, 0, y1, x0, 0, y1};
  if (texels) m.texels = {0, 0, 1, 0, 1, 1, 0, 1};
  m.faces = {0, 1, 2, 0, 2, 3};
  m.material = material;
  return m;
}

inline Lib3dsMesh* NewMesh(const MeshDesc& desc) {
  Lib3dsMesh* mesh = lib3ds_mesh_new(desc.name.c_str());
  const auto points = static_cast<Lib3dsDword>(desc.points.size() / 3);
  lib3ds_mesh_new_point_list(mesh, points);
  for (Lib3dsDword i = 0; i < points; ++i)
    for (int k = 0; k < 3; ++k) mesh->pointL[i].pos[k] = desc.points[3 * i + k];
  if (!desc.texels.empty()) {
    const auto texels = static_cast<Lib3dsDword>(desc.texels.size() / 2);
    lib3ds_mesh_new_texel_list(mesh, texels);
    for (Lib3dsDword i = 0; i < texels; ++i)
      for (int k = 0; k < 2; ++k) mesh->texelL[i][k] = desc.texels[2 * i + k];
  }
  const auto faces = static_cast<Lib3dsDword>(desc.faces.size() / 3);
  lib3ds_mesh_new_face_list(mesh, faces);
  for (Lib3dsDword f = 0; f < faces; ++f) {
    for (int k = 0; k < 3; ++k) mesh->faceL[f].points[k] = desc.faces[3 * f + k];
    std::strncpy(mesh->faceL[f].material, desc.material.c_str(), sizeof mesh->faceL[f].material - 1);
  }
  return mesh;
}

// A material with a diffuse colour, a black specular colour, a shininess
// and an optional first texture map.
inline Lib3dsMaterial* NewMaterial(const std::string& name, float r, float g, float b,
                                   const std::string& map = "", float shininess = 0) {
  Lib3dsMaterial* m = lib3ds_material_new();
  std::strncpy(m->name, name.c_str(), sizeof m->name - 1);
  const float diffuse[4] = {r, g, b, 1};
  const float specular[4] = {0, 0, 0, 1};
  std::memcpy(m->diffuse, diffuse, sizeof diffuse);
  std::memcpy(m->specular, specular, sizeof specular);
  m->shininess = shininess;
  std::strncpy(m->texture1_map.name, map.c_str(), sizeof m->texture1_map.name - 1);
  return m;
}

// An object node for a mesh, placed by one key of position (rotation none,
// scale 1), below the node with id `parent`.
inline Lib3dsNode* NewObjectNode(const std::string& name, std::uint16_t id, std::uint16_t parent,
                                 float x = 0, float y = 0, float z = 0) {
  Lib3dsNode* node = lib3ds_node_new_object();
  std::strncpy(node->name, name.c_str(), sizeof node->name - 1);
  node->node_id = id;
  node->parent_id = parent;
  Lib3dsLin3Key* pos = lib3ds_lin3_key_new();
  pos->value[0] = x;
  pos->value[1] = y;
  pos->value[2] = z;
  lib3ds_lin3_track_insert(&node->data.object.pos_track, pos);
  Lib3dsQuatKey* rot = lib3ds_quat_key_new();
  rot->axis[2] = 1;
  lib3ds_quat_track_insert(&node->data.object.rot_track, rot);
  Lib3dsLin3Key* scl = lib3ds_lin3_key_new();
  scl->value[0] = scl->value[1] = scl->value[2] = 1;
  lib3ds_lin3_track_insert(&node->data.object.scl_track, scl);
  return node;
}

// Saves the file with lib3ds' writer; empty when it fails.
inline std::string Save(Lib3dsFile* file, const std::string& path) {
  return lib3ds_file_save(file, path.c_str()) ? path : std::string();
}

}  // namespace lib3ds_test

#endif
