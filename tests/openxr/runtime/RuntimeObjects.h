// The test runtime's objects: every handle it gives out, kept in one table
// by a number that is never reused, so a destroyed handle stays invalid.
#ifndef KELTA_TEST_RUNTIME_OBJECTS_H
#define KELTA_TEST_RUNTIME_OBJECTS_H

#include "RuntimeScript.h"

#define XR_USE_PLATFORM_XLIB
#define XR_USE_GRAPHICS_API_OPENGL
#include <X11/Xlib.h>
#include <GL/glx.h>
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace xrtest {

enum class Kind { Instance, Session, Space, Swapchain, ActionSet, Action };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  std::uint64_t id = 0;
  std::uint64_t parent = 0;  // the object whose destruction takes this one along
};

struct Binding {
  std::uint64_t action = 0;
  std::string path;  // e.g. /user/hand/left/input/squeeze/value
};

struct Instance : Object {
  Instance() : Object(Kind::Instance) {}
  ~Instance() override { if (record) std::fclose(record); }
  Script script;
  bool openglEnabled = false;
  bool requirementsRead = false;
  bool systemRead = false;
  std::deque<XrEventDataBuffer> events;
  std::vector<std::string> paths;                           // XrPath n is paths[n - 1]
  std::map<std::string, std::vector<Binding>> suggestions;  // by interaction profile
  std::FILE* record = nullptr;
  std::uint64_t session = 0;
};

struct HandState {
  Pose6 pose;
  std::map<std::string, double> values;
};

struct Session : Object {
  Session() : Object(Kind::Session) {}
  XrSessionState state = XR_SESSION_STATE_UNKNOWN;
  bool running = false;
  bool exitRequested = false;
  bool lossPending = false;
  GLXContext context = nullptr;
  long frame = 0;                // xrWaitFrame calls so far
  std::deque<XrTime> waited;     // predicted times of waits not yet begun
  bool frameBegun = false;
  XrTime begunTime = 0;          // the predicted time of the frame begun
  XrTime lastPredicted = 0;
  Pose6 head;
  HandState hands[2];            // as scripted now
  HandState synced[2];           // as the last xrSyncActions saw them
  bool actionsSynced = false;    // the last sync found the session focused
  std::set<std::uint64_t> attachedSets;
  std::string profile;           // the interaction profile in use, or empty
  bool profileAnnounced = false;
};

struct Space : Object {
  Space() : Object(Kind::Space) {}
  XrReferenceSpaceType reference = XR_REFERENCE_SPACE_TYPE_MAX_ENUM;  // MAX_ENUM: an action space
  std::uint64_t action = 0;
  XrPath subaction = XR_NULL_PATH;
  XrPosef offset{};
  std::uint64_t session = 0;
};

struct Swapchain : Object {
  Swapchain() : Object(Kind::Swapchain) {}
  std::vector<GLuint> textures;
  int width = 0;
  int height = 0;
  std::int64_t format = 0;
  std::deque<std::uint32_t> acquired;  // oldest first
  bool oldestWaited = false;
  std::uint32_t next = 0;
  int lastReleased = -1;
};

struct ActionSet : Object {
  ActionSet() : Object(Kind::ActionSet) {}
  std::string name;
  std::set<std::string> actionNames;
  bool attached = false;
  std::uint64_t instance = 0;
};

struct Action : Object {
  Action() : Object(Kind::Action) {}
  XrActionType type = XR_ACTION_TYPE_BOOLEAN_INPUT;
  std::string name;
  std::vector<XrPath> subactions;
  std::uint64_t set = 0;
};

}  // namespace xrtest

#endif
