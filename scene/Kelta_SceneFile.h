// Kelta_SceneFile: scene description files in two steps that never end the
// program. Parsing turns a scene file, or its text, into entries (or the
// first error, with its line) without loading anything; building loads the
// entries' models and attaches placed objects below a parent (or reports the
// entry that failed, leaving the parent as it was). Kelta_Init and
// Kelta_Scene read scene files through these steps and end the program on
// an error; applications that want to show the error and go on call them
// directly:
//
//   Kelta_SceneDescription scene;
//   Kelta_SceneError error;
//   if (!Kelta_ParseSceneFile("room.scene", &scene, &error) ||
//       !Kelta_BuildScene(scene, root, &error))
//     std::printf("room.scene:%d: %s", error.line, error.message.c_str());
//
// The format (see Kelta_Scene.h): entries of five lines (NAME, FILE, POS,
// ROT, ESC), "{" and "}" lines around the family of the entry before them,
// empty lines and "#" comments between entries.
#ifndef KELTA_SCENE_FILE_H
#define KELTA_SCENE_FILE_H

#include "Kelta_CGeometricObject.h"
#include "Kelta_Matrix.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One object entry, with its placement as the reader settles it: a number
// missing from a POS, ROT or ESC line keeps the value that the previous
// entry of the same family had (0 for a family's first entry).
struct Kelta_SceneEntry {
  std::string name;       // the NAME word: 1 to 112 characters
  std::string file;       // the FILE word, as written
  Kelta_CPoint position;  // POS: translation along the parent's axes
  float angle = 0;        // ROT: degrees about `axis`
  Kelta_CPoint axis;
  Kelta_CPoint scale;     // ESC: factors along the object's own axes
  int line = 0;           // the line of the NAME line, counted from 1
  // The family that a "{" line after this entry opens, in file order.
  std::vector<Kelta_SceneEntry> children;
};

// A parsed scene file.
struct Kelta_SceneDescription {
  // The most families that may be open around an entry. Parsing, building,
  // drawing and freeing a graph walk its depth recursively, so a file that
  // nests deeper (a hostile one: no real scene comes near) is refused rather
  // than allowed to run the program out of stack.
  static constexpr int MaxDepth = 1000;

  // The top-level entries, in file order.
  std::vector<Kelta_SceneEntry> entries;
  // The folder of the scene file as its name was given ("" for a name
  // without a folder, and for parsed text). A relative FILE path that does
  // not name a file from the working directory is looked for here.
  std::string directory;
};

// Why a step failed, and where.
struct Kelta_SceneError {
  enum Code {
    NONE = 0,
    SCENE_FILE_MISSING,      // the scene file cannot be opened or read
    NAME_EXPECTED,           // an entry that does not begin with a NAME word
    FILE_EXPECTED,           // no FILE word after NAME (or the file ends there)
    POSITION_EXPECTED,       // the third line of an entry is not POS
    ROTATION_EXPECTED,       // the fourth is not ROT
    SCALE_EXPECTED,          // the fifth is not ESC
    NAME_TOO_LONG,           // a NAME word longer than 112 characters
    UNMATCHED_CLOSE,         // a "}" with no family open
    FAMILY_WITHOUT_OBJECT,   // a "{" with no entry before it at its level
    FAMILY_TOO_DEEP,         // a "{" opening a family below MaxDepth others
    MODEL_NOT_LOADED,        // no loader read an entry's model file
    OBJECT_REFUSED,          // the parent refused an entry's object (AddChild)
    NO_PARENT,               // building below no object, or before Kelta_Init
  };
  Code code = NONE;
  // The line the error stands in (counted from 1; a line longer than 998
  // characters counts once), or 0 when it belongs to no line.
  int line = 0;
  // One line ending in "\n": the reader's fixed message for the described
  // errors ("Position Expected !\n", "Kelta SCENE - Error reading file
  // 'liver.3ds'\n"), a sentence of ours for the others.
  std::string message;
  // For MODEL_NOT_LOADED and OBJECT_REFUSED: the entry's FILE word, as
  // written.
  std::string file;
};

// Parses `size` bytes of scene text. 1 with every entry in `scene`; 0 with
// the first error in `error` and, in `scene`, the entries read before it (a
// family holds the entries read before the error). An entry cut short by the
// end of the text after its FILE, POS or ROT line is left out without an
// error; "{" at the end of the text opens an empty family even without an
// entry before it. Loads nothing, prints nothing, needs no OpenGL context.
// scene->directory is set to "".
int Kelta_ParseSceneText(const char* text, std::size_t size, Kelta_SceneDescription* scene,
                         Kelta_SceneError* error);

// Parses the scene file `fileName` as Kelta_ParseSceneText parses text, and
// sets scene->directory to the file's folder. A file that cannot be opened
// or read gives SCENE_FILE_MISSING ("Scene file does not exists !\n", line
// 0).
int Kelta_ParseSceneFile(const char* fileName, Kelta_SceneDescription* scene, Kelta_SceneError* error);

// Builds the parsed scene below `parent`, entry by entry in file order: loads
// the entry's model, creates a Kelta_CGeometricObject of its name drawn by
// that loader, attaches it as parent's first child, places it (TranslateBy
// the position, RotateBy the angle about the axis, ScaleBy the scale), then
// builds its family below it.
//
// A relative FILE path is taken from the working directory, or, when no file
// is there, from scene.directory. A file beginning with the 3DS main chunk
// (0x4D4D) loads through a Kelta_C3DSLoader3; another file through the first
// registered loader that reads it (Kelta_ModelLoaders.h); a file no
// registered loader reads goes to the Kelta_C3DSLoader3 too, which refuses
// it with its own message.
//
// 1 on success: the objects and loaders belong to the graph from then on,
// like every object (the application may destroy them). 0 on the first
// failure, with MODEL_NOT_LOADED or OBJECT_REFUSED and the entry's line in
// `error`: every object this call attached is then removed and destroyed with
// its loader, so the graph is as it was. 0 with NO_PARENT when `parent` is
// null or Kelta_Init has not run. Loaders and AddChild print their own
// messages; the step itself prints nothing. Needs a current OpenGL context
// with the modelview matrix mode.
int Kelta_BuildScene(const Kelta_SceneDescription& scene, Kelta_CGeometricObject* parent,
                     Kelta_SceneError* error);

// The model file an entry's FILE names, found as Kelta_BuildScene finds it
// (from the working directory, else beside the scene file); the FILE as
// written when neither holds it.
std::string Kelta_SceneModelPath(const std::string& file, const Kelta_SceneDescription& scene);

// Gives the model of the entry on `line` whose file is `path` (as
// Kelta_SceneModelPath finds it): a loader whose model is loaded, which the
// graph then owns, or null when there is none (the build fails with
// MODEL_NOT_LOADED).
using Kelta_SceneModels = std::function<Kelta_CObjFromFile*(const std::string& path, int line)>;

// Kelta_BuildScene with the models given by `models` instead of loaded by
// the build: for applications that read the models beforehand (without an
// OpenGL context, in another process, with loaders of their own).
int Kelta_BuildScene(const Kelta_SceneDescription& scene, Kelta_CGeometricObject* parent,
                     Kelta_SceneError* error, const Kelta_SceneModels& models);

#endif
