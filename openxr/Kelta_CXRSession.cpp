// Kelta_CXRSession: opening and closing, the session's states and the frame.
#include "internal/XRSessionImpl.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <openxr/openxr_reflection.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using kelta_xr::Eye;

namespace kelta_xr {

// The cases are generated from the OpenXR header's own list of result codes, so a code known to
// that header gives its name as text. A code from a newer runtime falls through to the number, as
// "XrResult -999" would.
std::string ResultName(XrResult result) {
#define KELTA_XR_RESULT_CASE(name, value) \
  case name: return #name;
  switch (result) {
    XR_LIST_ENUM_XrResult(KELTA_XR_RESULT_CASE)
    default: return "XrResult " + std::to_string(static_cast<int>(result));
  }
#undef KELTA_XR_RESULT_CASE
}

// Fills m as m[column][row], the layout glLoadMatrixf reads, with the position in column 3. The
// quaternion must be of unit length, or the columns come out scaled. A quarter turn about y, (0,
// 0.7071, 0, 0.7071), gives column 0 as (0, 0, -1) and column 2 as (1, 0, 0): the x axis turns to
// -z and the z axis to x.
void PoseMatrix(const XrPosef& pose, float m[4][4]) {
  const float x = pose.orientation.x, y = pose.orientation.y, z = pose.orientation.z, w = pose.orientation.w;
  // Columns of the rotation: the images of the x, y and z axes.
  const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                         {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                         {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) m[c][k] = r[c][k];
    m[c][3] = 0;
  }
  m[3][0] = pose.position.x;
  m[3][1] = pose.position.y;
  m[3][2] = pose.position.z;
  m[3][3] = 1;
}

}  // namespace kelta_xr

namespace {

// XrPosef holds the orientation first, in the order x, y, z, w, so the 1 is w: no turn and no
// offset.
constexpr XrPosef kIdentityPose{{0, 0, 0, 1}, {0, 0, 0}};

// The loader writes several lines of its own to standard error when it
// finds no runtime; the session's one line says it all. They are withheld
// while the loader looks for the runtime, unless XR_LOADER_DEBUG asks for
// the loader's messages.
class QuietLoader {
public:
  // The redirection works on descriptor 2 itself and so holds for the whole process: what other
  // threads write to standard error while the object lives is withheld too. Keep its scope to the
  // loader call alone.
  QuietLoader() {
    if (std::getenv("XR_LOADER_DEBUG")) return;
    // Text already buffered must reach the real standard error before the descriptor is switched.
    std::fflush(stderr);
    saved_ = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Without a saved copy the switch could not be undone, so it is made only when both
    // descriptors are there. Afterwards descriptor 2 refers to /dev/null by itself and the extra
    // one can be closed.
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietLoader() {
    // saved_ is still -1 when XR_LOADER_DEBUG was set or dup failed; nothing was redirected then.
    if (saved_ < 0) return;
    // Flushed while descriptor 2 still points to /dev/null; otherwise text buffered meanwhile
    // would come out after the restore.
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  QuietLoader(const QuietLoader&) = delete;
  QuietLoader& operator=(const QuietLoader&) = delete;

private:
  int saved_ = -1;
};

Kelta_XRState StateOf(XrSessionState s) {
  switch (s) {
    case XR_SESSION_STATE_IDLE: return KELTA_XR_IDLE;
    case XR_SESSION_STATE_READY: return KELTA_XR_READY;
    case XR_SESSION_STATE_SYNCHRONIZED: return KELTA_XR_SYNCHRONIZED;
    case XR_SESSION_STATE_VISIBLE: return KELTA_XR_VISIBLE;
    case XR_SESSION_STATE_FOCUSED: return KELTA_XR_FOCUSED;
    case XR_SESSION_STATE_STOPPING: return KELTA_XR_STOPPING;
    case XR_SESSION_STATE_LOSS_PENDING: return KELTA_XR_LOSS_PENDING;
    case XR_SESSION_STATE_EXITING: return KELTA_XR_EXITING;
    // XR_SESSION_STATE_UNKNOWN, which Destroy leaves behind, ends here, as does a state added by a
    // later header.
    default: return KELTA_XR_CLOSED;
  }
}

// The current context's OpenGL version as major * 100 + minor; 0 if unknown.
int ContextVersion() {
  int major = 0, minor = 0;
  const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // A version string such as "4.6.0 ..." gives 406. Text that does not begin with two numbers
  // gives 0, which CheckGraphics then finds lower than what the runtime asks.
  if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
  return major * 100 + minor;
}

// The reverse of ContextVersion's packing: 403 becomes "4.3".
std::string VersionText(int v) { return std::to_string(v / 100) + "." + std::to_string(v % 100); }

}  // namespace

// --- Failures -------------------------------------------------------------------------

bool Kelta_CXRSession::Impl::Fail(const std::string& cause, XrResult result) {
  // Adds the result's name to the cause and hands on to the other Fail, so both kinds of failure
  // are stored and printed in one place.
  return Fail(cause + " (" + kelta_xr::ResultName(result) + ")");
}

// Returns false so that a step can end with "return Fail(...)" and stop the chain in Open. The
// text is stored even when quiet is set; quiet withholds only the printed line, so GetLastError
// and HeadsetAvailable's why still get the cause.
bool Kelta_CXRSession::Impl::Fail(const std::string& cause) {
  error = "XR Session: " + cause;
  if (quiet) return false;
  std::printf("%s\n", error.c_str());
  std::fflush(stdout);
  return false;
}

// --- Open's steps -------------------------------------------------------------------------

bool Kelta_CXRSession::Impl::MakeInstance() {
  XrResult r;
  std::vector<XrExtensionProperties> extensions;
  {
    QuietLoader quiet;
    uint32_t count = 0;
    // OpenXR lists are read in two calls: with capacity 0 for the count, then with an array of
    // that size. This is also the first call that needs a runtime, so a machine without one fails
    // here.
    r = xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr);
    if (XR_SUCCEEDED(r)) {
      // Each element must carry its structure type before the runtime fills it in, hence the
      // prototype given to resize.
      extensions.resize(count, kelta_xr::Struct<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES));
      r = xrEnumerateInstanceExtensionProperties(nullptr, count, &count, extensions.data());
    }
  }
  if (XR_FAILED(r))
    return Fail("no OpenXR runtime found: install one, or set XR_RUNTIME_JSON to a runtime's manifest", r);
  bool opengl = false;
  for (const XrExtensionProperties& e : extensions)
    opengl = opengl || std::strcmp(e.extensionName, XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) == 0;
  if (!opengl)
    return Fail("the OpenXR runtime has no OpenGL support (" XR_KHR_OPENGL_ENABLE_EXTENSION_NAME ")",
                XR_ERROR_EXTENSION_NOT_PRESENT);

