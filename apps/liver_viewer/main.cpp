// liver_viewer: a liver model, its veins and its parenchyma, above a floor,
// full-screen at 640 x 480 in line-interlaced stereo for a head-mounted
// display. The keyboard turns and scales the liver, shows and hides its two
// parts and changes the stereo focal length; Escape ends the program.
//
// The two models are read from the working directory:
// "SomenteVeiasLight.3ds" (veins) and "SomenteParenquima.3ds" (parenchyma).
//
// The fixed OpenGL state (init), the lighting (DefineLuz), the reshape and
// the drawing of each frame live in frame/ViewerFrame, which kelta_snapshot
// draws through as well.
#include "ChangeResolution.h"
#include "Kelta_C3DSLoader.h"
#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"
#include "KeltaPlatform.h"
#include "StereoIglasses.h"
#include "ViewerFrame.h"

#include <GL/glut.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

Kelta_CGeometricObject* rootObject;
Kelta_CGeometricObject* Figado;       // the liver group; the keys act on it
Kelta_CGeometricObject* Veias;        // null when its model failed to load
Kelta_CGeometricObject* Parenquima;

// Frame rate over windows of at least a second. The tick count is the
// milliseconds since the viewer started, on the platform's monotonic clock,
// as an unsigned 32-bit count; differences go through Kelta_TickDifference,
// which is defined across the count's wrap.
int frame = 0;
std::uint32_t timebase = 0;
float fps = 0;

namespace {

constexpr unsigned char kEscape = 27;

std::uint32_t startTick;

std::uint32_t TickCount() { return Kelta_GetTickCount() - startTick; }

void ToggleVisibility(Kelta_CGeometricObject* object) {
  // The veins may have failed to load; their key then does nothing.
  if (!object) return;
  object->SetVisibility(object->IsVisible() ? 0 : 1);
}

// Wraps a loaded model in a new object under Figado; null when the file
// could not be loaded.
Kelta_CGeometricObject* LoadModel(Kelta_C3DSLoader* loader, const char* file, const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "%s", file);
  if (!loader->Load(path)) return nullptr;
  auto* object = new Kelta_CGeometricObject(name, loader);
  Figado->AddChild(object);
  return object;
}

}  // namespace

int DrawCube(void*) {
  glColor3f(0, 0, 1);
  glutSolidCube(1.0);
  return 0;
}

void displayFunc() {
  static int Count = 0;

  frame++;
  const std::uint32_t t = TickCount();
  const std::int32_t elapsed = Kelta_TickDifference(t, timebase);
  if (elapsed > 999) {
    fps = static_cast<float>(frame) * 1000.0f / static_cast<float>(elapsed);
    timebase = t;
    frame = 0;
  }

  // Lighting (DefineLuz), clearing, and the right and then the left eye.
  DrawStereoFrame(rootObject);
  glutSwapBuffers();

  if (Count > 50) {
    Count = 0;
    std::printf("FPS : %5.2f\n", fps);
  }
  Count++;
}

void reshapeFunc(int w, int h) { SetUpStereoWindow(w, h); }

void keyboardFunc(unsigned char key, int, int) {
  switch (key) {
    case kEscape: std::exit(0);
    case 'z':
    case 'Z': Figado->ScaleBy(1.1f, 1.1f, 1.1f); break;
    case 'x':
    case 'X': Figado->ScaleBy(0.9f, 0.9f, 0.9f); break;
    case 'v':
    case 'V': ToggleVisibility(Veias); break;
    case 'p':
    case 'P': ToggleVisibility(Parenquima); break;
    case 'a': camera.focalLength += 1.0; break;
    case 's': camera.focalLength -= 1.0; break;
    case 'f': glutFullScreen(); break;
    default: break;
  }
}

void specialFunc(int key, int, int) {
  switch (key) {
    case GLUT_KEY_LEFT: Figado->RotateBy(5, 0, 1, 0); break;
    case GLUT_KEY_UP: Figado->RotateBy(5, 0, 0, 1); break;
    case GLUT_KEY_RIGHT: Figado->RotateBy(-5, 0, 1, 0); break;
    case GLUT_KEY_DOWN: Figado->RotateBy(-5, 0, 0, 1); break;
    case GLUT_KEY_PAGE_UP: Figado->RotateBy(-5, 1, 0, 0); break;
    case GLUT_KEY_PAGE_DOWN: Figado->RotateBy(5, 1, 0, 0); break;
    default: break;
  }
}

int main(int argc, char** argv) {
  startTick = Kelta_GetTickCount();
  // Console lines appear as they are printed, also when the output goes to
  // a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Mesa reallocates the uploads of the models' vertex arrays every draw;
  // keeping freed heap memory spares the frame the page faults of growing
  // the heap again each time.
  Kelta_KeepFreedHeap();

  // Switches the screen before GLUT opens its window; X11 keeps a changed
  // mode, so the switch puts the old one back whenever the program ends.
  ChangeResolution(1);

  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(640, 480);
  glutCreateWindow("Liver");
  glutFullScreen();

  rootObject = Kelta_Init(nullptr);
  init();

  auto* veinsLoader = new Kelta_C3DSLoader();
  auto* parenchymaLoader = new Kelta_C3DSLoader();

  Figado = new Kelta_CGeometricObject("Figado");
  rootObject->AddChild(Figado);

  Veias = LoadModel(veinsLoader, "SomenteVeiasLight.3ds", "Veias");
  Parenquima = LoadModel(parenchymaLoader, "SomenteParenquima.3ds", "Parenquima");

  // Without the parenchyma the scale below has no object: the scene graph's
  // null-object check ends the program with its message. It is called
  // directly, since a member call through a null pointer is undefined.
  Kelta_CGeometricObject::TestNullSceneGraph(Parenquima);
  Parenquima->ScaleBy(1.1f, 1.1f, 1.1f);

  Figado->RotateBy(180, 1, 0, 0);
  Figado->RotateBy(-90, 0, 1, 0);
  Figado->TranslateBy(ViewerLiverPosition());

  auto* piso = new Kelta_CGeometricObject("Piso", DrawCube);
  piso->TranslateBy(0, -300, 0);
  piso->ScaleBy(1500, 10, 1500);
  rootObject->AddChild(piso);

  glutDisplayFunc(displayFunc);
  glutReshapeFunc(reshapeFunc);
  glutKeyboardFunc(keyboardFunc);
  glutSpecialFunc(specialFunc);
  glutIdleFunc(displayFunc);

  glutMainLoop();
  return 0;
}
