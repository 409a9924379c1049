// Snapshot: the input into a scene graph, the graph into the viewer's
// frame, the frame into a picture, the picture into a JPEG or PNG file.
#include "Snapshot.h"

#include "Framing.h"
#include "InputFile.h"
#include "KeltaOffscreen.h"
#include "Kelta_CStereo.h"
#include "Kelta_C3DSLoader.h"
#include "Kelta_C3DSLoader3.h"
#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"
#include "Kelta_ModelLoaders.h"
#include "Kelta_SceneFile.h"
#include "KeltaPlatform.h"
#include "OptionValues.h"
#include "PhysicalView.h"
#include "PictureFile.h"
#include "SnapshotPicture.h"
#include "StereoIglasses.h"
#include "ViewerFrame.h"
#include "internal/FileRead.h"
#include "internal/Format3DS.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace snapshot {

namespace {

using options::Quoted;

// The group that holds the input. Scene files name objects with one word,
// so no object of theirs can bear this name.
constexpr const char* kGroupName = "Snapshot frame";

int Fail(const std::string& problem) {
  std::fflush(stdout);
  std::fputs(ErrorLine(problem).c_str(), stderr);
  return kFailure;
}


// --- The input -------------------------------------------------------------------------------

enum class InputKind { Model3DS, OtherModel, Scene };

// A 3DS file is known by its main chunk id 0x4D4D at the start, whatever
// its name; another file that a registered loader reads is a model of that
// loader's format; a file that looks like a scene file is read as one.
// Anything else is refused here, before the scene reader would take it for
// a scene file of broken entries.
bool ClassifyInput(const std::string& path, InputKind* kind, std::string* problem) {
  std::vector<unsigned char> head;
  std::string why;
  if (!kelta::ReadFileHead(path.c_str(), showing::kInputHeadBytes, &head, nullptr, &why)) {
    *problem = "the input " + Quoted(path) + ": " + why;
    return false;
  }
  if (kelta::Is3dsHead(head.data(), head.size())) {
    *kind = InputKind::Model3DS;
    return true;
  }
  if (Kelta_FindModelLoader(path.c_str())) {
    *kind = InputKind::OtherModel;
    return true;
  }
  std::string format;
  const showing::UnreadKind unread = showing::JudgeUnreadFile(head.data(), head.size(), &format);
  if (unread != showing::UnreadKind::Scene) {
    *problem = path + ": " + showing::UnreadRefusal(unread, format);
    return false;
  }
  *kind = InputKind::Scene;
  return true;
}

std::vector<char> Writable(const std::string& s) { return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1); }

// A scene error as one phrase: its line, then the reader's message.
std::string SceneProblem(const std::string& scene, const Kelta_SceneError& error) {
  std::string message = error.message;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  if (error.code == Kelta_SceneError::MODEL_NOT_LOADED)
    return "cannot load the model " + Quoted(error.file) + " of the entry on line " + std::to_string(error.line) +
           " of the scene file " + Quoted(scene) + " (the loader's message is on standard output)";
  return "cannot read the scene file " + Quoted(scene) +
         (error.line > 0 ? ", line " + std::to_string(error.line) : std::string()) + ": " + message;
}

// Reads the scene file and builds it below the root.
bool AddScene(const Options& o, Kelta_CGeometricObject* root, std::string* problem) {
  Kelta_SceneDescription scene;
  Kelta_SceneError error;
  if (!Kelta_ParseSceneFile(o.input.c_str(), &scene, &error) || !Kelta_BuildScene(scene, root, &error)) {
    *problem = SceneProblem(o.input, error);
    return false;
  }
  return true;
}

// Loads the model with the loader asked for (for 3DS) or the registered
// loader that reads it, and attaches it to the root.
bool AddModel(const Options& o, InputKind kind, Kelta_CGeometricObject* root, std::string* problem) {
  Kelta_CObjFromFile* loader = nullptr;
  if (kind == InputKind::OtherModel)
    loader = Kelta_FindModelLoader(o.input.c_str())->Create();
  else if (o.loader == Loader::Lib3ds)
    loader = new Kelta_C3DSLoader3();
  else
    loader = new Kelta_C3DSLoader();
  std::vector<char> name = Writable(o.input);
  if (!loader || !loader->Load(name.data())) {
    delete loader;
    *problem = "cannot load the model " + Quoted(o.input) + " (the loader's message is on standard output)";
    return false;
  }
  // Like every object of the graph, the model and its loader live until the
  // program ends.
  root->AddChild(new Kelta_CGeometricObject("Model", loader));
  return true;
}

// Places the group where the viewer's liver stands, with the inputs'
// bounding sphere (from the vertices they draw) centred on its origin and
// scaled to a radius of a quarter of the picture's height at that distance
// from the camera: the sphere then fills about half of the picture's height.
bool FrameInput(Kelta_CGeometricObject* group, const std::vector<Kelta_CGeometricObject*>& inputs,
                const std::vector<showing::Vec3>& drawn, const Options& o, std::string* problem) {
  showing::Vec3 centre;
  double radius = 0;
  if (!framing::BoundingSphere(drawn, &centre, &radius)) {
    *problem = "nothing to draw in " + Quoted(o.input) + " (no vertices to frame; --no-frame draws it as placed)";
    return false;
  }
  framing::Placement placement;
  placement.centre = ViewerLiverPosition();
  placement.radius = framing::RadiusFilling(0.5, camera.viewPos.z - placement.centre.z, camera.fieldOfView);
  framing::PlaceGroup(group, inputs, centre, radius, placement);
  return true;
}

