// Kelta_CXRSession's controllers: one action set with the grip pose,
// squeeze, trigger, menu and haptic actions of both hands, the bindings it
// suggests for the common controllers, and each frame's reading of them.
#include "internal/XRSessionImpl.h"

#include <cstdio>
#include <cstring>

namespace {

// Sets up OpenXR input for both hands and reads it back on request. MakeActions needs the instance
// and session handles; it creates the actions, suggests bindings per controller profile, attaches
// the set and gives each hand a space. SyncControllers then refreshes each hand's state, derives
// presses and releases from the values of the previous call, and has Locate place the hand
// objects. The hands array links the steps: index 0 is left and 1 right for paths, spaces and
// pulses alike.
const char* const kHandPaths[2] = {"/user/hand/left", "/user/hand/right"};

// One suggested binding: an action of the set and the component, after
// "/user/hand/<hand>/", of each hand (nullptr where the hand has none).
struct BindingRow {
  // A pointer to member, so the table names an action without holding a handle; MakeActions
  // resolves it once the actions exist.
  XrAction Kelta_CXRSession::Impl::*action;
  const char* left;
  const char* right;
};

struct ProfileBindings {
  const char* profile;
  std::vector<BindingRow> rows;
};

// Squeeze grabs. The simple controller has no squeeze: its select button
// grabs, and it has no trigger. The Index's menu is B (its system button
// belongs to the runtime), as is the right Touch controller's.
std::vector<ProfileBindings> Bindings() {
  using I = Kelta_CXRSession::Impl;
  const BindingRow pose{&I::poseAction, "input/grip/pose", "input/grip/pose"};
  const BindingRow haptic{&I::hapticAction, "output/haptic", "output/haptic"};
  return {
      {"/interaction_profiles/khr/simple_controller",
       {pose, haptic, {&I::squeezeAction, "input/select/click", "input/select/click"},
        {&I::menuAction, "input/menu/click", "input/menu/click"}}},
      {"/interaction_profiles/valve/index_controller",
       {pose, haptic, {&I::squeezeAction, "input/squeeze/value", "input/squeeze/value"},
        {&I::triggerAction, "input/trigger/value", "input/trigger/value"},
        {&I::menuAction, "input/b/click", "input/b/click"}}},
      {"/interaction_profiles/oculus/touch_controller",
       {pose, haptic, {&I::squeezeAction, "input/squeeze/value", "input/squeeze/value"},
        {&I::triggerAction, "input/trigger/value", "input/trigger/value"},
        {&I::menuAction, "input/menu/click", "input/b/click"}}},
      {"/interaction_profiles/htc/vive_controller",
       {pose, haptic, {&I::squeezeAction, "input/squeeze/click", "input/squeeze/click"},
        {&I::triggerAction, "input/trigger/value", "input/trigger/value"},
        {&I::menuAction, "input/menu/click", "input/menu/click"}}},
  };
}

// An XrPath has meaning only within the instance that made it, so paths are converted anew for
// each instance.
XrPath PathOf(XrInstance instance, const std::string& text) {
  XrPath path = XR_NULL_PATH;
  xrStringToPath(instance, text.c_str(), &path);
  return path;
}

// Pressed / released this frame, crossing half way.
void Edge(float before, float now, int* pressed, int* released) {
  *pressed = before < 0.5f && now >= 0.5f;
  // The two tests share the 0.5 limit without overlap: 0.4 then 0.5 is a press, 0.5 then 0.4 a
  // release, 0.6 then 0.9 neither.
  if (released) *released = before >= 0.5f && now < 0.5f;
}

}  // namespace

