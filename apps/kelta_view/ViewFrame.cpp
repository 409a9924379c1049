// ViewFrame: the frame's passes, the overlays and the read-back.
#define GL_GLEXT_PROTOTYPES 1
#include "ViewFrame.h"

#include "PhysicalView.h"

#include "StereoIglasses.h"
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

// One eye's picture: the opaque files, then the transparent one.
void DrawEye(ViewScene* scene, const FrameSettings& settings, Kelta_CGeometricObject* root) {
  FitNarrowPicture();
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
  camera.viewPos = {c.position.x, c.position.y, c.position.z};
  camera.focalLength = c.focalLength;
  camera.eyeSeparation = c.eyeSeparation;
  camera.fieldOfView = Navigation::kFieldOfView;

  // The group's local matrix is the navigation's, written whole: the turn is
  // kept as one rotation, not as a product of every step the mouse took.
  double m[16];
  navigation.ModelMatrix(m);
  float* local = &scene->Group()->LocalTransformationMatrix[0][0];
  for (int i = 0; i < 16; ++i) local[i] = static_cast<float>(m[i]);
}

void RoomFromScene(const Navigation& navigation, const Kelta_CScreen& facing, const XYZ& modelCentre,
                   double metresPerUnit, double m[16]) {
  const CameraSettings c = navigation.Camera();
  const XYZ axes[3] = {facing.Right(), facing.Up(), facing.Normal()};
  const double shift[3] = {-c.position.x, -c.position.y, Navigation::kHomeDistance - c.position.z};
  const double k = metresPerUnit;
  XYZ t = modelCentre;
  for (int col = 0; col < 3; ++col) {
    const XYZ& a = axes[col];
    m[col * 4 + 0] = a.x * k;
    m[col * 4 + 1] = a.y * k;
    m[col * 4 + 2] = a.z * k;
    m[col * 4 + 3] = 0;
    t = XYZ{t.x + a.x * k * shift[col], t.y + a.y * k * shift[col], t.z + a.z * k * shift[col]};
  }
  m[12] = t.x;
  m[13] = t.y;
  m[14] = t.z;
  m[15] = 1;
}

void ApplyRoomNavigation(const Navigation& navigation, ViewScene* scene, const double roomFromScene[16]) {
  double turn[16];
  navigation.ModelMatrix(turn);
  float* local = &scene->Group()->LocalTransformationMatrix[0][0];
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double v = 0;
      for (int k = 0; k < 4; ++k) v += roomFromScene[k * 4 + row] * turn[col * 4 + k];
      local[col * 4 + row] = static_cast<float>(v);
    }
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