  XrInstanceCreateInfo info = kelta_xr::Struct<XrInstanceCreateInfo>(XR_TYPE_INSTANCE_CREATE_INFO);
  // snprintf cuts a long name to the fixed array and ends it with a zero. An empty name is
  // replaced because OpenXR does not accept one for an instance.
  std::snprintf(info.applicationInfo.applicationName, sizeof info.applicationInfo.applicationName, "%s",
                applicationName.empty() ? "Kelta" : applicationName.c_str());
  info.applicationInfo.applicationVersion = applicationVersion;
  std::snprintf(info.applicationInfo.engineName, sizeof info.applicationInfo.engineName, "Kelta");
  info.applicationInfo.engineVersion = 1;
  // Asks for OpenXR 1.0. Core functions of a later version must not be called here unless this is
  // raised too.
  info.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
  const char* enabled[] = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME};
  info.enabledExtensionCount = 1;
  info.enabledExtensionNames = enabled;
  {
    QuietLoader quiet;
    r = xrCreateInstance(&info, &instance);
  }
  if (XR_FAILED(r)) {
    // The handle is the mark of an open session for IsOpen and Destroy, so a failed call must
    // leave it null.
    instance = XR_NULL_HANDLE;
    return Fail("the OpenXR runtime refused to create an instance", r);
  }
  return true;
}

bool Kelta_CXRSession::Impl::MakeSystem() {
  XrSystemGetInfo info = kelta_xr::Struct<XrSystemGetInfo>(XR_TYPE_SYSTEM_GET_INFO);
  info.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
  const XrResult r = xrGetSystem(instance, &info, &system);
  // This result is told apart because it can pass: the runtime supports headsets but has none at
  // hand now. Other failures mean it offers no such system.
  if (r == XR_ERROR_FORM_FACTOR_UNAVAILABLE) return Fail("no headset is connected", r);
  if (XR_FAILED(r)) return Fail("the OpenXR runtime has no head-mounted display", r);
  return true;
}

// The runtime's OpenGL requirements against the current context (without a
// context, only that the runtime states them).
bool Kelta_CXRSession::Impl::CheckGraphics() {
  // The function belongs to an extension, so its address is asked of the instance and not linked.
  // The call is needed even apart from the version test: OpenXR refuses to create an OpenGL
  // session before the requirements have been read.
  PFN_xrGetOpenGLGraphicsRequirementsKHR get = nullptr;
  XrResult r = xrGetInstanceProcAddr(instance, "xrGetOpenGLGraphicsRequirementsKHR",
                                     reinterpret_cast<PFN_xrVoidFunction*>(&get));
  if (XR_FAILED(r) || !get) return Fail("the OpenXR runtime has no OpenGL support (xrGetOpenGLGraphicsRequirementsKHR)", r);
  XrGraphicsRequirementsOpenGLKHR needs = kelta_xr::Struct<XrGraphicsRequirementsOpenGLKHR>(XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR);
  r = get(instance, system, &needs);
  if (XR_FAILED(r)) return Fail("the OpenXR runtime states no OpenGL requirements", r);
  // HeadsetAvailable may come here with no context, and then there is no version to compare. Open
  // has already checked that one is current.
  if (!glXGetCurrentContext()) return true;
  const int have = ContextVersion();
  // Packed as in ContextVersion so that plain integers compare: a runtime asking for 4.3 gives
  // 403, and a 3.3 context, 303, is too old.
  const int least = static_cast<int>(XR_VERSION_MAJOR(needs.minApiVersionSupported) * 100 +
                                     XR_VERSION_MINOR(needs.minApiVersionSupported));
  if (have < least)
    return Fail("the OpenXR runtime needs OpenGL " + VersionText(least) + ", this context has " + VersionText(have),
                XR_ERROR_GRAPHICS_DEVICE_INVALID);
  return true;
}