bool Kelta_CXRSession::Impl::MakeActions() {
  XrActionSetCreateInfo setInfo = kelta_xr::Struct<XrActionSetCreateInfo>(XR_TYPE_ACTION_SET_CREATE_INFO);
  std::snprintf(setInfo.actionSetName, sizeof setInfo.actionSetName, "kelta");
  std::snprintf(setInfo.localizedActionSetName, sizeof setInfo.localizedActionSetName, "Kelta");
  XrResult r = xrCreateActionSet(instance, &setInfo, &actionSet);
  if (XR_FAILED(r)) return Fail("cannot make the controllers' action set", r);

  // Filled before the actions are made, because each action declares both paths, and the later
  // state queries, spaces and pulses select a hand by the same values.
  for (int h = 0; h < 2; ++h) hands[h].path = PathOf(instance, kHandPaths[h]);
  const XrPath subactions[2] = {hands[0].path, hands[1].path};
  struct { XrAction* action; XrActionType type; const char* name; const char* label; } actions[] = {
      {&poseAction, XR_ACTION_TYPE_POSE_INPUT, "grip_pose", "Hand"},
      {&squeezeAction, XR_ACTION_TYPE_FLOAT_INPUT, "squeeze", "Grab"},
      {&triggerAction, XR_ACTION_TYPE_FLOAT_INPUT, "trigger", "Trigger"},
      {&menuAction, XR_ACTION_TYPE_BOOLEAN_INPUT, "menu", "Menu"},
      {&hapticAction, XR_ACTION_TYPE_VIBRATION_OUTPUT, "haptic", "Grab pulse"},
  };
  for (const auto& a : actions) {
    XrActionCreateInfo info = kelta_xr::Struct<XrActionCreateInfo>(XR_TYPE_ACTION_CREATE_INFO);
    info.actionType = a.type;
    std::snprintf(info.actionName, sizeof info.actionName, "%s", a.name);
    std::snprintf(info.localizedActionName, sizeof info.localizedActionName, "%s", a.label);
    info.countSubactionPaths = 2;
    info.subactionPaths = subactions;
    r = xrCreateAction(actionSet, &info, a.action);
    if (XR_FAILED(r)) return Fail(std::string("cannot make the controllers' action ") + a.name, r);
  }

  // A runtime that does not know a profile refuses its bindings; the others
  // still apply, so such a refusal is passed over.
  int suggested = 0;
  XrResult refusal = XR_SUCCESS;
  for (const ProfileBindings& p : Bindings()) {
    std::vector<XrActionSuggestedBinding> list;
    // The simple controller's 4 rows give 8 entries, one per hand; the other profiles' 5 rows give
    // 10.
    for (const BindingRow& row : p.rows)
      for (int h = 0; h < 2; ++h)
        if (const char* component = h == 0 ? row.left : row.right)
          list.push_back({this->*row.action, PathOf(instance, std::string(kHandPaths[h]) + "/" + component)});
    XrInteractionProfileSuggestedBinding info = kelta_xr::Struct<XrInteractionProfileSuggestedBinding>(XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING);
    info.interactionProfile = PathOf(instance, p.profile);
    info.countSuggestedBindings = static_cast<uint32_t>(list.size());
    info.suggestedBindings = list.data();
    r = xrSuggestInteractionProfileBindings(instance, &info);
    if (XR_SUCCEEDED(r)) ++suggested;
    else refusal = r;
  }
  // One accepted profile is enough. If there is none, the refusal named is the last one met.
  if (!suggested) return Fail("the OpenXR runtime took none of the controllers' bindings", refusal);

  // Attaching makes the set immutable: OpenXR then refuses new actions and suggested bindings, so
  // this has to follow both loops above.
  XrSessionActionSetsAttachInfo attach = kelta_xr::Struct<XrSessionActionSetsAttachInfo>(XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO);
  attach.countActionSets = 1;
  attach.actionSets = &actionSet;
  r = xrAttachSessionActionSets(session, &attach);
  if (XR_FAILED(r)) return Fail("cannot attach the controllers' actions to the session", r);

  for (int h = 0; h < 2; ++h) {
    XrActionSpaceCreateInfo info = kelta_xr::Struct<XrActionSpaceCreateInfo>(XR_TYPE_ACTION_SPACE_CREATE_INFO);
    info.action = poseAction;
    info.subactionPath = hands[h].path;
    // The identity pose, a quaternion with w = 1 and no offset, so the space coincides with the
    // grip pose. An all-zero quaternion would be no valid rotation.
    info.poseInActionSpace = {{0, 0, 0, 1}, {0, 0, 0}};
    r = xrCreateActionSpace(session, &info, &hands[h].space);
    if (XR_FAILED(r)) return Fail("cannot make the space of a hand", r);
  }
  return true;
}

