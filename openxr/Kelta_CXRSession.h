// Kelta_CXRSession: a head-mounted display through OpenXR, drawn by the
// same render callback a Kelta program gives its window.
//
//   Kelta_CXRSession xr;
//   if (!xr.Open("my viewer", 1)) return 2;    // one line says why
//   xr.SetRenderFunction(DrawGraph, root);     // e.g. calls root->Render()
//   while (xr.Frame()) { ...read xr.GetController(...), move objects... }
//
// Open needs Kelta_Init to have run and the application's GLX context
// current (a compatibility profile, so the graph's fixed-function drawing
// works unchanged); everything after it runs on that thread with that
// context current.
//
// The tracking space, the head and the two hands are objects of the graph:
// "XR_SPACE" (attached below the root at Open, the runtime's reference space:
// STAGE, its origin on the floor, where the runtime has one, LOCAL
// otherwise), with the children "XR_HEAD", "XR_LEFT_HAND" and
// "XR_RIGHT_HAND" (grip poses), whose local matrices each frame sets. An
// object attached below a hand follows the hand; GetPointInOCS and the
// OnOBJCS operations work with them as with any object. Moving XR_SPACE moves
// the viewer through the scene. They draw nothing themselves.
//
// Failures print one line "XR Session: <cause> (<OpenXR result name>)" and
// leave nothing open.
#ifndef KELTA_CXRSESSION_H
#define KELTA_CXRSESSION_H

#include "Kelta_CGeometricObject.h"

#include <memory>
#include <string>

// The session's life cycle, as OpenXR reports it; CLOSED before Open and
// after the session has ended.
enum Kelta_XRState {
  KELTA_XR_CLOSED = 0,
  KELTA_XR_IDLE,
  KELTA_XR_READY,
  KELTA_XR_SYNCHRONIZED,
  KELTA_XR_VISIBLE,
  KELTA_XR_FOCUSED,
  KELTA_XR_STOPPING,
  KELTA_XR_LOSS_PENDING,
  KELTA_XR_EXITING
};

enum Kelta_XRHand { KELTA_XR_LEFT_HAND = 0, KELTA_XR_RIGHT_HAND = 1 };

// What the desktop window shows, copied from the headset's images.
enum Kelta_XRMirror { KELTA_XR_MIRROR_NONE = 0, KELTA_XR_MIRROR_LEFT_EYE, KELTA_XR_MIRROR_BOTH_EYES };

// One hand's controller at the last frame. Pressed and Released are true in
// the one frame in which the control crossed half way.
struct Kelta_XRController {
  int tracked = 0;          // the grip pose (the hand object) is valid
  float squeeze = 0;        // 0 to 1: grab
  float trigger = 0;        // 0 to 1
  int menu = 0;
  int squeezePressed = 0;
  int squeezeReleased = 0;
  int triggerPressed = 0;
  int menuPressed = 0;
};

class Kelta_CXRSession {
public:
  Kelta_CXRSession();
  ~Kelta_CXRSession();  // Close()
  Kelta_CXRSession(const Kelta_CXRSession&) = delete;
  Kelta_CXRSession& operator=(const Kelta_CXRSession&) = delete;

  // Instance, head-mounted system, OpenGL session on the current GLX
  // context, a swapchain and a depth buffer for each eye, the reference
  // space, the controllers' actions and the graph's objects. 1 on success;
  // 0 with the one line (also kept for GetLastError) and nothing made.
  int Open(const char* applicationName, unsigned applicationVersion = 1);
  // Ends the session if it runs and destroys every handle, in order; the
  // graph's XR objects leave the graph (objects attached to them stay whole,
  // detached). Safe to call at any time, also twice.
  void Close();
  int IsOpen() const;

  // Whether a runtime with a head-mounted display and OpenGL support is
  // there, without any OpenGL context: what Open would say before the
  // session. 1 if so; else 0, with the line in *why (if given) or printed.
  static int HeadsetAvailable(const char* applicationName, std::string* why = nullptr);

  // The callback that draws one eye, called with its framebuffer bound,
  // cleared, and its projection and view loaded (modelview matrix mode).
  void SetRenderFunction(int (*fn)(void*), void* data);
  // Near and far clipping distances in metres (default 0.05 and 100).
  void SetClipPlanes(float nearDistance, float farDistance);
  void SetMirror(Kelta_XRMirror mode, int windowWidth, int windowHeight);
  // On LOSS_PENDING: 0 (default) ends like EXITING; 1 closes and then tries
  // to open again at each Frame until the runtime is back.
  void SetReopenAfterLoss(int reopen);

  // One turn of the loop: the runtime's events, then, while the session
  // runs, one frame (wait, begin, controllers, views, both eyes drawn,
  // end). 1 while the session lives; 0 once it has ended (EXITING, or
  // lost), after which everything is closed.
  int Frame();
  // Asks the runtime to end the session; Frame then runs it down through
  // STOPPING and EXITING and returns 0.
  void RequestExit();

  Kelta_XRState GetState() const;
  // 1 once the runtime has lost the session (LOSS_PENDING: the headset or
  // the runtime went away), until Open succeeds again; 0 when it ended
  // through EXITING or was never lost.
  int IsLost() const;
  static const char* StateName(Kelta_XRState state);
  int IsStage() const;               // the reference space is STAGE
  int GetEye() const;                // the eye being drawn: 0 left, 1 right; -1 outside
  int GetImageWidth() const;
  int GetImageHeight() const;
  long GetFramesSubmitted() const;   // frames ended with the eyes' layer
  const std::string& GetLastError() const;

  Kelta_CGeometricObject* GetSpaceObject();
  Kelta_CGeometricObject* GetHeadObject();
  Kelta_CGeometricObject* GetHandObject(Kelta_XRHand hand);
  const Kelta_XRController& GetController(Kelta_XRHand hand) const;
  // A haptic pulse on that hand (Open's session also gives one on every grab).
  void Vibrate(Kelta_XRHand hand, float seconds, float amplitude);

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

#endif