bool Kelta_CXRSession::Impl::MakeSession() {
  XrGraphicsBindingOpenGLXlibKHR binding = kelta_xr::Struct<XrGraphicsBindingOpenGLXlibKHR>(XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR);
  // The session is bound to the display, context and drawable current in this thread, so the
  // context to draw with must be the current one when Open is called.
  binding.xDisplay = glXGetCurrentDisplay();
  binding.glxContext = glXGetCurrentContext();
  binding.glxDrawable = glXGetCurrentDrawable();
  int id = 0;
  // The binding also wants the framebuffer configuration the context was made from. The context
  // yields only its ID, so the configuration is looked up again by that ID, and the visual is
  // taken from it.
  glXQueryContext(binding.xDisplay, binding.glxContext, GLX_FBCONFIG_ID, &id);
  const int attributes[] = {GLX_FBCONFIG_ID, id, None};
  int found = 0;
  GLXFBConfig* configs = glXChooseFBConfig(binding.xDisplay, DefaultScreen(binding.xDisplay), attributes, &found);
  if (configs && found > 0) {
    binding.glxFBConfig = configs[0];
    if (XVisualInfo* visual = glXGetVisualFromFBConfig(binding.xDisplay, configs[0])) {
      binding.visualid = static_cast<uint32_t>(visual->visualid);
      XFree(visual);
    }
  }
  // The array comes from Xlib and is freed here; the configuration handle copied out of it stays
  // usable.
  if (configs) XFree(configs);

  XrSessionCreateInfo info = kelta_xr::Struct<XrSessionCreateInfo>(XR_TYPE_SESSION_CREATE_INFO);
  // The binding is passed by pointer through the next chain and so must live until xrCreateSession
  // has returned.
  info.next = &binding;
  info.systemId = system;
  const XrResult r = xrCreateSession(instance, &info, &session);
  if (XR_FAILED(r)) {
    session = XR_NULL_HANDLE;
    return Fail("the OpenXR runtime cannot use this OpenGL context", r);
  }
  return true;
}

bool Kelta_CXRSession::Impl::MakeSpaces() {
  uint32_t count = 0;
  XrResult r = xrEnumerateReferenceSpaces(session, 0, &count, nullptr);
  std::vector<XrReferenceSpaceType> types(count);
  if (XR_SUCCEEDED(r)) r = xrEnumerateReferenceSpaces(session, count, &count, types.data());
  if (XR_FAILED(r)) return Fail("the OpenXR runtime lists no reference spaces", r);
  // The same Impl serves one opening after another, so the answer of an earlier runtime is cleared
  // first.
  stage = false;
  for (XrReferenceSpaceType t : types) stage = stage || t == XR_REFERENCE_SPACE_TYPE_STAGE;
  XrReferenceSpaceCreateInfo info = kelta_xr::Struct<XrReferenceSpaceCreateInfo>(XR_TYPE_REFERENCE_SPACE_CREATE_INFO);
  // STAGE has its origin on the floor. LOCAL, which takes its place when the runtime lists no
  // STAGE, starts near the head instead, so heights differ by about the user's eye height; IsStage
  // tells which one is in use.
  info.referenceSpaceType = stage ? XR_REFERENCE_SPACE_TYPE_STAGE : XR_REFERENCE_SPACE_TYPE_LOCAL;
  info.poseInReferenceSpace = kIdentityPose;
  r = xrCreateReferenceSpace(session, &info, &space);
  if (XR_FAILED(r)) return Fail(std::string("cannot make the ") + (stage ? "STAGE" : "LOCAL") + " reference space", r);
  // The same structure is used again with the identity pose still in it. RunFrame locates this
  // view space in the tracking space to get the head's pose.
  info.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
  r = xrCreateReferenceSpace(session, &info, &viewSpace);
  if (XR_FAILED(r)) return Fail("cannot make the VIEW reference space", r);
  return true;
}

