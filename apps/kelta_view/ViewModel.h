// ViewModel: how kelta_view draws the models of the toolkit's loaders that
// draw their records as they stand (the built-in 3DS reader's Model_3DS and
// the assimp loader's Kelta_MeshModel), so that a frame costs as little as it can with the
// picture unchanged:
//   - from a display list once RecordList has recorded it (the models never
//     change; client-side arrays would be copied anew every frame), until
//     then straight from the loader's arrays;
//   - without the faces turned away from the eye where none of them can
//     show: the model's faces close up into solids, and the eye, with the
//     stretch of view in front of it up to the near plane, is outside the
//     model's box, so every line of sight meets a face turned towards the
//     eye before any face turned away (which the depth test then hides;
//     only where the two tie in depth, at the odd corner pixel, does the
//     picture differ: it shows the near face, where drawing both sides can
//     show the far one);
//   - with its plain colours given to the lit material rather than through
//     their one-colour textures (SetPlainColoursAsMaterial of the records): the
//     same picture to within a level of rounding under the view's light,
//     without a texture coordinate per vertex nor a texture lookup per
//     pixel, which a software rasteriser pays for on every triangle.
#ifndef KELTA_VIEW_MODEL_H
#define KELTA_VIEW_MODEL_H

#include "Kelta_CGeometricObject.h"
#include "Kelta_CObjFromFile.h"
#include "Kelta_MeshModel.h"
#include "Model_3DS.h"

#include <future>

namespace view {

// What the faces a model draws enclose.
struct Solid {
  // Every drawn face of every object, taken together, borders solids: once
  // vertices within a millionth of the model's size of each other are
  // joined, each edge is crossed as often in one direction as in the other
  // (no hole, no face turned against its neighbours), and each connected
  // piece encloses a positive volume (its faces are turned outwards). A
  // piece that passes through itself is taken to be what it encloses.
  bool closed = false;
  // The box around the drawn vertices, in the model's frame; empty (low
  // above high) when nothing is drawn.
  double low[3] = {1, 1, 1};
  double high[3] = {0, 0, 0};
};

// Finds out from the records alone, without OpenGL. Faces whose corners
// are joined into fewer than three vertices draw nothing and are left out.
Solid AnalyseSolid(const Model_3DS& model);
Solid AnalyseSolid(const Kelta_MeshModel& model);

// In the current OpenGL state: true when the faces turned away from the
// eye cannot show for a closed model of this box (kelta::BackFacesHidden
// judges the state and the box: the box beyond the near plane, or the
// picture's part of the near plane outside it, the facing kept, nothing
// but the depth deciding what shows).
bool BackFacesHidden(const Solid& solid);

// A model drawn as above. Made as soon as the model is read (the finding
// out runs on a thread of its own from then on, and until it is done the
// model is drawn with both sides of its faces); Attach puts it in the graph.
class ViewModel : public Kelta_CObjFromFile {
public:
  ViewModel(Kelta_CObjFromFile* model, Model_3DS* records);
  ViewModel(Kelta_CObjFromFile* model, Kelta_MeshModel* records);
  ViewModel(const ViewModel&) = delete;
  ViewModel& operator=(const ViewModel&) = delete;

  // With the context, once the model's textures are made: makes the colour
  // textures unfiltered and draws this in place of `node`'s file object.
  void Attach(Kelta_CGeometricObject* node);

  // Records the display list the model is drawn from from then on; with the
  // context, outside any draw. Recording a large model takes longer than
  // drawing it once, so the viewer shows its first picture first.
  void RecordList();

  int Load(char* fileName) override { return model_->Load(fileName); }
  // Culls back faces for its own draw where they cannot show, unless the
  // caller has culling on already (then its choice holds).
  void Render() override;
  void GetBoundaries(Kelta_CPoint* min, Kelta_CPoint* max) override { model_->GetBoundaries(min, max); }

  // True once the finding out is done.
  bool Found();
  // True once the model is known to be closed (false while still finding out).
  bool KnownClosed() { return Found() && solid_.closed; }

private:
  template <typename Records>
  ViewModel(Kelta_CObjFromFile* model, Records* records, int);
  void Draw();
  // The loader's drawing, with the plain colours as materials.
  void RenderModel();

  Kelta_CObjFromFile* model_;  // lives, like every file object, to the end
  bool* plainColours_;  // the records' plainColoursAsMaterial switch
  std::future<Solid> finding_;
  Solid solid_;
  bool found_ = false;
  unsigned list_ = 0;
};

}  // namespace view

#endif
