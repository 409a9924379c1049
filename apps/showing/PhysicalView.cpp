// PhysicalView: the physical screens' options, placement, frame and
// parallax figures shared by the programs.
#include "PhysicalView.h"

#include "ToolkitGeometry.h"
#include "ViewerFrame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace physical {

namespace {

// Stands in for the width only when the caller gives none; the rows then follow from the desktop's
// proportions.
constexpr int kDesktopColumns = 1280;

}  // namespace

bool ReadDisplay(const std::string& value, int pixelWidth, int pixelHeight, Kelta_CDisplay* display,
                 std::string* problem) {
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
  // Every other value is taken as the name of a description file.
  if (value.rfind("desktop:", 0) == 0) {
    double w = 0, h = 0;
    if (!Kelta_CDisplay::ParseDesktop(value.c_str(), &w, &h)) {
      *problem = "bad value '" + value + "' for --display: expected desktop:WIDTHxHEIGHTmm (e.g. desktop:600x340mm)";
      return false;
    }
    // Width and height are replaced together: without a positive width, a height passed by the
    // caller is dropped as well.
    if (pixelWidth <= 0) {
      pixelWidth = kDesktopColumns;
      // For desktop:600x340mm this is 1280 * 340 / 600 = 725.33, rounded to 725 rows. The lower
      // bound of 1 keeps a very wide, flat desktop from ending up with no rows.
      pixelHeight = std::max(1, static_cast<int>(std::lround(kDesktopColumns * h / w)));
    }
    *display = Kelta_CDisplay::Desktop(w, h, pixelWidth, pixelHeight);
    return true;
  }
  return Kelta_CDisplay::Load(value.c_str(), display, problem) == 1;
}

// Parses into a local array and writes *head only after all three numbers have passed, so a
// refused value leaves the caller's position as it was.
bool ParseHead(const std::string& value, XYZ* head) {
  double v[3];
  const char* p = value.c_str();
  for (int i = 0; i < 3; ++i) {
    // strtod skips leading blanks by itself, so without this test "0, 1.6,2" would be accepted.
    if (*p == '\0' || std::isspace(static_cast<unsigned char>(*p))) return false;
    errno = 0;
    char* end = nullptr;
    v[i] = std::strtod(p, &end);
    // The first two numbers must stop at a comma and the third at the end of the string: "0,1.6,2"
    // passes, "0,1.6" and "0,1.6,2m" do not. strtod also accepts "inf" and "nan", which isfinite
    // turns away, and errno catches values out of double's range.
    if (errno || end == p || !std::isfinite(v[i]) || *end != (i < 2 ? ',' : '\0')) return false;
    // Steps over the comma, but not over the terminator after the third number.
    p = end + (i < 2 ? 1 : 0);
  }
  *head = XYZ{v[0], v[1], v[2]};
  return true;
}

bool PlaceHead(const Kelta_CDisplay& display, const XYZ& position, Kelta_CPose* head, std::string* problem) {
  // FixedHead works from the display's own head position, so the position is set in a copy and the
  // caller's display stays unchanged.
  Kelta_CDisplay moved = display;
  moved.head = position;
  // The comparison is negated so that a NaN distance is refused along with zero and negative ones.
  // The first screen that fails supplies the message.
  for (const Kelta_CScreen& s : display.screens)
    if (!(s.DistanceInFront(position) > 0)) {
      char at[96];
      std::snprintf(at, sizeof at, "%g,%g,%g", position.x, position.y, position.z);
      *problem = std::string("the head at ") + at + " is not in front of the screen \"" + s.name + "\"";
      return false;
    }
  *head = moved.FixedHead();
  return true;
}

bool PlaceModel(const Kelta_CDisplay& display, Kelta_CGeometricObject* group,
                const std::vector<Kelta_CGeometricObject*>& inputs, const std::vector<showing::Vec3>& drawn) {
  showing::Vec3 centre;
  double radius = 0;
  // Nothing in the group has been touched yet when this fails, so the caller keeps its old
  // placement.
  if (!framing::BoundingSphere(drawn, &centre, &radius)) return false;
  framing::Placement placement;
  placement.centre = showing::ToToolkit(showing::FromStereo(display.modelCentre));
  // modelSize is a diameter: a size of 0.4 m asks for a sphere of radius 0.2 m.
  placement.radius = display.modelSize / 2;
  framing::PlaceGroup(group, inputs, centre, radius, placement);
  return true;
}