bool Kelta_CXRSession::Impl::MakeSwapchains() {
  uint32_t count = 0;
  XrResult r = xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 0, &count, nullptr);
  std::vector<XrViewConfigurationView> views(count, kelta_xr::Struct<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW));
  if (XR_SUCCEEDED(r))
    r = xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, count, &count, views.data());
  // The eyes, the layer views and the located views are all arrays of two, so no other count can
  // go on.
  if (XR_FAILED(r) || count != 2) return Fail("the headset has no stereo view configuration", XR_FAILED(r) ? r : XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);

  r = xrEnumerateSwapchainFormats(session, 0, &count, nullptr);
  std::vector<int64_t> formats(count);
  if (XR_SUCCEEDED(r)) r = xrEnumerateSwapchainFormats(session, count, &count, formats.data());
  if (XR_FAILED(r)) return Fail("the OpenXR runtime lists no swapchain formats", r);
  // sRGB storage with sRGB writes off: the values the fixed-function
  // drawing makes for a desktop screen are shown as they are. Plain RGBA8
  // where the runtime has no sRGB format.
  int64_t format = 0;
  // The outer loop holds the preference and the first match is kept, so the runtime's order does
  // not matter: if it lists RGBA8 before SRGB8_ALPHA8, the sRGB format is still taken.
  for (int64_t wanted : {static_cast<int64_t>(GL_SRGB8_ALPHA8), static_cast<int64_t>(GL_RGBA8)})
    for (int64_t f : formats)
      if (!format && f == wanted) format = f;
  if (!format) return Fail("the OpenXR runtime offers no RGBA8 swapchain format", XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED);

  for (int e = 0; e < 2; ++e) {
    Eye& eye = eyes[e];
    XrSwapchainCreateInfo info = kelta_xr::Struct<XrSwapchainCreateInfo>(XR_TYPE_SWAPCHAIN_CREATE_INFO);
    // The images are drawn into as colour attachments, and MirrorEye reads them as the source of a
    // blit.
    info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_SRC_BIT;
    info.format = format;
    info.sampleCount = 1;
    info.width = views[e].recommendedImageRectWidth;
    info.height = views[e].recommendedImageRectHeight;
    info.faceCount = 1;
    info.arraySize = 1;
    info.mipCount = 1;
    r = xrCreateSwapchain(session, &info, &eye.swapchain);
    if (XR_FAILED(r)) {
      // Destroy runs after a failed step and destroys handles that are not null, so this one is
      // cleared.
      eye.swapchain = XR_NULL_HANDLE;
      return Fail("cannot make the swapchain of eye " + std::to_string(e), r);
    }
    eye.width = static_cast<int>(info.width);
    eye.height = static_cast<int>(info.height);
    r = xrEnumerateSwapchainImages(eye.swapchain, 0, &count, nullptr);
    // count now holds the number of images. It is reused for each list, so it must be read before
    // the next enumeration overwrites it.
    std::vector<XrSwapchainImageOpenGLKHR> images(count, kelta_xr::Struct<XrSwapchainImageOpenGLKHR>(XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR));
    if (XR_SUCCEEDED(r))
      r = xrEnumerateSwapchainImages(eye.swapchain, count, &count, reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data()));
    if (XR_FAILED(r)) return Fail("cannot read the swapchain's images", r);
    for (const XrSwapchainImageOpenGLKHR& image : images) eye.images.push_back(image.image);

    // The eye's depth buffer, and the framebuffer its images are drawn through.
    glGenRenderbuffers(1, &eye.depth);
    // One depth buffer serves all images of the eye's swapchain: they are drawn one at a time, and
    // DrawEye clears depth before each drawing.
    glBindRenderbuffer(GL_RENDERBUFFER, eye.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, eye.width, eye.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &eye.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, eye.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, eye.depth);
    // The first image is attached here so that completeness can be tested at opening; DrawEyes
    // attaches the acquired image anew in each frame.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, eye.images.front(), 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE)
      return Fail("OpenGL cannot draw into the runtime's swapchain images", XR_ERROR_GRAPHICS_DEVICE_INVALID);
  }
  return true;
}

void Kelta_CXRSession::Impl::MakeObjects() {
  // Runs as the last step of Open, so a failed opening adds nothing to the graph. Each opening
  // makes new objects: pointers got from GetSpaceObject, GetHeadObject or GetHandObject must be
  // fetched again after a close or a loss.
  spaceObject = new Kelta_CGeometricObject("XR_SPACE");
  headObject = new Kelta_CGeometricObject("XR_HEAD");
  hands[0].object = new Kelta_CGeometricObject("XR_LEFT_HAND");
  hands[1].object = new Kelta_CGeometricObject("XR_RIGHT_HAND");
  KELTA_ROOT_GRAPH->AddChild(spaceObject);
  // Head and hands hang below XR_SPACE because their poses are located in the tracking space.
  // Moving XR_SPACE therefore carries the user through the scene.
  spaceObject->AddChild(headObject);
  spaceObject->AddChild(hands[0].object);
  spaceObject->AddChild(hands[1].object);
}

void Kelta_CXRSession::Impl::Destroy() {
  // Takes down whatever exists, in the reverse order of need: spaces, actions and swapchains, then
  // the session, then the instance. Each handle is tested and then cleared, so this serves a
  // half-finished Open as well as a full one, and a second call does nothing. lost, error and
  // submitted are left alone and can still be read afterwards.
  for (kelta_xr::Hand& hand : hands) {
    if (hand.space) xrDestroySpace(hand.space);
    hand.space = XR_NULL_HANDLE;
    hand.controller = Kelta_XRController();
  }
  if (actionSet) xrDestroyActionSet(actionSet);  // and its actions
  actionSet = XR_NULL_HANDLE;
  // The actions went with their set, so their handles are only cleared.
  poseAction = squeezeAction = triggerAction = menuAction = hapticAction = XR_NULL_HANDLE;
  // OpenGL names can be deleted only with a context current. Without one, just the OpenXR side of
  // each eye is released.
  const bool context = glXGetCurrentContext() != nullptr;
  for (Eye& eye : eyes) {
    if (context && eye.framebuffer) glDeleteFramebuffers(1, &eye.framebuffer);
    if (context && eye.depth) glDeleteRenderbuffers(1, &eye.depth);
    if (eye.swapchain) xrDestroySwapchain(eye.swapchain);
    eye = Eye();
  }
  if (viewSpace) xrDestroySpace(viewSpace);
  if (space) xrDestroySpace(space);
  viewSpace = space = XR_NULL_HANDLE;
  if (session) xrDestroySession(session);
  session = XR_NULL_HANDLE;
  if (instance) xrDestroyInstance(instance);
  instance = XR_NULL_HANDLE;
  system = XR_NULL_SYSTEM_ID;
  running = false;
  state = XR_SESSION_STATE_UNKNOWN;
  // The hands' children leave the graph with them, whole.
  for (kelta_xr::Hand& hand : hands) {
    // The hands and the head go before XR_SPACE, their parent. The pointers are cleared because
    // the getters hand them out and callers test them for null.
    delete hand.object;
    hand.object = nullptr;
  }
  delete headObject;
  delete spaceObject;
  headObject = spaceObject = nullptr;
}

