// LiverGeometry: the liver shown by the viewer, made in code. The
// parenchyma is one smooth closed surface; the veins a branching tree of
// tubes inside it.
//
// Shapes are built in anatomical coordinates as the viewer shows them in
// a front view: x towards the picture's right (the patient's left), y up
// (superior), z towards the viewer (anterior), centred on the origin, in
// the viewer's scene units. ToFileFrame turns them into the 3DS file's
// frame so that, read by the toolkit's 3DS reader and placed as the viewer
// places its liver, they stand exactly so.
#ifndef KELTA_TOOLS_LIVER_GEOMETRY_H
#define KELTA_TOOLS_LIVER_GEOMETRY_H

#include "Writer3ds.h"

namespace liver {

// The parenchyma, counter-clockwise seen from outside.
Mesh3ds MakeParenchyma();

// The vein tree. Every vertex lies inside the parenchyma.
Mesh3ds MakeVeins();

// Whether an anatomical point lies inside the parenchyma, with `margin` in
// the shape's normalised units (0: on the surface counts as outside).
bool InsideParenchyma(const Vec3& p, double margin);

// Anatomical point to the 3DS file's frame.
Vec3 ToFileFrame(const Vec3& p);

}  // namespace liver

#endif