// --- The picture -------------------------------------------------------------------------------

struct Frame {
  RgbImage colour;
  std::vector<bool> rightEyeRows;
};

bool ReadFrame(int width, int height, Frame* frame, std::string* problem) {
  glFinish();
  // Only errors of the reading count here, not any left by drawing.
  while (glGetError() != GL_NO_ERROR) {
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  frame->colour = RgbImage(width, height);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, frame->colour.pixels.data());
  std::vector<unsigned char> stencil(static_cast<std::size_t>(width) * height);
  glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  if (const GLenum error = glGetError()) {
    *problem = "reading the frame back failed (OpenGL error " + std::to_string(error) + ")";
    return false;
  }
  FlipRows(&frame->colour.pixels, width * 3, height);
  FlipRows(&stencil, width, height);
  frame->rightEyeRows = RightEyeRows(stencil, width, height);
  return true;
}

// A stereo mode's frame is written as the layer composed it.
RgbImage Compose(const Frame& frame, const Options& o) {
  if (o.stereoGiven) return frame.colour;
  const View view = o.view;
  std::vector<bool> leftEyeRows(frame.rightEyeRows.size());
  for (std::size_t y = 0; y < leftEyeRows.size(); ++y) leftEyeRows[y] = !frame.rightEyeRows[y];
  switch (view) {
    case View::Left: return EyePicture(frame.colour, leftEyeRows);
    case View::Right: return EyePicture(frame.colour, frame.rightEyeRows);
    case View::Pair:
      return SideBySide(EyePicture(frame.colour, leftEyeRows), EyePicture(frame.colour, frame.rightEyeRows));
    case View::Interlaced:
    case View::Mono: break;
  }
  return frame.colour;
}

// What the picture shows, for the closing line: the view, or the stereo
// mode with the flags given.
std::string PictureName(const Options& o) {
  if (!o.stereoGiven) return ViewName(o.view);
  return std::string(Kelta_CStereo::ModeName(o.stereo)) + (o.swap ? ", swap" : "") +
         (o.crossEyed ? ", cross-eyed" : "");
}

// The picture of one screen of several: OUT-NAME.EXT, the screen's name
// kept to letters, digits, '-' and '_' (others become '_').
std::string ScreenPicturePath(const std::string& output, const std::string& screen) {
  std::string name;
  for (char c : screen) name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
  const std::size_t slash = output.find_last_of('/');
  const std::size_t dot = output.find_last_of('.');
  const std::size_t cut = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? output.size() : dot;
  return output.substr(0, cut) + "-" + name + output.substr(cut);
}

// Each screen's frame from the head, written to its picture; the parallax
// figures and any warning on standard output.
int DrawScreens(const Options& o, const Kelta_CDisplay& display, const Kelta_CPose& head, Kelta_CStereo& stereo,
                Kelta_CGeometricObject* root) {
  const std::vector<Kelta_CParallax> parallax =
      physical::Parallax(display, head, display.modelCentre, display.modelSize / 2);
  for (const std::string& line : physical::ParallaxLines(display, parallax))
    std::printf("kelta_snapshot: parallax on %s\n", line.c_str());
  const std::string warning = physical::ParallaxWarning(display, parallax);
  if (!warning.empty()) std::printf("kelta_snapshot: %s\n", warning.c_str());
  std::string problem;
  for (const Kelta_CScreen& screen : display.screens) {
    physical::AimAtScreen(&stereo, screen, head, display.ipd, false);
    physical::DrawScreenFrame(stereo, root, head);
    Frame frame;
    if (!ReadFrame(screen.pixels.width, screen.pixels.height, &frame, &problem)) return Fail(problem);
    const std::string path = display.screens.size() == 1 ? o.output : ScreenPicturePath(o.output, screen.name);
    if (!picture::WritePicture(frame.colour, path, o.quality, &problem)) return Fail(problem);
    std::printf("kelta_snapshot: wrote %s (%dx%d, %s, screen %s)\n", path.c_str(), frame.colour.width,
                frame.colour.height, Kelta_CStereo::ModeName(stereo.GetMode()), screen.name.c_str());
  }
  return 0;
}

}  // namespace

