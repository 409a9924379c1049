// A user's program with the assimp component: it registers the loader,
// which the registry then finds by a file's content, and is refused a
// missing file and a file of another format with the loader's lines. None
// of this needs an OpenGL context.
#include "Kelta.h"
#include "Kelta_CAssimpLoader.h"

#include <cstdio>

static void WriteText(const char* name, const char* text) {
  if (FILE* f = std::fopen(name, "w")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

int main() {
  const char* stl = "consumer-square.stl";
  WriteText(stl, "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                 "endloop\nendfacet\nendsolid s\n");
  std::printf("before: %s\n", Kelta_FindModelLoader(stl) ? "found" : "none");
  std::printf("register: %d\n", Kelta_RegisterAssimpLoader());
  const Kelta_ModelLoader* loader = Kelta_FindModelLoader(stl);
  std::printf("after: %s\n", loader ? loader->name : "none");
  std::remove(stl);

  char fbx[] = "consumer-scene.fbx";
  WriteText(fbx, "Kaydara FBX Binary  ");
  {
    Kelta_CAssimpLoader model;
    char missing[] = "missing.obj";
    std::printf("load: %d\n", model.Load(missing));
    std::printf("load: %d\n", model.Load(fbx));
  }
  std::remove(fbx);
  return 0;
}
