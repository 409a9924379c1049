// The test runtime's script: what the "hardware" is and does, read from the
// file named by KELTA_XR_TEST_SCRIPT when the instance is created. One
// directive a line, '#' begins a comment:
//
//   size W H                 recommended (and largest) image size of each view
//   ipd METRES               distance between the eyes (default 0.063)
//   eye-height METRES        height of the LOCAL origin above the STAGE floor (1.6)
//   no-stage                 the runtime offers no STAGE reference space
//   no-opengl                XR_KHR_opengl_enable is not offered
//   fail FUNCTION RESULT     that call returns RESULT (an XrResult name): xrCreateInstance,
//                            xrGetSystem, xrCreateSession, xrCreateSwapchain, xrAttachSessionActionSets
//   gl-min MAJOR.MINOR       the least OpenGL version the runtime supports
//   gl-needs EXTENSION       xrCreateSession refuses a context without it
//   period NANOSECONDS       display period; 0 paces nothing (default 11111111)
//   profile PATH             the interaction profile the controllers are
//   record FILE              a line per event of note (frames, states, haptics)
//   dump FRAME PREFIX        at that frame's xrEndFrame, each view's image as PREFIX-V.ppm
//   at FRAME head X Y Z YAW PITCH          from that frame on (STAGE, metres, degrees)
//   at FRAME hand left|right X Y Z YAW PITCH
//   at FRAME input left|right squeeze|trigger|select|menu|b VALUE
//   at FRAME exit            the runtime asks the session to end
//   at FRAME loss            the session is about to be lost
//   at FRAME instance-loss   the instance is about to be lost (the runtime goes away)
//
// FRAME counts the xrWaitFrame calls: changes "at N" take effect as the Nth
// xrWaitFrame begins ("at 0": from the start).
#ifndef KELTA_TEST_RUNTIME_SCRIPT_H
#define KELTA_TEST_RUNTIME_SCRIPT_H

#include <map>
#include <string>
#include <vector>

namespace xrtest {

struct Pose6 {
  double x = 0, y = 0, z = 0;
  double yaw = 0, pitch = 0;  // degrees: yaw about +Y (turning left), then pitch about +X
};

struct HandInput {
  Pose6 pose;
  std::map<std::string, double> values;  // squeeze, trigger, select, menu, b
};

// One timed change.
struct Event {
  long frame = 0;
  std::string what;        // head, hand, input, exit, loss, instance-loss
  int hand = 0;            // 0 left, 1 right
  Pose6 pose;
  std::string input;
  double value = 0;
};

struct Script {
  int width = 1440;
  int height = 1600;
  double ipd = 0.063;
  double eyeHeight = 1.6;
  bool stage = true;
  bool opengl = true;
  std::map<std::string, std::string> failures;  // function -> result name
  int glMajor = 3, glMinor = 0;
  std::vector<std::string> glNeeds;
  long long periodNs = 11111111;
  std::string profile = "/interaction_profiles/valve/index_controller";
  std::string record;
  std::map<long, std::string> dumps;
  std::vector<Event> events;
  std::string problem;  // a line that could not be read
};

// Reads the file; an empty path gives the defaults. A malformed line leaves
// its text in problem (the runtime then refuses to create an instance).
Script ReadScript(const std::string& path);

}  // namespace xrtest

#endif