// --- Events and states --------------------------------------------------------------------

bool Kelta_CXRSession::Impl::PollEvents() {
  // Returns false when the session is over and Frame should say so, true when the loop may go on,
  // which includes a loss that is to be followed by reopening.
  XrEventDataBuffer event = kelta_xr::Struct<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
  // An empty queue gives XR_EVENT_UNAVAILABLE, which counts as a success code, so the loop
  // compares with XR_SUCCESS itself; XR_SUCCEEDED would not end it.
  while (instance && xrPollEvent(instance, &event) == XR_SUCCESS) {
    if (event.type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING) {
      // The loss of the whole instance is treated as a session state, so both kinds of loss share
      // the teardown below.
      state = XR_SESSION_STATE_LOSS_PENDING;
    } else if (event.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
      state = reinterpret_cast<XrEventDataSessionStateChanged*>(&event)->state;
      // Frames may run only between xrBeginSession and xrEndSession. running records that span,
      // and Frame goes by it and not by the state.
      if (state == XR_SESSION_STATE_READY && !running) {
        XrSessionBeginInfo begin = kelta_xr::Struct<XrSessionBeginInfo>(XR_TYPE_SESSION_BEGIN_INFO);
        begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        const XrResult r = xrBeginSession(session, &begin);
        if (XR_FAILED(r)) {
          Fail("the OpenXR runtime would not begin the session", r);
          // A session that would not begin is treated as one that exits: the test below destroys
          // it in this same pass, and Frame returns 0.
          state = XR_SESSION_STATE_EXITING;
        }
        running = XR_SUCCEEDED(r);
      } else if (state == XR_SESSION_STATE_STOPPING && running) {
        // OpenXR allows ending a session only in the STOPPING state. It may become READY again
        // later and is then begun anew.
        xrEndSession(session);
        running = false;
      }
    }
    if (state == XR_SESSION_STATE_EXITING || state == XR_SESSION_STATE_LOSS_PENDING) {
      // Taken before Destroy, which resets state. With a loss and reopen set, the function returns
      // true with no instance left, and Frame keeps its loop alive; an exit, or a loss without
      // reopen, returns false.
      lost = state == XR_SESSION_STATE_LOSS_PENDING;
      Destroy();
      waitingForRuntime = lost && reopen;
      return waitingForRuntime;
    }
    // The runtime has overwritten the buffer, its type included, and the type must be set back
    // before the next poll.
    event = kelta_xr::Struct<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
  }
  return true;
}

// --- The frame ----------------------------------------------------------------------------

void Kelta_CXRSession::Impl::Locate(XrSpace what, XrTime time, Kelta_CGeometricObject* object, int* tracked) {
  XrSpaceLocation location = kelta_xr::Struct<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
  const XrSpaceLocationFlags needed = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;
  // Asks for valid poses, not for actively tracked ones, so a pose the runtime merely estimates
  // still counts. When it is not valid the object keeps its last matrix, and it stands still
  // instead of jumping to the origin.
  const bool valid = XR_SUCCEEDED(xrLocateSpace(what, space, time, &location)) &&
                     (location.locationFlags & needed) == needed;
  if (tracked) *tracked = valid;
  if (valid) kelta_xr::PoseMatrix(location.pose, object->LocalTransformationMatrix);
}

