// Kelta_CObjFromFile: the interface of drawable objects whose geometry comes
// from a file. A scene-graph node holds a pointer to one and calls Render on
// its turn. The scene graph draws through this interface, so it lives with
// the graph; the concrete loaders are in models/.
//
// The base class is instantiable: each operation prints a line naming itself,
// so a concrete class that forgot an override shows it at run time.
#ifndef KELTA_COBJFROMFILE_H
#define KELTA_COBJFROMFILE_H

#include "Kelta_Matrix.h"

class Kelta_CObjFromFile {
public:
  Kelta_CObjFromFile();
  // Prints "'Destructor' from base (virtual) class.\n" (once, after the
  // derived part of any file object has been destroyed).
  virtual ~Kelta_CObjFromFile();

  // Reads the file and prepares the object for drawing: nonzero when the
  // object can be drawn, 0 when not. The name may be changed in place.
  // Needs a current OpenGL context. Base: prints
  // "'Load' method from base (virtual) class.\n" and returns 1.
  virtual int Load(char* fileName);

  // Draws the object in the current modelview frame and leaves the matrix
  // stack as found. Base: prints
  // "'Render' method from base (virtual) class....\n" and draws nothing.
  virtual void Render();

  // Reports the object's extent. Base: prints
  // "'GetBoundaries' from base (virtual) class.\n", leaves both points.
  virtual void GetBoundaries(Kelta_CPoint* min, Kelta_CPoint* max);

  Kelta_CObjFromFile(const Kelta_CObjFromFile&) = delete;
  Kelta_CObjFromFile& operator=(const Kelta_CObjFromFile&) = delete;
};

#endif
