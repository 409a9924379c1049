// Line-interlaced stereo: the stencil row pattern, row selection and the
// two eyes' off-axis projections.
#include "StereoIglasses.h"

#include "internal/StereoEyeView.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

StereoCamera camera;

namespace {

constexpr double kFarPlane = 10000.0;
constexpr double kDegreesToRadians = 0.0174532925;

double WindowAspect() { return static_cast<double>(camera.screenWidth) / camera.screenHeight; }

void SelectRows(GLenum func) {
  glStencilFunc(func, 1, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

}  // namespace

void InitStereo(int width, int height) {
  InitStencil(width, height);
  CameraHome(width, height);
}

void InitStencil(int width, int height) {
  glEnable(GL_STENCIL_TEST);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  // Every fragment of the pattern writes 1, whether or not it passes the
  // depth test.
  glStencilFunc(GL_ALWAYS, 1, 1);
  glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  DesenhaFundo(width, height);
}

void DesenhaFundo(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, width, 0, height);
  glMatrixMode(GL_MODELVIEW);
  // One unit is one pixel: a line on every second row edge. Which of the
  // two rows beside an edge a line fills is the rasteriser's choice.
  glBegin(GL_LINES);
  for (int y = 0; y < height; y += 2) DrawLine(0, y, width, y);
  glEnd();
  glMatrixMode(GL_MODELVIEW);
}

void DrawLine(int x1, int y1, int x2, int y2) {
  glVertex2f(static_cast<float>(x1), static_cast<float>(y1));
  glVertex2f(static_cast<float>(x2), static_cast<float>(y2));
}

void CameraHome(int width, int height) {
  camera.fieldOfView = 60.0;
  camera.focalLength = 40.0;
  camera.eyeSeparation = camera.focalLength / 20.0;
  camera.viewPos = XYZ{0.0, 0.0, 550.0};
  camera.viewDir = XYZ{0.0, 0.0, -1.0};
  camera.viewUp = XYZ{0.0, 1.0, 0.0};
  camera.screenHeight = height;
  camera.screenWidth = width;
}

void HabilitaOlhoDireito() { SelectRows(GL_EQUAL); }

void HabilitaOlhoEsquerdo() { SelectRows(GL_NOTEQUAL); }

void PosicOlhoDireito(float) { kelta::LoadEyeView(kelta::EyeSide::Right, WindowAspect(), kelta::EyeUp::WorldY); }

void PosicOlhoEsquerdo(float) { kelta::LoadEyeView(kelta::EyeSide::Left, WindowAspect(), kelta::EyeUp::WorldY); }

namespace kelta {

namespace {

// The vector from the camera position to the right eye: half the eye
// separation along viewDir x viewUp.
XYZ RightEyeOffset() {
  const XYZ& d = camera.viewDir;
  const XYZ& u = camera.viewUp;
  XYZ r{d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x};
  Normalise(&r);
  const double half = camera.eyeSeparation / 2.0;
  r.x *= half;
  r.y *= half;
  r.z *= half;
  return r;
}

}  // namespace

// Both frusta are shifted towards the middle by the same amount, so the two
// views coincide at focalLength in front of the eyes.
void LoadEyeView(EyeSide eyeSide, double aspect, EyeUp up) {
  const double nearPlane = camera.focalLength / 5.0;
  const double halfAngle = camera.fieldOfView * kDegreesToRadians / 2.0;
  const double wd2 = nearPlane * std::tan(halfAngle);
  const double ndfl = nearPlane / camera.focalLength;
  const double shift = 0.5 * camera.eyeSeparation * ndfl;
  const double side = static_cast<double>(static_cast<int>(eyeSide));
  const XYZ r = RightEyeOffset();

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-aspect * wd2 - side * shift, aspect * wd2 - side * shift, -wd2, wd2, nearPlane,
            kFarPlane);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const XYZ e{camera.viewPos.x + side * r.x, camera.viewPos.y + side * r.y,
              camera.viewPos.z + side * r.z};
  const XYZ u = up == EyeUp::Camera ? camera.viewUp : XYZ{0.0, 1.0, 0.0};
  gluLookAt(e.x, e.y, e.z, e.x + camera.viewDir.x, e.y + camera.viewDir.y,
            e.z + camera.viewDir.z, u.x, u.y, u.z);
}

}  // namespace kelta

void Normalise(XYZ* p) {
  const double length = std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z);
  if (length != 0.0) {
    p->x /= length;
    p->y /= length;
    p->z /= length;
  } else {
    p->x = p->y = p->z = 0.0;
  }
}