void Kelta_CXRSession::Impl::RunFrame() {
  XrFrameState frame = kelta_xr::Struct<XrFrameState>(XR_TYPE_FRAME_STATE);
  // Blocks until the runtime wants the next frame and so sets the pace of the caller's loop. The
  // strict comparison also leaves on XR_SESSION_LOSS_PENDING, a success code, before a frame is
  // begun.
  if (xrWaitFrame(session, nullptr, &frame) != XR_SUCCESS) return;
  if (XR_FAILED(xrBeginFrame(session, nullptr))) return;
  // Controllers, head and eyes are all located for this one moment, when the image will be seen,
  // so that they agree with each other.
  const XrTime time = frame.predictedDisplayTime;
  // A runtime delivers action input only to the focused session. In the other states the
  // controllers are cleared so that no earlier press stays in force.
  if (state == XR_SESSION_STATE_FOCUSED) SyncControllers(time);
  else ClearControllers();
  Locate(viewSpace, time, headObject, nullptr);

  XrCompositionLayerProjectionView layerViews[2];
  XrCompositionLayerProjection layer = kelta_xr::Struct<XrCompositionLayerProjection>(XR_TYPE_COMPOSITION_LAYER_PROJECTION);
  // The layer and its views are declared outside the test below because xrEndFrame reads them
  // through these pointers.
  const XrCompositionLayerBaseHeader* layers[] = {reinterpret_cast<XrCompositionLayerBaseHeader*>(&layer)};
  XrFrameEndInfo end = kelta_xr::Struct<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
  end.displayTime = time;
  end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  // The runtime may want no image, for instance while the session is not visible. The frame that
  // was begun must still be ended, so it then goes to xrEndFrame with no layer.
  if (frame.shouldRender) {
    XrViewLocateInfo info = kelta_xr::Struct<XrViewLocateInfo>(XR_TYPE_VIEW_LOCATE_INFO);
    info.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    info.displayTime = time;
    info.space = space;
    XrViewState viewState = kelta_xr::Struct<XrViewState>(XR_TYPE_VIEW_STATE);
    XrView views[2] = {kelta_xr::Struct<XrView>(XR_TYPE_VIEW), kelta_xr::Struct<XrView>(XR_TYPE_VIEW)};
    uint32_t count = 0;
    const XrViewStateFlags needed = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT;
    // Without a valid position and orientation for the views, nothing is drawn and the frame ends
    // empty.
    if (XR_SUCCEEDED(xrLocateViews(session, &info, &viewState, 2, &count, views)) && count == 2 &&
        (viewState.viewStateFlags & needed) == needed) {
      DrawEyes(views, layerViews);
      layer.space = space;
      layer.viewCount = 2;
      layer.views = layerViews;
      end.layerCount = 1;
      end.layers = layers;
    }
  }
  // Counts only frames that carried an image, not those ended without a layer.
  if (XR_SUCCEEDED(xrEndFrame(session, &end)) && end.layerCount == 1) ++submitted;
}

void Kelta_CXRSession::Impl::DrawEyes(const XrView* views, XrCompositionLayerProjectionView* layerViews) {
  // The viewport, both framebuffer bindings, the matrix mode and the two matrices are saved here
  // and put back at the end, so the caller's own drawing goes on undisturbed. Other state changed
  // by the render function is not restored.
  GLint viewport[4], drawBuffer = 0, readBuffer = 0;
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBuffer);
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (mirror != KELTA_XR_MIRROR_NONE) {
    // The window is cleared once, before the loop: clearing it for each eye would wipe the left
    // half already mirrored.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  for (int e = 0; e < 2; ++e) {
    uint32_t index = 0;
    XrSwapchainImageWaitInfo wait = kelta_xr::Struct<XrSwapchainImageWaitInfo>(XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO);
    wait.timeout = XR_INFINITE_DURATION;
    // The runtime chooses which image comes next, so index must be used as given and not counted
    // up here.
    xrAcquireSwapchainImage(eyes[e].swapchain, nullptr, &index);
    // An acquired image may still be read by the compositor. Drawing may start only after the
    // wait, which has no time limit.
    xrWaitSwapchainImage(eyes[e].swapchain, &wait);
    glBindFramebuffer(GL_FRAMEBUFFER, eyes[e].framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, eyes[e].images[index], 0);
    DrawEye(e, views[e]);
    // Must come before the release, after which the image belongs to the runtime again.
    if (mirror == KELTA_XR_MIRROR_BOTH_EYES || (mirror == KELTA_XR_MIRROR_LEFT_EYE && e == 0)) MirrorEye(e);
    xrReleaseSwapchainImage(eyes[e].swapchain, nullptr);
    layerViews[e] = kelta_xr::Struct<XrCompositionLayerProjectionView>(XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW);
    // The runtime corrects the image for head movement from the pose and field of view given here,
    // so they must be the very ones DrawEye used.
    layerViews[e].pose = views[e].pose;
    layerViews[e].fov = views[e].fov;
    layerViews[e].subImage.swapchain = eyes[e].swapchain;
    layerViews[e].subImage.imageRect = {{0, 0}, {eyes[e].width, eyes[e].height}};
    layerViews[e].subImage.imageArrayIndex = 0;
  }
  // GetEye returns -1 after the loop, so code shared with ordinary drawing can tell that no eye is
  // being drawn.
  eye = -1;
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(mode));
  // Draw and read bindings are restored one by one, since they may have differed and binding
  // GL_FRAMEBUFFER sets both.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// One eye: its projection from the runtime's field of view, as it is
