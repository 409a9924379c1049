// ViewerFrame: the liver viewer's OpenGL state, its window set-up and the
// drawing of one stereo frame. liver_viewer and kelta_snapshot both draw
// through these functions, so a snapshot shows exactly what the viewer
// shows and the two cannot drift apart.
//
// Every function needs a current OpenGL context with depth and stencil
// buffers.
#ifndef KELTA_VIEWER_FRAME_H
#define KELTA_VIEWER_FRAME_H

#include "Kelta_CGeometricObject.h"
#include "Kelta_Matrix.h"

class Kelta_CStereo;

// Where the viewer's liver group "Figado" stands in the root's frame.
inline Kelta_CPoint ViewerLiverPosition() { return Kelta_CPoint(0, 100, 0); }

// The viewer's fixed OpenGL state, set once after the context exists:
// black clear colour, smooth shading, light 0 on and light 1 off, depth test
// with GL_LEQUAL, no face culling.
void init();

// The viewer's lighting, set at the start of every frame: lighting and
// light 0 on (with OpenGL's default light parameters) in a brownish global
// ambient light.
void DefineLuz();

// What the viewer does on a window reshape: a height of 0 is taken as 1,
// the projection matrix is reset, the viewport covers the window, and
// InitStereo writes the interlace pattern and puts the camera home.
void SetUpStereoWindow(int width, int height);

// One stereo frame into the current colour buffer: DefineLuz, clear colour
// and depth (never the stencil, which holds the interlace pattern), culling
// off, then the graph from `root` for the right eye on its rows and for the
// left eye on the others. The frame count, the buffer swap and the
// frame-rate line stay with the caller.
void DrawStereoFrame(Kelta_CGeometricObject* root);

// The same frame when both eyes stand at one place (the eye separation is
// 0): the graph drawn once for that eye over every row, which gives the
// picture both eyes' rows would, for half the drawing.
void DrawMonoFrame(Kelta_CGeometricObject* root);

// One frame through the stereo-mode layer in its mode and frame size:
// DefineLuz, culling off, then the graph from `root` once per eye of the
// mode, composed by the layer.
void DrawModeFrame(Kelta_CStereo& stereo, Kelta_CGeometricObject* root);

#endif
