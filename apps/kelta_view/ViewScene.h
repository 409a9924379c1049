// ViewScene: the files kelta_view shows, as one group of the scene graph.
//
// Reading happens in two steps, so that a file that cannot be read ends the
// program before any window opens or the screen mode changes:
//   1. CheckFiles, without OpenGL: every file is opened and recognised by its
//      content (a 3DS model by its main chunk, a format of the assimp
//      loader, else a scene file); a 3DS model of the built-in reader and a
//      model of the assimp loader are read completely here, all but their
//      textures; a 3DS model for lib3ds is checked as lib3ds reads it (and
//      read again in step 2, where lib3ds' loader needs the context); a
//      scene file is parsed and each of its models read by the reader the
//      same file would have on the command line.
//   2. BuildScene, with the window's context current: the textures, the
//      lib3ds models and the scene files' objects.
//
// Below the root the graph holds the group "kelta_view group", which the
// navigation turns and scales about its origin; below it "kelta_view
// frame", which centres and scales the files to the framed size (the framing
// the programs share); and below that one object per file, named after
// the file, in the order of the command line: the model itself, or for a
// scene file a group holding the scene's top-level objects. The number keys
// hide and show these objects with their whole subtrees. Once framed, every
// model of the built-in reader and of the assimp loader is drawn through a
// ViewModel (a display list, back faces culled where they cannot show).
#ifndef KELTA_VIEW_SCENE_H
#define KELTA_VIEW_SCENE_H

#include "Kelta_CGeometricObject.h"
#include "Kelta_SceneFile.h"
#include "ViewOptions.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace view {

class ViewModel;

enum class FileKind { Model3ds, Scene, Assimp };

struct ViewFile {
  std::string path;
  std::string name;  // the path's last part: the object's name and the window's title
  FileKind kind = FileKind::Model3ds;
  // A model read in step 1 (by the built-in 3DS reader or the assimp
  // loader) and what makes its textures in step 2. It lives to the end of
  // the program: from step 2 on in the graph, like every file object.
  Kelta_CObjFromFile* read = nullptr;
  std::function<void()> createTextures;
  // How `read` is drawn once the files are framed (ViewModel.h); made with
  // `read`, so that it starts finding out whether the model is closed.
  ViewModel* drawn = nullptr;
  Kelta_SceneDescription scene;  // a scene file's entries, parsed in step 1
  // A scene file's models, read in step 1 as top-level files are, one per
  // entry, with the line of their entry.
  std::vector<ViewFile> models;
  int line = 0;
  Kelta_CGeometricObject* object = nullptr;  // the file's object below the group
  // Every object of the file's subtree with the visibility it was read with.
  std::vector<std::pair<Kelta_CGeometricObject*, int>> nodes;
  bool shown = true;
};

class ViewScene {
public:
  // Step 1. False with *problem ("FILE: reason") for the first file that
  // cannot be read or is of no supported format (the program ends then).
  bool CheckFiles(const Options& options, std::string* problem);

  // Step 2, after Kelta_Init, with a current context and the modelview
  // matrix mode. Builds the groups below `root` and frames the files: their
  // bounding sphere centred on the origin and scaled to `radius`, turned as
  // the options' --turn says. False with
  // *problem when a file fails to load or nothing at all is drawn.
  bool BuildScene(Kelta_CGeometricObject* root, double radius, std::string* problem);

  // The group the navigation turns and scales.
  Kelta_CGeometricObject* Group() const { return group_; }

  int FileCount() const { return static_cast<int>(files_.size()); }
  const ViewFile& File(int i) const { return files_[static_cast<std::size_t>(i)]; }

  // Records the display lists of every model drawn through a ViewModel.
  void RecordDisplayLists();

  // Hides or shows file i with its whole subtree (objects hidden in the file
  // itself stay hidden). False, nothing changed, for no such file.
  bool Toggle(int i);
  // Draws nothing of the files outside `only` (-1: draws every shown file)
  // or of file `except`, until Restore. Used to draw a file alone or to
  // leave it out of a pass.
  void Isolate(int only, int except);
  void Restore();

private:
  // `inScene`: the file is a scene file's model, which may not be a scene
  // file itself.
  bool CheckFile(ViewFile* file, std::string* problem, bool inScene = false);
  bool ReadSceneModels(ViewFile* scene, const std::vector<Kelta_SceneEntry>& entries, std::string* problem);
  bool LoadFile(ViewFile* file, std::string* problem);
  void SetDrawn(const ViewFile& file, bool drawn);

  Options options_;
  std::vector<ViewFile> files_;
  std::vector<ViewModel*> drawn_;  // every ViewModel in the graph
  Kelta_CGeometricObject* group_ = nullptr;
};

}  // namespace view

#endif
