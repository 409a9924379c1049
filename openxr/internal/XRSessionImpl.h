// The inside of Kelta_CXRSession: its OpenXR handles, its OpenGL objects and
// the helpers its sources share. Never installed.
#ifndef KELTA_XR_SESSION_IMPL_H
#define KELTA_XR_SESSION_IMPL_H

#define GL_GLEXT_PROTOTYPES 1  // Required for: framebuffer objects and blits (GL 3.0)
#define XR_USE_PLATFORM_XLIB
#define XR_USE_GRAPHICS_API_OPENGL
#include <X11/Xlib.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include "Kelta_CXRSession.h"

#include <chrono>
#include <string>
#include <vector>

namespace kelta_xr {

// An OpenXR structure of `type`, every other member zero.
template <class T>
T Struct(XrStructureType type) {
  T t{};
  t.type = type;
  return t;
}

// "XR_ERROR_RUNTIME_UNAVAILABLE" and so on; a number for an unknown result.
std::string ResultName(XrResult result);

// The Kelta matrix (Kelta_Matrix.h element order) of a pose.
void PoseMatrix(const XrPosef& pose, float m[4][4]);

struct Eye {
  XrSwapchain swapchain = XR_NULL_HANDLE;
  std::vector<GLuint> images;
  GLuint framebuffer = 0;
  GLuint depth = 0;
  int width = 0;
  int height = 0;
};

struct Hand {
  XrPath path = XR_NULL_PATH;
  XrSpace space = XR_NULL_HANDLE;
  Kelta_XRController controller;
  Kelta_CGeometricObject* object = nullptr;
};

}  // namespace kelta_xr

struct Kelta_CXRSession::Impl {
  // OpenXR, in the order of making (destroyed in the reverse).
  XrInstance instance = XR_NULL_HANDLE;
  XrSystemId system = XR_NULL_SYSTEM_ID;
  XrSession session = XR_NULL_HANDLE;
  XrSpace space = XR_NULL_HANDLE;       // STAGE or LOCAL: the graph's XR_SPACE
  XrSpace viewSpace = XR_NULL_HANDLE;   // the head
  kelta_xr::Eye eyes[2];
  XrActionSet actionSet = XR_NULL_HANDLE;
  XrAction poseAction = XR_NULL_HANDLE;
  XrAction squeezeAction = XR_NULL_HANDLE;
  XrAction triggerAction = XR_NULL_HANDLE;
  XrAction menuAction = XR_NULL_HANDLE;
  XrAction hapticAction = XR_NULL_HANDLE;
  kelta_xr::Hand hands[2];
  bool stage = false;

  // The session's life.
  XrSessionState state = XR_SESSION_STATE_UNKNOWN;
  bool running = false;       // between xrBeginSession and xrEndSession
  bool reopen = false;        // SetReopenAfterLoss
  bool lost = false;          // the runtime lost the session (IsLost)
  bool waitingForRuntime = false;
  bool triedReopen = false;
  std::chrono::steady_clock::time_point lastReopen;
  std::string applicationName;
  unsigned applicationVersion = 1;

  // The graph's objects.
  Kelta_CGeometricObject* spaceObject = nullptr;
  Kelta_CGeometricObject* headObject = nullptr;

  // Drawing.
  int (*render)(void*) = nullptr;
  void* renderData = nullptr;
  float nearDistance = 0.05f;
  float farDistance = 100.0f;
  Kelta_XRMirror mirror = KELTA_XR_MIRROR_NONE;
  int mirrorWidth = 0;
  int mirrorHeight = 0;
  int eye = -1;
  long submitted = 0;
  std::string error;
  bool quiet = false;  // Fail keeps the line without printing it

  // Sets error to "XR Session: cause (result name)", prints it; false.
  bool Fail(const std::string& cause, XrResult result);
  bool Fail(const std::string& cause);  // no OpenXR result to name

  // Open's steps; each false after Fail.
  bool MakeInstance();
  bool MakeSystem();
  bool CheckGraphics();
  bool MakeSession();
  bool MakeSpaces();
  bool MakeSwapchains();
  bool MakeActions();      // XRControllers.cpp
  void MakeObjects();
  void Destroy();          // every handle and object, in order

  // The frame.
  bool PollEvents();       // false once the session has ended
  void RunFrame();
  void DrawEyes(const XrView* views, XrCompositionLayerProjectionView* layerViews);
  void DrawEye(int eye, const XrView& view);
  void MirrorEye(int eye);
  void SyncControllers(XrTime time);  // XRControllers.cpp
  void ClearControllers();
  void Locate(XrSpace what, XrTime time, Kelta_CGeometricObject* object, int* tracked);
  void Vibrate(int hand, float seconds, float amplitude);
};

#endif
