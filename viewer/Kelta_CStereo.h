// Kelta_CStereo: every common stereo format from the one stereo camera.
//
// The layer draws a frame for today's stereo displays: passive polarised
// monitors (rows), column-interlaced autostereoscopic panels (columns), DLP
// projectors (checkerboard), 3D TVs and headsets (side-by-side and
// top-bottom, full or squeezed), anaglyph glasses, shutter glasses on a
// quad-buffered visual, and one eye or a mono picture. Its eyes come from
// one of two cameras:
// - the global stereo camera `camera` of StereoIglasses.h (position,
//   direction, up, focal length, field of view, eye separation: set it with
//   CameraHome first), with the same off-axis frusta and eye positions as
//   PosicOlhoDireito and PosicOlhoEsquerdo and the camera's own up vector
//   (viewUp; those two functions always pass (0, 1, 0)); the aspect of each
//   eye comes from the frame size and the mode, not from
//   camera.screenWidth/screenHeight. This is the camera at the start.
// - a physical screen in the room and two eyes in front of it (UseScreen):
//   each eye's frustum runs from the eye through the screen's corners
//   (Kelta_CScreen.h), whatever the frame's aspect; the split modes show
//   the whole screen in each eye's half, as a 3D TV expects.
//
// Protocol: SetMode and SetFrameSize once and on every reshape (and
// SetScreenOrigin whenever the window moves), then per frame
//
//   stereo.BeginFrame();
//   for (int eye = 0; eye < stereo.EyeCount(); ++eye) {
//     stereo.BeginEye(eye);
//     root->Render();
//     stereo.EndEye();
//   }
//   stereo.EndFrame();
//
// The frame covers the pixels (0, 0) to (width, height) of the current
// drawable, or from the origin SetFrameOrigin gives. Every call leaves the OpenGL state it changes as it found it,
// except the projection and modelview matrices that BeginEye loads (the
// matrix mode is left at GL_MODELVIEW) and, in the interlaced modes, the
// stencil buffer, which holds the eye pattern from frame to frame: an
// application drawing in those modes leaves the stencil buffer alone.
//
// Eye order of the interlaced modes: counted on the screen from its
// top-left pixel (row 0, column 0), the left eye gets the even rows
// (`rows`), the even columns (`columns`) or the pixels whose column + row is
// even (`checkerboard`), and the right eye the odd ones; SetSwap(true)
// exchanges them. The pattern is written into the stencil buffer pixel by
// pixel, not rasterised, so it is the same on every OpenGL implementation. Offscreen the screen origin is
// (0, 0), so the frame's own top-left pixel is row 0, column 0.
//
// Every function runs on the thread whose OpenGL context is current; those
// marked "needs a context" make OpenGL calls.
#ifndef KELTA_CSTEREO_H
#define KELTA_CSTEREO_H

#include "Kelta_CScreen.h"

#include <memory>
#include <string>

namespace kelta {
class StereoComposer;
}

enum Kelta_StereoMode {
  KELTA_STEREO_MONO,                    // "mono": one camera midway, separation 0
  KELTA_STEREO_LEFT,                    // "left": the left eye's full picture
  KELTA_STEREO_RIGHT,                   // "right": the right eye's full picture
  KELTA_STEREO_ROWS,                    // "rows": eyes on alternate pixel rows
  KELTA_STEREO_COLUMNS,                 // "columns": eyes on alternate pixel columns
  KELTA_STEREO_CHECKERBOARD,            // "checkerboard": eyes on alternate pixels
  KELTA_STEREO_ANAGLYPH_RED_CYAN,       // "anaglyph-red-cyan": left red, right green+blue
  KELTA_STEREO_ANAGLYPH_GREEN_MAGENTA,  // "anaglyph-green-magenta": left green, right red+blue
  KELTA_STEREO_ANAGLYPH_YELLOW_BLUE,    // "anaglyph-yellow-blue": left red+green, right blue
  KELTA_STEREO_ANAGLYPH_DUBOIS,         // "anaglyph-dubois": red-cyan by Dubois' matrices
  KELTA_STEREO_SIDE_BY_SIDE,            // "side-by-side": left | right, each at its half's aspect
  KELTA_STEREO_SIDE_BY_SIDE_HALF,       // "side-by-side-half": both squeezed to half width
  KELTA_STEREO_TOP_BOTTOM,              // "top-bottom": left above right, each at its half's aspect
  KELTA_STEREO_TOP_BOTTOM_HALF,         // "top-bottom-half": both squeezed to half height
  KELTA_STEREO_QUAD_BUFFER              // "quad-buffer": GL_BACK_LEFT / GL_BACK_RIGHT
};

