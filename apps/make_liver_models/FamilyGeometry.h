// FamilyGeometry: the four models of assets/family.scene, made in code: a
// table, a book and a vase standing on it, and a lamp beside it. Built in
// the scene's frame (y up, in the scene's units, each standing on y = 0 at
// its origin, as the scene places them) and written in the 3DS file's frame
// (z up), which the toolkit's readers turn back into the scene's.
#ifndef KELTA_TOOLS_FAMILY_GEOMETRY_H
#define KELTA_TOOLS_FAMILY_GEOMETRY_H

#include "Writer3ds.h"

namespace liver {

// A table 160 wide (x), 100 deep (z), its top at y = 75, where the scene
// puts the book and the vase.
Mesh3ds MakeTable();
// A closed book 30 x 6 x 22.
Mesh3ds MakeBook();
// A vase 30 high, open at the top.
Mesh3ds MakeVase();
// A lamp 80 high: foot, pole and shade.
Mesh3ds MakeLamp();

}  // namespace liver

#endif
