// 3dsLib-Kelta: reading and drawing 3DS models through lib3ds.
//
// The glue loads the texture maps named by a model's materials into one
// table shared by every model, and compiles each mesh of the model's node
// tree into an OpenGL display list the first time it is drawn, with its
// materials, texture bindings, corner normals and texture coordinates; later
// draws replay the list.
//
// Meshes, materials and textures are looked up in the current file and
// under the current directory prefix, module-wide state that a loader
// (Kelta_C3DSLoader3) makes its own before it loads or draws. Everything
// runs on the thread that owns the OpenGL context and needs it current.
//
// The glue is the lib3ds loader's inside: this header is not installed, and
// its state and functions live in namespace kelta, so that they take no name
// of an application's (a global `path` of its own, or std::filesystem's
// `path` brought in by a using-directive).
#ifndef KELTA_3DSLIB_KELTA_H
#define KELTA_3DSLIB_KELTA_H

#include "GLTexture.h"

#include <deque>
#include <string>

struct Lib3dsFile;
struct Lib3dsNode;

namespace kelta {

// The current file: where RenderNode and LoadTextures look meshes and
// materials up. Null until a loader makes its file current.
extern Lib3dsFile* File3DS;

// The texture table shared by all models. An entry's name is the lower-cased
// directory prefix followed by the map name, so an image named by several
// materials or models is loaded once. Entries are only ever added, at the
// end and without a fixed limit; a deque keeps every entry where it is.
extern std::deque<GLTexture> Textures;
// Entries of Textures in use: all of them, 0 to QtdTextures - 1.
extern int QtdTextures;

// Directory prefix of texture file names: the directory part of the model
// path that LoadTextures was last given, final '/' or '\\' included; empty
// for a path without one.
extern std::string path;

// Makes `file` current.
void Init3DSLoader(Lib3dsFile* file);

// Sets the directory prefix from modelPath, makes the file current and
// loads every texture map that a face of a node's mesh names through its
// material, printing "Texture file: %s\n" with the map name for each new
// table entry. A map already in the table (names compared without regard to
// case) is not loaded again; an image that fails to load still takes its
// entry. A null file prints "ERROR: LoadTexture: Invalid 3DS file !\n" and
// ends the program with exit status 1.
void LoadTextures(Lib3dsFile* file, char* modelPath);

// 1 when a table entry has this name, else 0. Lower-cases `name` in place
// (and the entries' names, which GLTexture keeps lower-cased already).
int ExistTexture(char* name);

// Binds the table texture of the current prefix followed by mapName (2D
// texturing on), or prints "Undefined texture '%s'\n" with mapName.
void UseTexture(char* mapName);

// Draws the node's children, then the node: an object node with a mesh of
// its name in the current file replays its display list, compiled on its
// first draw and kept in the node's user-data word, inside the node's
// evaluated matrix less its pivot. Other nodes and "$$$DUMMY" nodes draw
// nothing of their own.
void RenderNode(Lib3dsNode* node);

}  // namespace kelta

#endif
