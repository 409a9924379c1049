// Kelta_ModelLoaders: the loaders of model formats other than 3DS, chosen by
// a file's content. The scene reader and the tools ask this registry for the
// loader of a file that is not 3DS; an optional loader component (such as
// the assimp one) adds itself when the application asks it to. The registry
// knows no loader of its own, so applications that register nothing read
// 3DS only.
//
// Registration and lookup are meant for start-up, on the thread that draws;
// they take no locks.
#ifndef KELTA_MODEL_LOADERS_H
#define KELTA_MODEL_LOADERS_H

#include "Kelta_CObjFromFile.h"

struct Kelta_ModelLoader {
  // Short name of the loader, used in messages ("assimp").
  const char* name;
  // 1 when this loader reads the file, judged by its content (and, where a
  // format has no signature, by its name); 0 otherwise. Must not print.
  int (*Reads)(const char* fileName);
  // A new, unloaded file object of this loader, created with new; the caller
  // owns it and calls its Load.
  Kelta_CObjFromFile* (*Create)();
};

// Adds a loader after those already registered. 1, or 0 (nothing changed)
// when a loader of the same name is registered already or a field is null.
int Kelta_RegisterModelLoader(const Kelta_ModelLoader& loader);

// The first registered loader whose Reads takes the file, or null.
const Kelta_ModelLoader* Kelta_FindModelLoader(const char* fileName);

// 1 when the file begins with the 3DS main chunk id (0x4D4D), whatever its
// name: a model for the toolkit's own 3DS loaders. 0 otherwise, and for a
// file that cannot be read.
int Kelta_IsModel3DS(const char* fileName);

// Whether the textures a model file names may lie outside the model's own
// folder and the folders below it (0 at start). Model files come from
// anywhere, and a texture name such as "../../home/user/photo.jpg" or an
// absolute path would otherwise put a picture of the machine's into the
// model; with 0 such a name is refused with a line and the material is drawn
// in its colour. Every loader of the toolkit follows it: both 3DS loaders
// and, for the loaders made afterwards, the assimp one.
void Kelta_AllowOutsideTextures(int allow);
int Kelta_OutsideTexturesAllowed();

#endif