void AimAtScreen(Kelta_CStereo* stereo, const Kelta_CScreen& screen, const Kelta_CPose& head, double ipd,
                 bool swapEyes) {
  XYZ left, right;
  Kelta_EyePositions(head, ipd, &left, &right);
  // Only the two positions change places; the head pose stays as it is, so light taken from it
  // does not depend on the swap.
  if (swapEyes) std::swap(left, right);
  stereo->UseScreen(screen, left, right, kNearPlane, kFarPlane);
  stereo->SetFrameSize(screen.pixels.width, screen.pixels.height);
}

void SetRoomLight(const Kelta_CPose& head) {
  const XYZ back = Kelta_PoseDirection(head, XYZ{0, 0, 1});
  // The fourth component 0 makes this a directional light: OpenGL takes x, y, z as the direction
  // towards the light, with no position or distance.
  const GLfloat direction[4] = {static_cast<GLfloat>(back.x), static_cast<GLfloat>(back.y),
                                static_cast<GLfloat>(back.z), 0};
  // OpenGL transforms the direction by the modelview matrix current at this call and keeps the
  // result in eye coordinates.
  glLightfv(GL_LIGHT0, GL_POSITION, direction);
}

void DrawScreenFrame(Kelta_CStereo& stereo, Kelta_CGeometricObject* root, const Kelta_CPose& head) {
  DefineLuz();
  glDisable(GL_CULL_FACE);
  stereo.BeginFrame();
  for (int eye = 0; eye < stereo.EyeCount(); ++eye) {
    stereo.BeginEye(eye);
    // Must follow BeginEye and be repeated for each eye: the stored direction belongs to the view
    // it was set under, so setting it once before the loop would not keep the light fixed in the
    // room.
    SetRoomLight(head);
    root->Render();
    stereo.EndEye();
  }
  stereo.EndFrame();
}

std::vector<Kelta_CParallax> Parallax(const Kelta_CDisplay& display, const Kelta_CPose& head, const XYZ& centre,
                                      double radius) {
  XYZ left, right;
  Kelta_EyePositions(head, display.ipd, &left, &right);
  std::vector<Kelta_CParallax> figures;
  // Results are in the order of display.screens; ParallaxLines and ParallaxWarning match figures
  // to screen names by that index.
  for (const Kelta_CScreen& s : display.screens)
    figures.push_back(Kelta_ScreenParallax(s, left, right, centre, radius, kNearPlane));
  return figures;
}

std::vector<std::string> ParallaxLines(const Kelta_CDisplay& display, const std::vector<Kelta_CParallax>& parallax) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < parallax.size() && i < display.screens.size(); ++i) {
    const Kelta_CParallax& p = parallax[i];
    char line[200];
    // snprintf cuts the line at 199 characters, so a very long screen name shortens the text
    // instead of overrunning the buffer.
    std::snprintf(line, sizeof line,
                  "%s: crossed %.1f mm (%.2f deg), uncrossed %.1f mm (%.2f deg); limits %.1f mm, IPD %.0f mm%s",
                  display.screens[i].name.c_str(), p.crossedMm, p.crossedDegrees, p.uncrossedMm, p.uncrossedDegrees,
                  p.budgetMm, p.ipdMm, p.Comfortable() ? "" : " - beyond the limits");
    lines.emplace_back(line);
  }
  return lines;
}

std::string ParallaxWarning(const Kelta_CDisplay& display, const std::vector<Kelta_CParallax>& parallax) {
  std::string names;
  // Two screens "left" and "floor" beyond the limits give "left, floor"; names left empty means
  // there is nothing to warn about.
  for (std::size_t i = 0; i < parallax.size() && i < display.screens.size(); ++i)
    if (!parallax[i].Comfortable()) names += (names.empty() ? "" : ", ") + display.screens[i].name;
  if (names.empty()) return "";
  return "warning: the parallax on " + names +
         " is beyond the comfortable limits (uncrossed at most the IPD, either at most 1/30 of the viewing "
         "distance): move the model nearer the screen or make it smaller";
}

}  // namespace physical
