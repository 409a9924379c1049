// StereoIglasses: line-interlaced stereo for a head-mounted display that
// takes interlaced video, one eye on every second pixel row of the window
// and the other eye on the rows between.
//
// A stencil pattern marks every second row; HabilitaOlhoDireito and
// HabilitaOlhoEsquerdo restrict drawing to the marked or the unmarked rows;
// PosicOlhoDireito and PosicOlhoEsquerdo load each eye's off-axis frustum
// and view from the global stereo camera `camera`. A frame draws the scene
// once per eye:
//
//   glPushMatrix(); PosicOlhoDireito(3.5f); HabilitaOlhoDireito(); draw; glPopMatrix();
//   glPushMatrix(); PosicOlhoEsquerdo(3.5f); HabilitaOlhoEsquerdo(); draw; glPopMatrix();
//
// and InitStereo(width, height) runs on every window reshape, after
// glViewport, with a height of at least 1. Every function needs a current
// OpenGL context with a stencil buffer (except Normalise) and reports
// nothing.
#ifndef KELTA_STEREO_IGLASSES_H
#define KELTA_STEREO_IGLASSES_H

// A point or direction of the stereo camera.
struct XYZ {
  double x;
  double y;
  double z;
};

struct StereoCamera {
  XYZ viewPos;           // midway between the eyes
  XYZ viewDir;           // each eye looks at its own position plus this
  XYZ viewUp;            // with viewDir gives the eyes' right vector
  double focalLength;    // distance of zero parallax; near plane at a fifth of it
  double fieldOfView;    // vertical, in degrees
  double eyeSeparation;  // distance between the eyes
  int screenWidth;       // window size in pixels
  int screenHeight;
};

// The one stereo camera: zero until the first InitStereo or CameraHome.
// It is a global of the application's namespace on purpose, the one piece
// of the toolkit's state that applications change directly: the viewer's
// keys move its focal length, and a program may place the eyes itself.
extern StereoCamera camera;

// InitStencil, then CameraHome.
void InitStereo(int width, int height);

// Turns the stencil test on, clears the stencil buffer to 0 and writes 1 on
// every second pixel row (through DesenhaFundo). Leaves the stencil function
// at GL_ALWAYS/GL_REPLACE until the next row selection.
void InitStencil(int width, int height);

// Draws horizontal lines at y = 0, 2, 4, ... below height in a pixel
// projection (0..width, 0..height). Leaves GL_MODELVIEW selected and the
// pixel projection loaded; the modelview matrix is used as found.
void DesenhaFundo(int width, int height);

// The two vertices of one line; the caller brackets it with
// glBegin(GL_LINES) and glEnd.
void DrawLine(int x1, int y1, int x2, int y2);

// Home camera: at (0, 0, 550) looking down -z with y up, focal length 40,
// 60 degrees of vertical view, eye separation 2, and the window size.
void CameraHome(int width, int height);

// Drawing reaches only the marked rows (right eye) or only the other rows
// (left eye). The stencil buffer itself is left unchanged.
void HabilitaOlhoDireito();
void HabilitaOlhoEsquerdo();

// Load the eye's frustum into the projection matrix and its view into the
// modelview matrix, leaving GL_MODELVIEW selected. The argument is unused.
void PosicOlhoDireito(float);
void PosicOlhoEsquerdo(float);

// Scales *p to length 1; the zero vector stays zero.
void Normalise(XYZ* p);

#endif
