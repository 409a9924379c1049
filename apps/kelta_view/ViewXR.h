// ViewXR: where kelta_view puts the files in a headset. The files' group
// hangs below a place object; its home is 1 m in front of the head, at the
// head's height (above the floor in a STAGE space), facing the head.
#ifndef KELTA_VIEW_XR_H
#define KELTA_VIEW_XR_H

#include "Kelta_CGeometricObject.h"

namespace view {

// The files' bounding sphere in a headset: 0.5 m across.
constexpr double kHeadsetRadius = 0.25;
constexpr double kHeadsetDistance = 1.0;

// Sets place's local matrix (place is a child of the root) to the home in
// front of `head`, an object whose global matrix is the head's pose.
void PlaceInFrontOf(Kelta_CGeometricObject* head, Kelta_CGeometricObject* place);

}  // namespace view

#endif
