// Toolkit start-up: the graph's own steps, then the scene file.
#include "Kelta_Init.h"

#include "Kelta_Scene.h"

Kelta_Scene* KELTA_SCENE = nullptr;

Kelta_CGeometricObject* Kelta_Init(char* sceneFileName) {
  Kelta_CGeometricObject* root = Kelta_CreateSceneGraph();
  // The reader reads the whole file into the graph below the root, or ends
  // the program at its first error.
  if (sceneFileName) KELTA_SCENE = new Kelta_Scene(sceneFileName, root);
  return root;
}
