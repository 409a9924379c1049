// Toolkit start-up: the graph's own steps, then the scene file.
#include "Kelta_Init.h"

Kelta_Scene* KELTA_SCENE = nullptr;

Kelta_CGeometricObject* Kelta_Init(char* sceneFileName) {
  Kelta_CGeometricObject* root = Kelta_CreateSceneGraph();
  // Scene description files are read here once the scene reader exists.
  (void)sceneFileName;
  return root;
}
