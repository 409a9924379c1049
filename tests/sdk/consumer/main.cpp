// A user's program: builds a small graph with the installed toolkit and
// touches the models layer. It needs no OpenGL context, since it only uses
// operations that make no OpenGL call. It has a global `path` of its own,
// and its other file (filesystem_user.cpp) brings std::filesystem's `path`
// in with a using-directive: the toolkit must leave both names to it.
#include "Kelta.h"

#include <cstdio>
#include <string>

std::string ModelFolder(const char* model);  // filesystem_user.cpp
int UserJpegWidth(const char* file);          // jpeg_user.cpp
std::string ToolkitHeadersSeen();             // jpeg_user.cpp

// The application's own global, named like a piece of the lib3ds loader's
// inside.
char path[] = "models/liver.3ds";

static int drawNothing(void*) { return 0; }

int main() {
  Kelta_CGeometricObject* root = Kelta_Init(nullptr);
  Kelta_CGeometricObject floor("Floor", drawNothing);
  floor.TranslateBy(0, -300, 0);
  float m[4][4];
  floor.GetLocalTransformationMatrix(m);
  std::printf("floor at y = %g, parent %s\n", m[3][1], floor.GetParent()->Name);

  float inverse[4][4];
  Kelta_InvertMatrix3(m, inverse);
  std::printf("inverse moves y by %g\n", inverse[3][1]);
  root->Print();

  // The models layer links too: missing models and a missing image are
  // refused with their messages, without an OpenGL context.
  {
    Kelta_C3DSLoader loader;
    char missing[] = "missing.3ds";
    std::printf("load: %d\n", loader.Load(missing));
  }
  {
    Kelta_C3DSLoader3 loader;
    std::printf("lib3ds load: %d\n", loader.Load(path));
  }
  unsigned int w = 0, h = 0;
  std::printf("jpeg: %d\n", JpegFile::GetJPGDimensions("missing.jpg", &w, &h) ? 1 : 0);
  std::printf("own path %s, folder %s\n", path, ModelFolder(path).c_str());

  // The user's own libjpeg error exit is the one libjpeg calls for the
  // user's own reading, beside the toolkit's.
  if (std::FILE* f = std::fopen("not-a-picture.jpg", "wb")) {
    std::fputs("plain text, no JPEG", f);
    std::fclose(f);
  }
  std::printf("user's jpeg reader: %d; toolkit's: %d\n", UserJpegWidth("not-a-picture.jpg"),
              JpegFile::GetJPGDimensions("not-a-picture.jpg", &w, &h) ? 1 : 0);
  std::remove("not-a-picture.jpg");
  std::printf("seen: %s\n", ToolkitHeadersSeen().c_str());
  return 0;
}
