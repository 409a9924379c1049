// KeltaOffscreen: EGL surfaceless pbuffer first, OSMesa second.
#include "KeltaOffscreen.h"

#include <EGL/egl.h>   // Required for: the surfaceless pbuffer context
#include <EGL/eglext.h>
#include <GL/osmesa.h>  // Required for: the fallback when EGL has no surfaceless display

#include <cstdlib>
#include <cstring>
#include <vector>


// Holds the state of both backends, of which a finished context uses one. Create runs createEgl
// first, clears what it left with destroyEgl, and only then tries createOsmesa. The EGL context
// handle doubles as the record of which backend won, so it has to be EGL_NO_CONTEXT whenever
// OSMesa is in use.
struct KeltaOffscreenContext::Impl {
  // EGL
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
  // OSMesa
  OSMesaContext osmesaContext = nullptr;
  // The colour buffer OSMesa draws into, four bytes a pixel; it must not be resized or freed while
  // osmesaContext is current.
  std::vector<unsigned char> pixels;

  bool usesEgl() const { return context != EGL_NO_CONTEXT; }

  bool createEgl(int w, int h, std::string* why) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
      *why = "EGL: eglGetPlatformDisplayEXT unavailable";
      return false;
    }
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
      *why = "EGL: no surfaceless display";
      // Without this reset destroyEgl would go on to use a display that was never initialised.
      display = EGL_NO_DISPLAY;
      return false;
    }
    const EGLint configAttribs[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
      *why = "EGL: no RGBA8 config with depth 24 and stencil 8";
      return false;
    }
    const EGLint surfaceAttribs[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) {
      *why = "EGL: pbuffer creation failed";
      return false;
    }
    // EGL creates contexts for the currently bound API, which is OpenGL ES by default, so this has
    // to come before eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) {
      *why = "EGL: desktop OpenGL unavailable";
      return false;
    }
    const EGLint contextAttribs[] = {
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
      *why = "EGL: compatibility-profile context creation failed";
      return false;
    }
    return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
  }

  // Undoes createEgl from whichever step it stopped at. The context is released first, because EGL
  // puts off destroying one that is still current. Resetting the handles makes a second call
  // return at once and turns usesEgl false.
  void destroyEgl() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    eglTerminate(display);
    display = EGL_NO_DISPLAY;
    surface = EGL_NO_SURFACE;
    context = EGL_NO_CONTEXT;
  }

  bool createOsmesa(int w, int h, std::string* why) {
    osmesaContext = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
    if (!osmesaContext) {
      *why += "; OSMesa: context creation failed";
      return false;
    }
    // The cast comes first so that the whole product is computed in size_t: 640 x 480 gives
    // 1,228,800 bytes.
    pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    return OSMesaMakeCurrent(osmesaContext, pixels.data(), GL_UNSIGNED_BYTE, w, h) == GL_TRUE;
  }

  void destroyOsmesa() {
    if (osmesaContext) OSMesaDestroyContext(osmesaContext);
    osmesaContext = nullptr;
  }
};

std::unique_ptr<KeltaOffscreenContext> KeltaOffscreenContext::Create(int width, int height,
                                                                     std::string* error) {
  std::unique_ptr<KeltaOffscreenContext> ctx(new KeltaOffscreenContext());
  ctx->impl_ = std::make_unique<Impl>();
  ctx->width_ = width;
  ctx->height_ = height;
  std::string why;
  const char* forced = std::getenv("KELTA_OFFSCREEN");
  // Only the exact value "osmesa" skips EGL; with any other value, or none, EGL is tried first.
  const bool skipEgl = forced && std::strcmp(forced, "osmesa") == 0;
  if (!skipEgl && ctx->impl_->createEgl(width, height, &why)) return ctx;
  // Needed even when createEgl got as far as a context but could not make it current, since
  // usesEgl would otherwise still choose EGL. When EGL was skipped, this returns at once.
  ctx->impl_->destroyEgl();
  if (ctx->impl_->createOsmesa(width, height, &why)) return ctx;
  ctx->impl_->destroyOsmesa();
  if (error) *error = why;
  return nullptr;
}

// Defined here because deleting impl_ needs the complete Impl. The OSMesa context is destroyed
// before the pixels it draws into.
KeltaOffscreenContext::~KeltaOffscreenContext() {
  if (!impl_) return;
  impl_->destroyEgl();
  impl_->destroyOsmesa();
}

bool KeltaOffscreenContext::MakeCurrent() {
  if (impl_->usesEgl())
    return eglMakeCurrent(impl_->display, impl_->surface, impl_->surface, impl_->context) == EGL_TRUE;
  // OSMesa is given its buffer and size on every call, so width_ and height_ must stay those that
  // pixels was allocated for.
  return OSMesaMakeCurrent(impl_->osmesaContext, impl_->pixels.data(), GL_UNSIGNED_BYTE, width_,
                           height_) == GL_TRUE;
}

const char* KeltaOffscreenContext::Backend() const {
  return impl_->usesEgl() ? "EGL" : "OSMesa";
}
