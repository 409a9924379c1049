// Kelta_CXRGrab: an object of the graph taken in the hands. While one
// hand's squeeze is held the object follows that hand (position and
// turn); while both are held it turns with the line between the hands and
// scales with their distance, about their midpoint. Each Update reads the
// session's last frame.
//
//   Kelta_CXRGrab grab(model);
//   while (xr.Frame()) grab.Update(xr);
#ifndef KELTA_CXRGRAB_H
#define KELTA_CXRGRAB_H

#include "Kelta_CXRSession.h"

class Kelta_CXRGrab {
public:
  explicit Kelta_CXRGrab(Kelta_CGeometricObject* object = nullptr);
  void SetObject(Kelta_CGeometricObject* object);  // lets go of the old one
  // Moves the object as the hands say. Returns the number of hands holding
  // it (0, 1 or 2). Needs the session's OpenGL context current.
  int Update(Kelta_CXRSession& session);
  void Release();

private:
  Kelta_CGeometricObject* object_ = nullptr;
  int holding_ = 0;     // 0 none, 1 left, 2 right, 3 both
  float relative_[4][4];  // the object's global matrix in the grip frame's
};

#endif