class Kelta_CStereo {
public:
  Kelta_CStereo();
  // Deletes the textures and programs it made for composing frames, if
  // any; the context they were made in should be current.
  ~Kelta_CStereo();
  Kelta_CStereo(const Kelta_CStereo&) = delete;
  Kelta_CStereo& operator=(const Kelta_CStereo&) = delete;

  // The mode of a name ("rows", "anaglyph-red-cyan", ...): 1 and *mode set,
  // or 0 with *mode unchanged for a name that is no mode's (or null).
  static int ModeFromName(const char* name, Kelta_StereoMode* mode);
  // The name of a mode, or "unknown" for a value that is none.
  static const char* ModeName(Kelta_StereoMode mode);
  // All mode names, separated by ", " (for help texts and messages).
  static const char* ModeNames();

  // Selects the mode: 1. Refuses, returning 0 with the mode unchanged after
  // one message on standard output naming the mode, when the current
  // context cannot show it: quad-buffer without a stereo visual
  // (GL_STEREO), the interlaced modes without a stencil buffer,
  // anaglyph-dubois without GLSL. Needs a context. Starts as mono.
  int SetMode(Kelta_StereoMode mode);
  // What SetMode checks, without a message or a change: "" when the current
  // context can show the mode, else what the mode needs and this context
  // lacks ("a stencil buffer, and this context has none"). Needs a context.
  std::string WhyModeCannotShow(Kelta_StereoMode mode);
  Kelta_StereoMode GetMode() const { return mode_; }

  // rows, columns, checkerboard: the right eye on the even parity instead
  // of the odd one. No effect in the other modes.
  void SetSwap(bool swap) { swap_ = swap; }
  bool GetSwap() const { return swap_; }

  // side-by-side, side-by-side-half: the right eye's picture in the left
  // half and the left eye's in the right half, for free-viewing with
  // crossed eyes. No effect in the other modes.
  void SetCrossEyed(bool crossed) { crossed_ = crossed; }
  bool GetCrossEyed() const { return crossed_; }

  // rows, columns: draw each eye only where it shows. Each eye is drawn
  // at half the frame's height (rows) or width (columns), sampled exactly
  // on the centres of its own rows or columns, and the two half pictures
  // are interleaved into the frame at EndFrame; the fragments shaded per
  // eye halve, and a copy of the frame and one interleaving pass are added.
  // The picture matches the stencil-selected one within 2 levels on at
  // least 99 % of the pixels rather than exactly (rows draw textures one
  // detail level finer to make up for the halved height, which is exact on
  // surfaces seen face on or foreshortened upwards, and interpolation
  // rounds differently); the application draws through the projection
  // BeginEye loads (multiplying onto it, not replacing it). Measure before
  // turning it on: on Mesa's llvmpipe, which skips the shading of
  // stencil-rejected fragments, the frame is slower than the stencil's
  // (docs/PERFORMANCE.md). Off at the start. Turning it on needs a context
  // with GLSL: 1, or 0 with a message and the setting unchanged.
  // checkerboard always uses the stencil pattern.
  int SetHalfSizeEyes(bool on);
  bool GetHalfSizeEyes() const { return halfSize_; }

  // The frame's size in pixels, once and on every reshape; a width or
  // height below 1 is taken as 1. The eye pattern and the pictures the
  // modes keep are made again at the next BeginFrame.
  void SetFrameSize(int width, int height);
  int GetFrameWidth() const { return width_; }
  int GetFrameHeight() const { return height_; }