// (asymmetric), and its view from the located pose, in the graph's frame:
// the eye's pose in the tracking space, then XR_SPACE's placement.
void Kelta_CXRSession::Impl::DrawEye(int e, const XrView& view) {
  eye = e;
  glViewport(0, 0, eyes[e].width, eyes[e].height);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // glFrustum takes the edges on the near plane, which are the tangents of the angles times its
  // distance. The left and down angles are normally negative: -45 degrees with a near distance of
  // 0.1 gives an edge at -0.1.
  const double n = nearDistance;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(std::tan(view.fov.angleLeft) * n, std::tan(view.fov.angleRight) * n, std::tan(view.fov.angleDown) * n,
            std::tan(view.fov.angleUp) * n, n, farDistance);
  float pose[4][4], spaceMatrix[4][4], world[4][4], inverse[4][4];
  kelta_xr::PoseMatrix(view.pose, pose);
  // Worked out anew for each eye, so that a move of XR_SPACE since the last frame counts.
  spaceObject->CalculateGlobalTransformationMatrix();
  Kelta_CopyMatrix(spaceMatrix, spaceObject->GlobalTransformationMatrix);
  // The eye's pose is applied first, then XR_SPACE's placement. With no rotation, an eye at (0,
  // 1.6, 0) and XR_SPACE at (5, 0, 0) give (5, 1.6, 0); the inverse then shifts the scene by (-5,
  // -1.6, 0).
  Kelta_MultMatrix3(pose, spaceMatrix, world);
  Kelta_InvertMatrix(&world[0][0], &inverse[0][0]);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(&inverse[0][0]);
  // Called once for each eye, so twice in a drawn frame: anything that advances time or animation
  // here would run double. The view is already loaded as the modelview matrix, to be multiplied
  // and not replaced. The return value is ignored.
  if (render) render(renderData);
}