// Zeroes the values the next sync compares against: a squeeze still held at 0.8 then counts as a
// new press, and its interruption reports no release.
void Kelta_CXRSession::Impl::ClearControllers() {
  for (kelta_xr::Hand& hand : hands) hand.controller = Kelta_XRController();
}

void Kelta_CXRSession::Impl::SyncControllers(XrTime time) {
  // XR_NULL_PATH puts no restriction on the subaction paths, so one sync covers both hands.
  XrActiveActionSet active{actionSet, XR_NULL_PATH};
  XrActionsSyncInfo sync = kelta_xr::Struct<XrActionsSyncInfo>(XR_TYPE_ACTIONS_SYNC_INFO);
  sync.countActiveActionSets = 1;
  sync.activeActionSets = &active;
  // Not XR_FAILED: without input focus xrSyncActions returns XR_SESSION_NOT_FOCUSED, which is a
  // success code, yet no action is active then.
  if (xrSyncActions(session, &sync) != XR_SUCCESS) {
    ClearControllers();
    return;
  }
  for (int h = 0; h < 2; ++h) {
    kelta_xr::Hand& hand = hands[h];
    // A copy, since c refers to the same structure and is overwritten before the edges are
    // computed.
    const Kelta_XRController before = hand.controller;
    Kelta_XRController& c = hand.controller;
    XrActionStateGetInfo get = kelta_xr::Struct<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
    get.subactionPath = hand.path;
    XrActionStateFloat value = kelta_xr::Struct<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
    get.action = squeezeAction;
    // An inactive action reads as 0, so a controller that drops out during a grab, 0.8 then 0,
    // yields a release.
    c.squeeze = XR_SUCCEEDED(xrGetActionStateFloat(session, &get, &value)) && value.isActive ? value.currentState : 0;
    value = kelta_xr::Struct<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
    get.action = triggerAction;
    c.trigger = XR_SUCCEEDED(xrGetActionStateFloat(session, &get, &value)) && value.isActive ? value.currentState : 0;
    XrActionStateBoolean button = kelta_xr::Struct<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
    get.action = menuAction;
    c.menu = XR_SUCCEEDED(xrGetActionStateBoolean(session, &get, &button)) && button.isActive && button.currentState;
    Edge(before.squeeze, c.squeeze, &c.squeezePressed, &c.squeezeReleased);
    Edge(before.trigger, c.trigger, &c.triggerPressed, nullptr);
    c.menuPressed = c.menu && !before.menu;
    Locate(hand.space, time, hand.object, &c.tracked);
    // squeezePressed holds for one sync, so a grab gives a single pulse of 50 ms at half strength
    // however long it is held.
    if (c.squeezePressed) Vibrate(h, 0.05f, 0.5f);
  }
}

void Kelta_CXRSession::Impl::Vibrate(int hand, float seconds, float amplitude) {
  if (!session || !hapticAction) return;
  XrHapticVibration pulse = kelta_xr::Struct<XrHapticVibration>(XR_TYPE_HAPTIC_VIBRATION);
  // XrDuration counts nanoseconds: 0.05 s becomes about 50,000,000.
  pulse.duration = static_cast<XrDuration>(seconds * 1e9f);
  pulse.frequency = XR_FREQUENCY_UNSPECIFIED;
  pulse.amplitude = amplitude;
  XrHapticActionInfo info = kelta_xr::Struct<XrHapticActionInfo>(XR_TYPE_HAPTIC_ACTION_INFO);
  info.action = hapticAction;
  info.subactionPath = hands[hand].path;
  xrApplyHapticFeedback(session, &info, reinterpret_cast<XrHapticBaseHeader*>(&pulse));
}