  // Where the frame lies in the drawable: its lower-left pixel, counted from
  // the drawable's lower-left as OpenGL counts (0, 0 at the start), so that
  // several frames (the screens of a display) share one window. Every
  // clear, viewport, pattern and composition stays within the frame.
  void SetFrameOrigin(int x, int y);

  // The screen position of the frame's top-left pixel (x to the right, y
  // down, as window systems give it). The interlaced patterns keep their
  // eyes on the screen's rows and columns: when the window moves by an odd
  // number of rows or columns, the next BeginFrame marks the pattern anew.
  void SetScreenOrigin(int x, int y);

  // The eyes from now on: two eyes at `left` and `right` (metres, in the
  // room frame) looking through `screen`, mono halfway between them, with
  // the near and far planes `nearPlane` and `farPlane` metres in front of
  // the eyes. The view BeginEye loads maps the room frame into the eye's: an
  // application multiplies its model's place in the room onto it. An eye
  // that is not in front of the screen sees nothing (its projection clips
  // everything). No OpenGL call.
  void UseScreen(const Kelta_CScreen& screen, const XYZ& left, const XYZ& right, double nearPlane,
                 double farPlane);
  // Back to the stereo camera `camera` (as at the start). No OpenGL call.
  void UseCamera() { useScreen_ = false; }
  bool UsesScreen() const { return useScreen_; }

  // 1 for mono, left and right; 2 otherwise.
  int EyeCount() const;

  // Starts a frame: clears colour and depth of the whole frame to the
  // current clear colour and depth (whatever the scissor and write masks),
  // and marks the eye pattern where the mode needs it. Needs a context.
  void BeginFrame();

  // Eye 0 .. EyeCount() - 1: 0 is the left eye and 1 the right one when
  // there are two; the one eye of left or right is that eye. Loads the
  // eye's projection and view (modelview, GL_MODELVIEW left selected) and
  // selects where its picture goes: its viewport (and scissor) in the split
  // modes, its stencil parity in the interlaced ones, its colour channels in
  // the anaglyphs, its back buffer in quad-buffer. The caller then draws the
  // scene. An eye out of range, a BeginEye while an eye is open, and one
  // outside BeginFrame ... EndFrame do nothing (a change of mode, half-size
  // eyes or frame size also ends the frame). Needs a context.
  void BeginEye(int eye);
  // Puts back what BeginEye selected. Does nothing when no eye is open.
  void EndEye();

  // Composes the frame where the mode needs it (anaglyph-dubois, the
  // half-size eyes). Does nothing without a BeginFrame. Needs a context.
  void EndFrame();

private:
  struct Resources;
  struct HalfLayout {
    bool alongX = false;
    int rightParity = 0, leftCount = 0, rightCount = 0;
  };

  bool Interlaced() const;
  bool Split() const;
  bool HalfSize() const;
  HalfLayout Layout() const;
  void MarkPattern();
  void SelectEye(int eye);
  void SampleOwnLines(const HalfLayout& half, bool right);
  void LoadScreenEye(int side) const;
  kelta::StereoComposer& Composer();

  Kelta_StereoMode mode_ = KELTA_STEREO_MONO;
  bool swap_ = false;
  bool crossed_ = false;
  bool halfSize_ = false;
  int width_ = 1;
  int height_ = 1;
  int originX_ = 0;
  int originY_ = 0;
  int frameX_ = 0;
  int frameY_ = 0;
  int openEye_ = -1;
  bool frameOpen_ = false;
  // The physical camera of UseScreen.
  bool useScreen_ = false;
  Kelta_CScreen screen_;
  XYZ leftEye_{0, 0, 0}, rightEye_{0, 0, 0};
  double nearPlane_ = 0.05, farPlane_ = 100;
  // The pattern in the stencil buffer: what it was marked for, so that
  // BeginFrame marks it again only when that changes.
  struct PatternKey {
    int mode = -1, width = 0, height = 0, parityX = 0, parityY = 0, frameX = 0, frameY = 0;
    bool swap = false;
    bool operator==(const PatternKey& o) const;
  } marked_;
  std::unique_ptr<Resources> gl_;  // the eyes' textures and the composing programs
};

#endif
