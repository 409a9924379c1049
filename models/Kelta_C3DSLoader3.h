// Kelta_C3DSLoader3: the file object through which a scene-graph node shows a
// 3DS model read with lib3ds and drawn from display lists (3dsLib-Kelta).
//
// Several loaders may be alive at once: each one makes its own file and its
// own model's directory current before it draws, so each draws its own
// model with its own textures whatever was loaded last.
#ifndef KELTA_C3DSLOADER3_H
#define KELTA_C3DSLOADER3_H

#include "Kelta_CObjFromFile.h"

#include <string>

struct Lib3dsFile;
struct Lib3dsNode;

class Kelta_C3DSLoader3 : public Kelta_CObjFromFile {
public:
  Kelta_C3DSLoader3();
  // Releases the model: its lib3ds file and its display lists (with a
  // current context). The textures stay in the shared table for other
  // models. Then the base part prints its line.
  ~Kelta_C3DSLoader3() override;

  // Reads the file and checks it before and after lib3ds reads it; a file
  // that cannot be opened, is damaged, or that lib3ds cannot read prints
  // "***ERROR*** Loading 3DS file failed.\n" followed by an empty line and
  // returns 0 (the model loaded before, if any, stays). Otherwise replaces
  // the model, gives a file without keyframe nodes one top-level object node
  // per mesh, evaluates the keyframes at frame 0 (once: drawing does not
  // evaluate again), makes the file and its directory current, loads its
  // textures (printing "Texture file: %s\n" for each new one) and returns 1.
  // Needs a current OpenGL context.
  int Load(char* fileName) override;

  // The reading and checking Load does before it needs OpenGL, alone, for
  // programs that must know whether a file can be shown before they open a
  // window: 1 when Load would read the file; 0 when it would refuse it, with
  // the reason in *why (when given). Prints nothing and keeps nothing, so
  // Load reads the file again.
  static int Check(const char* fileName, std::string* why = nullptr);

  // Makes this loader's file and directory current, then draws every
  // top-level node of the model turned by -90 degrees about x (the file's
  // +z becomes +y), compiling each mesh's display list on its first draw.
  // Leaves the matrix stack and the 2D-texturing switch as it found them.
  // Draws nothing before a successful Load.
  void Render() override;

  Lib3dsFile* file;

private:
  void Release();

  std::string directory_;  // the directory prefix of this loader's model
};

#endif
