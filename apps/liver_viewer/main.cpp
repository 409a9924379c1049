// liver_viewer: a liver model, its veins and its parenchyma, above a floor,
// full-screen at 640 x 480 in line-interlaced stereo for a head-mounted
// display. The keyboard turns and scales the liver, shows and hides its two
// parts and changes the stereo focal length; Escape ends the program.
//
// The two models are read from the working directory:
// "SomenteVeiasLight.3ds" (veins) and "SomenteParenquima.3ds" (parenchyma);
// a model that is not there is read from the folder the package installs
// them in, share/kelta beside the program's bin folder.
//
// --help and --version answer without touching the screen; every other
// argument goes to GLUT.
//
// The fixed OpenGL state (init), the lighting (DefineLuz), the reshape and
// the drawing of each frame live in frame/ViewerFrame, which kelta_snapshot
// draws through as well.
#include "ChangeResolution.h"
#include "DisplayModes.h"
#include "Kelta_C3DSLoader.h"
#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"
#include "KeltaPlatform.h"
#include "OptionValues.h"
#include "StereoIglasses.h"
#include "ViewerFrame.h"

#include <GL/freeglut.h>  // Required for: glutLeaveFullScreen, GLUT_FULL_SCREEN

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

// "f": full screen again. GLUT ignores glutFullScreen while it takes the
// window for full screen, also when something else (a window manager, a
// tool) has sized the window since; such a window first leaves full screen,
// and the next frame makes it full screen again.
bool fullScreenAgain = false;

void FullScreenAgain() {
  if (!glutGet(GLUT_FULL_SCREEN)) {
    glutFullScreen();
    return;
  }
  if (glutGet(GLUT_WINDOW_WIDTH) == glutGet(GLUT_SCREEN_WIDTH) &&
      glutGet(GLUT_WINDOW_HEIGHT) == glutGet(GLUT_SCREEN_HEIGHT))
    return;
  glutLeaveFullScreen();
  fullScreenAgain = true;
}

void ToggleVisibility(Kelta_CGeometricObject* object) {
  // The veins may have failed to load; their key then does nothing.
  if (!object) return;
  object->SetVisibility(object->IsVisible() ? 0 : 1);
}

constexpr const char kHelp[] =
    "usage: liver_viewer [GLUT options]\n"
    "\n"
    "Shows a liver model, its veins inside its parenchyma, above a floor,\n"
    "full-screen at 640x480 in line-interlaced stereo for a head-mounted display.\n"
    "Reads SomenteVeiasLight.3ds and SomenteParenquima.3ds from the working\n"
    "directory, or else from the installed share/kelta folder.\n"
    "\n"
    "  --help      print this text and end\n"
    "  --version   print the version and end\n"
    "Other arguments go to GLUT (-display DISPLAY, -geometry WxH+X+Y, ...).\n"
    "\n"
    "Keys: z/x scale the liver, p/v hide or show the parenchyma/veins, a/s the\n"
    "focal length, arrows and Page Up/Down turn it, f full screen, Escape ends.\n";

// The models' file in the working directory, else in share/kelta beside the
// program's bin folder (where the package installs them), else the name as
// given, whose loading then fails with the loader's message.
std::string ModelPath(const char* file) {
  std::error_code error;
  if (std::filesystem::exists(file, error)) return file;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return file;
  const std::filesystem::path installed = program.parent_path().parent_path() / "share" / "kelta" / file;
  return std::filesystem::exists(installed, error) ? installed.string() : file;
}

// Wraps a loaded model in a new object under Figado; null when the file
// could not be loaded.
Kelta_CGeometricObject* LoadModel(Kelta_C3DSLoader* loader, const char* file, const char* name) {
  const std::string found = ModelPath(file);
  std::vector<char> path(found.begin(), found.end());
  path.push_back('\0');
  if (!loader->Load(path.data())) return nullptr;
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

  if (fullScreenAgain && !glutGet(GLUT_FULL_SCREEN)) {
    fullScreenAgain = false;
    glutFullScreen();
  }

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
    case 'f': FullScreenAgain(); break;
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
  if (const int guard = RunDisplayModeGuardIfAsked(argc, argv); guard >= 0) return guard;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      std::fputs(arg == "--version" ? options::VersionLine("liver_viewer").c_str() : kHelp, stdout);
      return 0;
    }
  }
  startTick = Kelta_GetTickCount();
  // Console lines appear as they are printed, also when the output goes to
  // a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Mesa reallocates the uploads of the models' vertex arrays every draw;
  // keeping freed heap memory spares the frame the page faults of growing
  // the heap again each time.
  Kelta_KeepFreedHeap();

  // Switches the screen before GLUT opens its window; X11 keeps a changed
  // mode, so the switch puts the old one back whenever the program ends,
  // and the guard does when it is killed or crashes.
  StartDisplayModeGuard();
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
