// ViewFrame: the frame's passes, the overlays and the read-back.
#define GL_GLEXT_PROTOTYPES 1
#include "ViewFrame.h"

#include "PhysicalView.h"

#include "StereoIglasses.h"
#include "ToolkitGeometry.h"
#include "ViewerFrame.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glut.h>

#include <cmath>

namespace view {

namespace {

// Half transparent: the transparent file's fragments are blended with a
// constant alpha, whatever colour or alpha its loader draws with.
constexpr GLfloat kTransparency = 0.5f;

// The light comes from the viewer, slightly from above: set in eye
// coordinates it moves with the camera, so the side turned towards the
// viewer is always lit.
constexpr GLfloat kHeadLight[] = {0.0f, 0.3f, 1.0f, 0.0f};

// The transparent file over what is drawn: its fragments blend with what
// lies behind them, and its own faces do not hide each other. Back faces
// first, so that the front faces blend over them.
void DrawTransparent(ViewScene* scene, int file, Kelta_CGeometricObject* root) {
  scene->Isolate(file, -1);
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
  glEnable(GL_BLEND);
  glBlendColor(0, 0, 0, kTransparency);
  glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
  glDepthMask(GL_FALSE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  root->Render();
  glCullFace(GL_BACK);
  root->Render();
  glPopAttrib();
}

// The framed files fill a part of the picture's height; a picture taller
// than wide (each eye of side-by-side, a tall window) shrinks them by its
// width over its height, so that they fill the same part of its width and
// stay whole. The picture's shape is the eye's projection's.
void FitNarrowPicture() {
  GLdouble p[16];
  glGetDoublev(GL_PROJECTION_MATRIX, p);
  const double aspect = p[5] / p[0];  // (right - left) / (top - bottom) of the frustum
  if (!(aspect > 0 && aspect < 1)) return;
  glMatrixMode(GL_MODELVIEW);
  glScaled(aspect, aspect, aspect);
}

// One eye's picture: the opaque files, then the transparent one. A
// headset's eye shows the files at their size in metres, whatever its shape.
void DrawEye(ViewScene* scene, const FrameSettings& settings, Kelta_CGeometricObject* root, bool fitNarrow = true) {
  if (fitNarrow) FitNarrowPicture();
  const int transparent = settings.transparentFile;
  scene->Isolate(-1, transparent);
  if (settings.cullBackFaces) {
    glPushAttrib(GL_POLYGON_BIT);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    root->Render();
    glPopAttrib();
  } else {
    root->Render();
  }
  if (transparent >= 0 && scene->File(transparent).shown) DrawTransparent(scene, transparent, root);
  scene->Restore();
}

}  // namespace

void InitFrameState() {
  init();
  DefineLuz();
}

void ApplyNavigation(const Navigation& navigation, ViewScene* scene, int width, int height) {
  CameraHome(width, height);
  const CameraSettings c = navigation.Camera();
  camera.viewPos = showing::ToStereo(c.position);
  camera.focalLength = c.focalLength;
  camera.eyeSeparation = c.eyeSeparation;
  camera.fieldOfView = Navigation::kFieldOfView;

  // The group's local matrix is the navigation's, written whole: the turn is
  // kept as one rotation, not as a product of every step the mouse took.
  showing::ToToolkit(navigation.ModelMatrix(), scene->Group()->LocalTransformationMatrix);
}

showing::Matrix4 RoomFromScene(const Navigation& navigation, const Kelta_CScreen& facing, const XYZ& modelCentre,
                               double metresPerUnit) {
  using showing::FromStereo;
  const CameraSettings c = navigation.Camera();
  const showing::Vec3 axes[3] = {FromStereo(facing.Right()), FromStereo(facing.Up()), FromStereo(facing.Normal())};
  const showing::Vec3 shift{-c.position.x, -c.position.y, Navigation::kHomeDistance - c.position.z};
  showing::Matrix4 m;
  showing::Vec3 t = FromStereo(modelCentre);
  for (int col = 0; col < 3; ++col) {
    const showing::Vec3 a = axes[col] * metresPerUnit;
    m(0, col) = a.x;
    m(1, col) = a.y;
    m(2, col) = a.z;
    t = t + a * (col == 0 ? shift.x : col == 1 ? shift.y : shift.z);
  }
  m(0, 3) = t.x;
  m(1, 3) = t.y;
  m(2, 3) = t.z;
  return m;
}

void ApplyRoomNavigation(const Navigation& navigation, ViewScene* scene, const showing::Matrix4& roomFromScene) {
  showing::ToToolkit(roomFromScene * navigation.ModelMatrix(), scene->Group()->LocalTransformationMatrix);
}

long DrawScene(ViewScene* scene, Kelta_CStereo* stereo, const FrameSettings& settings) {
  Kelta_CGeometricObject* root = scene->Group();
  GLuint query = 0;
  if (settings.countTriangles) {
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
  }

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glLightfv(GL_LIGHT0, GL_POSITION, kHeadLight);
  glPopMatrix();

  stereo->BeginFrame();
  for (int eye = 0; eye < stereo->EyeCount(); ++eye) {
    stereo->BeginEye(eye);
    if (settings.roomLight) physical::SetRoomLight(*settings.roomLight);
    DrawEye(scene, settings, root);
    stereo->EndEye();
    // The first eye's picture goes to the rasteriser now: a software one
    // (llvmpipe) draws it on its threads while this thread sets up the
    // second eye's triangles, where it would otherwise wait for the swap.
    if (eye + 1 < stereo->EyeCount()) glFlush();
  }
  stereo->EndFrame();

  long triangles = 0;
  if (settings.countTriangles) {
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    triangles = static_cast<long>(count);
  }
  return triangles;
}

void DrawHeadsetEye(ViewScene* scene, const FrameSettings& settings) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glLightfv(GL_LIGHT0, GL_POSITION, kHeadLight);
  glPopMatrix();
  // The group is drawn from its parent's place in the graph (the headset's
  // place object), which Render, starting at the group, leaves out.
  float parent[4][4];
  scene->Group()->Parent->GetGlobalTransformationMatrix(parent);
  glPushMatrix();
  glMultMatrixf(&parent[0][0]);
  DrawEye(scene, settings, scene->Group(), false);
  glPopMatrix();
}

void DrawOverlay(const std::vector<std::string>& lines, int width, int height) {
  if (lines.empty()) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  constexpr int kLineHeight = 16;  // the 9 x 15 font and a pixel between lines
  constexpr int kMargin = 10;
  // A dark band behind the text keeps it readable over any model.
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  const int boxWidth = static_cast<int>(longest) * 9 + 2 * kMargin;
  const int boxHeight = static_cast<int>(lines.size()) * kLineHeight + kMargin;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0, 0, 0, 0.6f);
  glRecti(0, height - boxHeight, boxWidth, height);
  glDisable(GL_BLEND);
  glColor3f(1.0f, 0.9f, 0.4f);
  int y = height - kLineHeight;
  for (const std::string& line : lines) {
    glRasterPos2i(kMargin, y);
    for (char ch : line) glutBitmapCharacter(GLUT_BITMAP_9_BY_15, ch);
    y -= kLineHeight;
  }

  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

std::vector<unsigned char> ReadFrame(int width, int height) {
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<unsigned char> pixels(row * static_cast<std::size_t>(height));
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  glPopClientAttrib();
  // OpenGL reads the bottom row first.
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(pixels.begin() + static_cast<long>(y * row), pixels.begin() + static_cast<long>((y + 1) * row),
                     pixels.begin() + static_cast<long>((height - 1 - y) * row));
  return pixels;
}

}  // namespace view