int Run(const Options& o) {
  std::string problem;
  InputKind kind = InputKind::Model3DS;
  if (!ClassifyInput(o.input, &kind, &problem)) return Fail(problem);
  // Renaming the picture into place would replace the model or scene.
  if (picture::SameFile(o.output, o.input))
    return Fail("the output " + Quoted(o.output) + " is the input " + Quoted(o.input) + " itself");

  // The display and the head are checked before any drawing.
  const bool physicalScreens = !o.display.empty();
  Kelta_CDisplay display;
  Kelta_CPose head;
  int contextWidth = o.width, contextHeight = o.height;
  if (physicalScreens) {
    if (!physical::ReadDisplay(o.display, o.sizeGiven ? o.width : 0, o.sizeGiven ? o.height : 0, &display, &problem) ||
        !physical::PlaceHead(display, o.headGiven ? o.head : display.head, &head, &problem))
      return Fail(problem);
    contextWidth = contextHeight = 1;
    for (const Kelta_CScreen& screen : display.screens) {
      contextWidth = std::max(contextWidth, screen.pixels.width);
      contextHeight = std::max(contextHeight, screen.pixels.height);
    }
    if (contextWidth > kMaxSize || contextHeight > kMaxSize)
      return Fail("a screen of " + Quoted(o.display) + " is larger than " + std::to_string(kMaxSize) + " pixels");
  }

  // Mesa's drawing of a large model allocates and frees its uploads and
  // bins many times in one frame: keeping freed heap memory spares it the
  // page faults of each allocation (a quarter of the draw at 4 million
  // triangles).
  Kelta_KeepFreedHeap();

  // The context lives until the program ends, as the graph, the loaders
  // and the textures made in it do.
  static KeltaOffscreenContext* context = nullptr;
  std::string why;
  context = KeltaOffscreenContext::Create(contextWidth, contextHeight, &why).release();
  if (!context) return Fail("cannot make an offscreen OpenGL context (" + why + ")");

  // A mode this context cannot show is refused before anything is loaded.
  Kelta_CStereo stereo;
  if (o.stereoGiven || physicalScreens) {
    if (!stereo.SetMode(o.stereo))
      return Fail(std::string("cannot draw --stereo ") + Kelta_CStereo::ModeName(o.stereo) +
                  " offscreen (the reason is on standard output)");
    stereo.SetSwap(o.swap);
    stereo.SetCrossEyed(o.crossEyed);
    stereo.SetFrameSize(o.width, o.height);
  }

  // The viewer's start-up: the toolkit, its fixed state, the models.
  Kelta_CGeometricObject* root = Kelta_Init(nullptr);
  init();
  const bool added = kind == InputKind::Scene ? AddScene(o, root, &problem) : AddModel(o, kind, root, &problem);
  if (!added) return Fail(problem);

  auto* group = new Kelta_CGeometricObject(kGroupName);
  const std::vector<Kelta_CGeometricObject*> inputs = framing::GroupChildren(root, group);

  // The viewer's reshape, then the framing, which needs the camera it sets.
  // The stereo modes keep the stencil buffer for their own pattern, so they
  // take only the viewport and the camera's home from it.
  if (o.stereoGiven || physicalScreens) {
    glViewport(0, 0, o.width, o.height);
    CameraHome(o.width, o.height);
  } else {
    SetUpStereoWindow(o.width, o.height);
  }
  // What the input draws, measured once with the group still untransformed,
  // so in the input's own frame: for the framing and the automatic turn.
  std::vector<showing::Vec3> drawn;
  if (o.frame || o.turn == Turn::Auto) drawn = framing::DrawnVertices(root);
  if (physicalScreens && o.frame && !physical::PlaceModel(display, group, inputs, drawn))
    return Fail("nothing to draw in " + Quoted(o.input) + " (no vertices to frame; --no-frame draws it as placed)");
  if (!physicalScreens && o.frame && !FrameInput(group, inputs, drawn, o, &problem)) return Fail(problem);
  // The yaw turns the model about its own vertical axis; the pitch then
  // tilts it towards the viewer about the picture's horizontal axis. The
  // automatic turn comes before both (it is the group's innermost turn), so
  // they turn the model from the view it chose. A quarter turn keeps the
  // bounding box's centre, on which the framing centred the input.
  if (o.pitch != 0) group->RotateBy(static_cast<float>(o.pitch), 1, 0, 0);
  if (o.yaw != 0) group->RotateBy(static_cast<float>(o.yaw), 0, 1, 0);
  if (o.turn == Turn::Auto) framing::TurnGroup(group, framing::LongestAcross(drawn));

  // The focal length changes as the viewer's keys change it, alone. A mono
  // picture puts both eyes midway between them: both frusta become the same
  // centred one, and the frame shows one picture on every row.
  if (o.focalGiven) camera.focalLength = o.focal;
  if (o.view == View::Mono) camera.eyeSeparation = 0;

  if (physicalScreens) return DrawScreens(o, display, head, stereo, root);
  if (o.stereoGiven)
    DrawModeFrame(stereo, root);
  else if (o.view == View::Mono)
    DrawMonoFrame(root);
  else
    DrawStereoFrame(root);
  Frame frame;
  if (!ReadFrame(o.width, o.height, &frame, &problem)) return Fail(problem);
  const RgbImage picture = Compose(frame, o);
  if (!picture::WritePicture(picture, o.output, o.quality, &problem)) return Fail(problem);
  std::printf("kelta_snapshot: wrote %s (%dx%d, %s)\n", Kelta_PrintableText(o.output).c_str(), picture.width, picture.height,
              PictureName(o).c_str());
  return 0;
}

}  // namespace snapshot
