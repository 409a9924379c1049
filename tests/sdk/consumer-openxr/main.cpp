// A user's program with the OpenXR component, run where no runtime is
// (XR_RUNTIME_JSON names no file): it asks whether a headset is there and
// prints the one line that says why not. No OpenGL context is needed.
#include "Kelta.h"
#include "Kelta_CXRGrab.h"
#include "Kelta_CXRSession.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  setenv("XR_RUNTIME_JSON", "/nonexistent/kelta-consumer-runtime.json", 1);
  std::string why;
  std::printf("headset: %d\n", Kelta_CXRSession::HeadsetAvailable("consumer", &why));
  std::printf("%s\n", why.c_str());
  Kelta_CXRSession session;
  std::printf("state: %s\n", Kelta_CXRSession::StateName(session.GetState()));
  return 0;
}