// The eye's image into the window's back buffer: the left eye over the
// whole window, or each eye over its half, keeping the image's shape.
void Kelta_CXRSession::Impl::MirrorEye(int e) {
  const bool both = mirror == KELTA_XR_MIRROR_BOTH_EYES;
  const int areaWidth = both ? mirrorWidth / 2 : mirrorWidth;
  const int areaX = both && e == 1 ? areaWidth : 0;
  // The smaller ratio makes the whole image fit, and the rest is left as an even border. Both eyes
  // in a 1280 x 720 window with 2048 x 2048 images: each area is 640 wide, the scale is
  // min(0.3125, 0.3516), the image is 640 x 640 at y = 40, and the right eye starts at x = 640.
  const double scale = std::min(static_cast<double>(areaWidth) / eyes[e].width,
                                static_cast<double>(mirrorHeight) / eyes[e].height);
  const int w = static_cast<int>(eyes[e].width * scale), h = static_cast<int>(eyes[e].height * scale);
  const int x = areaX + (areaWidth - w) / 2, y = (mirrorHeight - h) / 2;
  // The bindings are left changed: DrawEyes binds the next eye's framebuffer itself and restores
  // the caller's after the loop.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, eyes[e].framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, eyes[e].width, eyes[e].height, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

// --- The public face ---------------------------------------------------------------------------

Kelta_CXRSession::Kelta_CXRSession() : impl_(new Impl) {}

// Destroy the session while its context is still current, since the eyes' framebuffers and depth
// buffers are deleted only then.
Kelta_CXRSession::~Kelta_CXRSession() { Close(); }

int Kelta_CXRSession::Open(const char* applicationName, unsigned applicationVersion) {
  // Opening again starts from nothing: an earlier session and its graph objects are gone even if
  // this opening fails.
  Close();
  Impl& s = *impl_;
  s.error.clear();
  const std::string name = applicationName ? applicationName : "";
  s.applicationName = name;
  s.applicationVersion = applicationVersion;
  if (!KELTA_ROOT_GRAPH) return s.Fail("Kelta_Init has not run");
  if (!glXGetCurrentContext()) return s.Fail("no GLX context is current");
  // Each step uses the handles of those before it, so the order is fixed. The chain stops at the
  // first failure, whose cause Fail has stored.
  const bool made = s.MakeInstance() && s.MakeSystem() && s.CheckGraphics() && s.MakeSession() && s.MakeSpaces() &&
                    s.MakeSwapchains() && s.MakeActions();
  if (!made) {
    s.Destroy();
    return 0;
  }
  s.MakeObjects();
  // Open does not begin the session. Frame must be called until the runtime reports READY; only
  // then do frames run.
  s.state = XR_SESSION_STATE_IDLE;
  // Cleared only by a successful opening, so IsLost stays 1 while attempts to reopen fail.
  s.lost = false;
  return 1;
}

int Kelta_CXRSession::HeadsetAvailable(const char* applicationName, std::string* why) {
  // Probes with an Impl of its own and stops before a session is made, so it needs no context and
  // leaves this object's session handles alone.
  Impl s;
  s.applicationName = applicationName ? applicationName : "";
  // A caller that takes the reason as text gets no printed line; with a null why the cause is
  // printed.
  s.quiet = why != nullptr;
  const bool ok = s.MakeInstance() && s.MakeSystem() && s.CheckGraphics();
  if (why) *why = s.error;
  s.Destroy();
  return ok ? 1 : 0;
}

void Kelta_CXRSession::Close() {
  impl_->Destroy();
  // Also ends the waiting after a loss, so that Frame returns 0 from then on. Open calls Close
  // too, which is why Frame sets the flag again after a failed attempt.
  impl_->waitingForRuntime = false;
}

// Also 0 during the wait after a loss, since the lost instance has been destroyed.
int Kelta_CXRSession::IsOpen() const { return impl_->instance != XR_NULL_HANDLE; }

void Kelta_CXRSession::SetRenderFunction(int (*fn)(void*), void* data) {
  // The data pointer is kept and passed on in every call of fn, so what it points to must outlive
  // the drawing. With a null fn the eyes are cleared and submitted empty.
  impl_->render = fn;
  impl_->renderData = data;
}

void Kelta_CXRSession::SetClipPlanes(float nearDistance, float farDistance) {
  // A perspective projection needs 0 < near < far. A pair such as (0.1, 0.05) is ignored and the
  // planes set before stay in force.
  if (nearDistance <= 0 || farDistance <= nearDistance) return;
  impl_->nearDistance = nearDistance;
  impl_->farDistance = farDistance;
}

void Kelta_CXRSession::SetMirror(Kelta_XRMirror mode, int windowWidth, int windowHeight) {
  // A window without area, as when minimised, turns the mirror off. The size is only stored, so
  // this must be called again when the window changes.
  impl_->mirror = windowWidth > 0 && windowHeight > 0 ? mode : KELTA_XR_MIRROR_NONE;
  impl_->mirrorWidth = windowWidth;
  impl_->mirrorHeight = windowHeight;
}

void Kelta_CXRSession::SetReopenAfterLoss(int reopen) { impl_->reopen = reopen != 0; }

int Kelta_CXRSession::Frame() {
  // Returns 1 while the caller's loop should go on, even if no frame was drawn, and 0 once the
  // session is closed or over.
  Impl& s = *impl_;
  if (s.waitingForRuntime) {
    // Quietly: the runtime is expected to be away a while. At once after
    // the loss, then at most twice a second.
    const auto now = std::chrono::steady_clock::now();
    if (s.triedReopen && now - s.lastReopen < std::chrono::milliseconds(500)) return 1;
    s.triedReopen = true;
    s.lastReopen = now;
    // A copy, because Open assigns to applicationName while it still has the pointer it was given.
    const std::string name = s.applicationName;
    s.quiet = true;
    const int opened = Open(name.c_str(), s.applicationVersion);
    s.quiet = false;
    s.waitingForRuntime = !opened;
    // Lets the next loss be followed by an attempt at once, without the half-second pause.
    if (opened) s.triedReopen = false;
    return 1;
  }
  if (!s.instance) return 0;
  // Events come before the frame, since they decide whether the session is running and may destroy
  // it.
  if (!s.PollEvents()) return 0;
  if (!s.instance) return 1;  // lost, waiting for the runtime
  if (s.running) s.RunFrame();
  return 1;
}

void Kelta_CXRSession::RequestExit() {
  // Only a request: the runtime answers with state changes that PollEvents handles, so Frame must
  // still be called until it returns 0.
  if (impl_->session && impl_->running) xrRequestExitSession(impl_->session);
}

// After an exit or a loss the instance is gone, so the caller sees CLOSED and has to ask IsLost
// for the difference.
Kelta_XRState Kelta_CXRSession::GetState() const { return impl_->instance ? StateOf(impl_->state) : KELTA_XR_CLOSED; }

const char* Kelta_CXRSession::StateName(Kelta_XRState state) {
  // Indexed by the state's value, so the order must follow Kelta_XRState from CLOSED to EXITING.
  static const char* const names[] = {"CLOSED",  "IDLE",     "READY",        "SYNCHRONIZED", "VISIBLE",
                                      "FOCUSED", "STOPPING", "LOSS_PENDING", "EXITING"};
  return state >= KELTA_XR_CLOSED && state <= KELTA_XR_EXITING ? names[state] : "?";
}

int Kelta_CXRSession::IsLost() const { return impl_->lost ? 1 : 0; }
int Kelta_CXRSession::IsStage() const { return impl_->stage ? 1 : 0; }
int Kelta_CXRSession::GetEye() const { return impl_->eye; }
// The size of the left eye's images; each eye's swapchain is sized from its own recommendation.
int Kelta_CXRSession::GetImageWidth() const { return impl_->eyes[0].width; }
int Kelta_CXRSession::GetImageHeight() const { return impl_->eyes[0].height; }
long Kelta_CXRSession::GetFramesSubmitted() const { return impl_->submitted; }
const std::string& Kelta_CXRSession::GetLastError() const { return impl_->error; }
// Null once the session is closed or lost, so a caller should ask for the object each time, as
// Kelta_CXRGrab::Update does.
Kelta_CGeometricObject* Kelta_CXRSession::GetSpaceObject() { return impl_->spaceObject; }
Kelta_CGeometricObject* Kelta_CXRSession::GetHeadObject() { return impl_->headObject; }
// The comparison gives index 0 or 1, so any value other than the right hand means the left and the
// array is never overrun.
Kelta_CGeometricObject* Kelta_CXRSession::GetHandObject(Kelta_XRHand hand) { return impl_->hands[hand == KELTA_XR_RIGHT_HAND].object; }

const Kelta_XRController& Kelta_CXRSession::GetController(Kelta_XRHand hand) const {
  // The reference stays valid across closing and reopening, but its contents change with each
  // frame and are reset by Destroy.
  return impl_->hands[hand == KELTA_XR_RIGHT_HAND].controller;
}

void Kelta_CXRSession::Vibrate(Kelta_XRHand hand, float seconds, float amplitude) {
  impl_->Vibrate(hand == KELTA_XR_RIGHT_HAND, seconds, amplitude);
}
