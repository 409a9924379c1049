// Kelta_Init: toolkit start-up.
#ifndef KELTA_INIT_H
#define KELTA_INIT_H

#include "Kelta_CGeometricObject.h"

class Kelta_Scene;

// The scene file reader that Kelta_Init created for its scene file; null
// when it was given none.
extern Kelta_Scene* KELTA_SCENE;

// Prints the banner, creates the root "KELTA_ROOT_GRAPH" and, when given a
// scene file name, reads that file into the graph below the root. Returns
// the root. Call once, before any other object is created, with an OpenGL
// context current when a scene file is given. sceneFileName may be null.
Kelta_CGeometricObject* Kelta_Init(char* sceneFileName);

#endif
