// ViewerFrame: the viewer's state and frame, shared by the viewer and the
// snapshot tool.
#include "ViewerFrame.h"

#include "Kelta_CStereo.h"
#include "StereoIglasses.h"

#include <GL/gl.h>

namespace {

constexpr float kEyeArgument = 3.5f;  // unused by the stereo module

}  // namespace

void init() {
  glClearColor(0, 0, 0, 0);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glDisable(GL_LIGHT1);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  // Only chooses which faces would be culled; it has no effect while GL_CULL_FACE is disabled.
  glCullFace(GL_BACK);
}

void DefineLuz() {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLfloat ambient[] = {0.24725f, 0.1995f, 0.07f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

void SetUpStereoWindow(int width, int height) {
  if (height == 0) height = 1;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(0, 0, width, height);
  InitStereo(width, height);
}

void DrawStereoFrame(Kelta_CGeometricObject* root) {
  DefineLuz();
  // One clear serves both eyes: they draw on separate rows, so the right eye's depths do not hide
  // the left eye's picture.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);

  // The push and pop around each eye undo its camera changes, so the left eye starts from the same
  // matrix as the right.
  glPushMatrix();
  PosicOlhoDireito(kEyeArgument);
  HabilitaOlhoDireito();
  root->Render();
  glPopMatrix();

  glPushMatrix();
  PosicOlhoEsquerdo(kEyeArgument);
  HabilitaOlhoEsquerdo();
  root->Render();
  glPopMatrix();
}

void DrawMonoFrame(Kelta_CGeometricObject* root) {
  DefineLuz();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  // A stencil test left on by an earlier stereo frame would limit the drawing to one eye's rows.
  glDisable(GL_STENCIL_TEST);
  glPushMatrix();
  PosicOlhoDireito(kEyeArgument);
  root->Render();
  glPopMatrix();
}

void DrawModeFrame(Kelta_CStereo& stereo, Kelta_CGeometricObject* root) {
  DefineLuz();
  glDisable(GL_CULL_FACE);
  stereo.BeginFrame();
  // The mode decides the number of passes; each BeginEye needs its EndEye before the next eye
  // starts.
  for (int eye = 0; eye < stereo.EyeCount(); ++eye) {
    stereo.BeginEye(eye);
    root->Render();
    stereo.EndEye();
  }
  stereo.EndFrame();
}
