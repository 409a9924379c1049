// Kelta_C3DSLoader: the file object through which a scene-graph node shows a
// 3DS model read by the toolkit's own reader, Model_3DS. It forwards Load
// and Render to its model and keeps drawing from changing the current colour
// or the 2D-texturing switch.
#ifndef KELTA_C3DSLOADER_H
#define KELTA_C3DSLOADER_H

#include "Kelta_CObjFromFile.h"
#include "Model_3DS.h"

class Kelta_C3DSLoader : public Kelta_CObjFromFile {
public:
  Kelta_C3DSLoader();
  // Destroys the model, then the base part (which prints its line).
  ~Kelta_C3DSLoader() override;

  // Model_3DS::Load on the model, result unchanged: 1 when the file was
  // read, 0 when not. Needs a current OpenGL context.
  int Load(char* name) override;

  // Draws the model in white, then sets the current colour back to the red,
  // green and blue it had (alpha becomes 1) and 2D texturing back on or off
  // as it was.
  void Render() override;

  Model_3DS model;
};

#endif
