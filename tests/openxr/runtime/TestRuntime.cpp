// Kelta's OpenXR test runtime: a small runtime for the toolkit's tests only,
// loaded by the real Khronos loader through a manifest named by
// XR_RUNTIME_JSON. It implements, as OpenXR 1.0 defines them, the
// calls a session of the toolkit makes: the two-call enumerations, handle
// validity, the error results, the session's state events, frame timing,
// swapchains as OpenGL textures in the application's own GLX context, views
// from a scripted head and IPD, scripted controllers, and a record of what
// each frame submitted (RuntimeScript.h says how it is scripted).
//
// Its functions are not exported under their OpenXR names: the loader, which
// the application links, exports those, and the runtime hands out its own
// through xrGetInstanceProcAddr. Only the negotiation entry is exported.
#include "RuntimeObjects.h"

#include <openxr/openxr_reflection.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace xrtest {
namespace {

// --- Handles ---------------------------------------------------------------------

std::map<std::uint64_t, std::unique_ptr<Object>> g_objects;
// Ids start at 1 so that 0 stays free: as a handle it is XR_NULL_HANDLE, and in a parent or
// session field it means there is none. Add is the one place that takes a number.
std::uint64_t g_nextId = 1;

// Looks a handle's number up and gives the object only if it is of the kind asked for, so a space
// passed as a swapchain comes back null, just like a destroyed or null handle. The static_cast
// relies on each type's constructor setting its own Kind: T and kind must name the same type in a
// call.
template <class T>
T* Find(std::uint64_t id, Kind kind) {
  auto it = g_objects.find(id);
  if (it == g_objects.end() || it->second->kind != kind) return nullptr;
  return static_cast<T*>(it->second.get());
}

// Turns a handle into the table's number, and Handle turns it back. On 64-bit platforms OpenXR's
// handles are pointer types, but the value here is no address: the object with id 2 is the pointer
// of value 2, and must not be dereferenced.
template <class H>
std::uint64_t Id(H handle) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)); }
template <class H>
H Handle(std::uint64_t id) { return reinterpret_cast<H>(static_cast<std::uintptr_t>(id)); }

// Numbers the object, ties it to its parent and moves it into g_objects, which owns it from then
// on. The raw pointer returned stays good until Destroy erases the entry. A parent of 0 is for the
// instance, which is made from nothing else.
template <class T>
T* Add(std::unique_ptr<T> object, std::uint64_t parent) {
  object->id = g_nextId++;
  object->parent = parent;
  // Taken before the move, which leaves object empty.
  T* raw = object.get();
  g_objects[raw->id] = std::move(object);
  return raw;
}

// Deleting textures needs a current context; without one the names are only forgotten. Swapchain
// has no destructor that does this, so Destroy has to call here before it erases a swapchain.
void DestroyTextures(Swapchain* s) {
  if (!s->textures.empty() && glXGetCurrentContext()) glDeleteTextures(static_cast<GLsizei>(s->textures.size()), s->textures.data());
  s->textures.clear();
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Instance: return "instance";
    case Kind::Session: return "session";
    case Kind::Space: return "space";
    case Kind::Swapchain: return "swapchain";
    case Kind::ActionSet: return "action set";
    case Kind::Action: return "action";
  }
  return "?";
}

Instance* g_instance = nullptr;  // the one live instance (a second is refused)
// Declared ahead of its definition because Destroy writes records. The attribute makes the
// compiler check the values, from parameter 3 on, against the format string in parameter 2.
void Record(Instance* in, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Destroys the object and everything made from it, children first. OpenXR
// allows that, but an application that destroys its handles in order
// leaves nothing for it but the actions of an action set: anything else
// taken along is recorded, so that the tests see what was left.
void Destroy(std::uint64_t id) {
  // Collected first, because the recursive calls erase entries and would invalidate an iterator
  // still walking g_objects. The map is ordered by id, so children go in the order in which they
  // were made.
  std::vector<std::uint64_t> children;
  for (const auto& entry : g_objects)
    if (entry.second->parent == id) children.push_back(entry.first);
  for (std::uint64_t child : children) {
    const Kind kind = g_objects[child]->kind;
    if (kind != Kind::Action) Record(g_instance, "destroyed with its parent: %s", KindName(kind));
    Destroy(child);
  }
  // Looked up only after the children are gone. An id that is not in the table ends here with
  // nothing done.
  auto it = g_objects.find(id);
  if (it == g_objects.end()) return;
  if (it->second->kind == Kind::Swapchain) DestroyTextures(static_cast<Swapchain*>(it->second.get()));
  g_objects.erase(it);
}

// --- Results, records and scripted failures -----------------------------------------

const char* ResultName(XrResult r) {
// XR_LIST_ENUM_XrResult calls the macro it is given once for each result, with its name and value.
// Here each becomes a case returning the name as text. A number outside the list gives null, which
// callers have to handle.
#define KELTA_RESULT_CASE(name, value) \
  case name: return #name;
  switch (r) { XR_LIST_ENUM_XrResult(KELTA_RESULT_CASE) default: return nullptr; }
#undef KELTA_RESULT_CASE
}

// The reverse of ResultName, over the same list: the text "XR_ERROR_RUNTIME_FAILURE" gives that
// result. A name that is not in the list returns false and leaves *out alone.
bool ResultByName(const std::string& name, XrResult* out) {
#define KELTA_RESULT_NAME(n, value) \
  if (name == #n) { *out = n; return true; }
  XR_LIST_ENUM_XrResult(KELTA_RESULT_NAME)
#undef KELTA_RESULT_NAME
  return false;
}

// Writes one line to the instance's record file. Without an instance or an open file it does
// nothing, so callers need not check. The flush after each line lets a test read the record while
// the application still runs, or after it has crashed.
void Record(Instance* in, const char* format, ...) {
  if (!in || !in->record) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(in->record, format, args);
  va_end(args);
  std::fputc('\n', in->record);
  std::fflush(in->record);
}

// The result the script sets for `function`, or XR_SUCCESS.
XrResult Scripted(Instance* in, const char* function) {
  if (!in) return XR_SUCCESS;
  auto it = in->script.failures.find(function);
  XrResult r = XR_SUCCESS;
  // A result name that is not in OpenXR's list counts as no entry, and the call goes on as usual.
  // Callers test the answer with XR_FAILED, so a scripted success code changes nothing either.
  if (it != in->script.failures.end() && ResultByName(it->second, &r)) return r;
  return XR_SUCCESS;
}

// A refused call is recorded too: the tests see what an application tried.
XrResult Refuse(Instance* in, const char* function, XrResult r) {
  // A null name must not reach %s, hence the "?". A line reads, for example, "refused
  // xrBeginSession XR_ERROR_SESSION_RUNNING".
  Record(in, "refused %s %s", function, ResultName(r) ? ResultName(r) : "?");
  return r;
}

// The idiom of every enumeration: a capacity of 0 asks for the count; a
// smaller non-zero capacity is XR_ERROR_SIZE_INSUFFICIENT.
template <class T, class Fill>
XrResult Enumerate(uint32_t capacity, uint32_t* count, T* out, size_t n, Fill fill) {
  if (!count) return XR_ERROR_VALIDATION_FAILURE;
  *count = static_cast<uint32_t>(n);
  // The count has been written by now, so a caller that passed 0, or too small an array, learns
  // the size to come back with.
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < n) return XR_ERROR_SIZE_INSUFFICIENT;
  if (!out) return XR_ERROR_VALIDATION_FAILURE;
  for (size_t i = 0; i < n; ++i) {
    // Each fill writes one element in place and may refuse it, as it does when the caller left the
    // element's type field unset. Elements before the refused one have been written by then, and
    // *count keeps the full number.
    XrResult r = fill(&out[i], i);
    if (XR_FAILED(r)) return r;
  }
  return XR_SUCCESS;
}

// Hands out a string character by character through Enumerate, with the closing zero counted:
// "/user/hand/left" has 15 characters, so *count becomes 16 and a capacity of 15 is refused as too
// small.
XrResult CopyString(const std::string& s, uint32_t capacity, uint32_t* count, char* out) {
  return Enumerate(capacity, count, out, s.size() + 1, [&](char* c, size_t i) {
    *c = i < s.size() ? s[i] : '\0';
    return XR_SUCCESS;
  });
}

// The steady clock's nanoseconds serve as OpenXR time for events, predicted display times and
// pacing alike. It does not run backwards when the system's date is set, which would upset the
// comparisons in WaitFrame.
XrTime Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// --- Poses ---------------------------------------------------------------------------------

XrQuaternionf Mul(const XrQuaternionf& a, const XrQuaternionf& b) {
  // The quaternion product, its parts in the order x, y, z, w that XrQuaternionf has. Mul(a, b)
  // turns by b first and then by a, so the arguments cannot be swapped.
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Turns v by q as q * v * inverse(q), with v written as a quaternion whose w is 0. The negated x,
// y and z are the inverse only for a quaternion of length 1. A quarter turn about +Y takes the
// forward direction (0, 0, -1) to (-1, 0, 0), which is to the left.
XrVector3f Rotate(const XrQuaternionf& q, const XrVector3f& v) {
  const XrQuaternionf p{v.x, v.y, v.z, 0};
  const XrQuaternionf r = Mul(Mul(q, p), {-q.x, -q.y, -q.z, q.w});
  return {r.x, r.y, r.z};
}

// a then b: b given in a's frame.
XrPosef Compose(const XrPosef& a, const XrPosef& b) {
  // The offset b is turned into a's axes before a's position is added. With a at (0, 1.6, 0)
  // turned 90 degrees left and b at (0, 0, -1), the result stands at (-1, 1.6, 0).
  const XrVector3f p = Rotate(a.orientation, b.position);
  return {Mul(a.orientation, b.orientation), {a.position.x + p.x, a.position.y + p.y, a.position.z + p.z}};
}

// The pose that undoes a, so that Compose(Inverse(a), a) is the identity. The position has to be
// turned back as well as negated. Without a turn, (0, 1.6, 0) simply becomes (0, -1.6, 0). As in
// Rotate, the quaternion must have length 1.
XrPosef Inverse(const XrPosef& a) {
  const XrQuaternionf q{-a.orientation.x, -a.orientation.y, -a.orientation.z, a.orientation.w};
  const XrVector3f p = Rotate(q, a.position);
  return {q, {-p.x, -p.y, -p.z}};
}

// A quaternion holds the sine and cosine of half the angle, so degrees are multiplied by pi / 360
// rather than pi / 180. A yaw of 90 gives 0.7854 radians, and y and w both come out as 0.7071.
XrPosef FromScript(const Pose6& s) {
  const double d = M_PI / 360.0;  // half an angle's radians per degree
  const XrQuaternionf yaw{0, static_cast<float>(std::sin(s.yaw * d)), 0, static_cast<float>(std::cos(s.yaw * d))};
  const XrQuaternionf pitch{static_cast<float>(std::sin(s.pitch * d)), 0, 0, static_cast<float>(std::cos(s.pitch * d))};
  // With pitch on the right, the head first turns sideways and then tips about its own X axis. The
  // other order would tip a turned head about the room's axis and make it lean to one side.
  return {Mul(yaw, pitch), {static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z)}};
}

bool Normalised(const XrQuaternionf& q) {
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return std::fabs(n - 1.0f) < 1e-3f;
}

// XrPosef has the orientation first, as x, y, z, w, and then the position, so the 1 is w.
const XrPosef kIdentity{{0, 0, 0, 1}, {0, 0, 0}};

// Each eye's field of view, asymmetric as a headset's lenses make it; the
// right eye's mirrors the left's.
XrFovf EyeFov(int eye) {
  const XrFovf left{-0.95f, 0.80f, 0.85f, -0.90f};
  // Mirroring swaps the sides and changes their signs: the left eye's -0.95 to 0.80 radians
  // becomes -0.80 to 0.95 for the right eye. Up and down stay as they are.
  return eye == 0 ? left : XrFovf{-left.angleRight, -left.angleLeft, left.angleUp, left.angleDown};
}

// --- Sessions' states ------------------------------------------------------------------------

void QueueState(Instance* in, Session* s, XrSessionState state) {
  // The new state counts for the runtime at once, before the application has polled the event.
  // Checks such as the one in BeginSession go by this field and not by what has been read from the
  // queue.
  s->state = state;
  XrEventDataBuffer buffer{};
  // An XrEventDataBuffer has room for any event structure and starts with the same type and next
  // fields. The event is therefore built in place, and PollEvent can copy whole buffers without
  // knowing what they hold.
  auto* e = reinterpret_cast<XrEventDataSessionStateChanged*>(&buffer);
  e->type = XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED;
  e->next = nullptr;
  e->session = Handle<XrSession>(s->id);
  e->state = state;
  e->time = Now();
  in->events.push_back(buffer);
  Record(in, "state %d", static_cast<int>(state));
}

// The way down from a running session to STOPPING, one state at a time.
void QueueStopping(Instance* in, Session* s) {
  // Each test reads the state that the line before may just have set, so these must stay separate
  // ifs. From FOCUSED the events are VISIBLE, SYNCHRONIZED and STOPPING; from READY, only
  // STOPPING. An IDLE session gets none.
  if (s->state == XR_SESSION_STATE_FOCUSED) QueueState(in, s, XR_SESSION_STATE_VISIBLE);
  if (s->state == XR_SESSION_STATE_VISIBLE) QueueState(in, s, XR_SESSION_STATE_SYNCHRONIZED);
  if (s->state == XR_SESSION_STATE_SYNCHRONIZED || s->state == XR_SESSION_STATE_READY)
    QueueState(in, s, XR_SESSION_STATE_STOPPING);
}

// Carries out one scripted change. Head, hands and inputs overwrite the value held, which then
// lasts until another line changes it; the other kinds queue events. An exit counts only while the
// session runs and no exit has been asked for, and a loss counts once. After a loss, the begin,
// end, exit, frame and sync calls answer XR_SESSION_LOSS_PENDING.
void ApplyEvent(Instance* in, Session* s, const Event& e) {
  if (e.what == "head") s->head = e.pose;
  else if (e.what == "hand") s->hands[e.hand].pose = e.pose;
  else if (e.what == "input") s->hands[e.hand].values[e.input] = e.value;
  else if (e.what == "exit" && s->running && !s->exitRequested) {
    s->exitRequested = true;
    QueueStopping(in, s);
  } else if (e.what == "loss" && !s->lossPending) {
    s->lossPending = true;
    QueueState(in, s, XR_SESSION_STATE_LOSS_PENDING);
  } else if (e.what == "instance-loss") {
    // The instance goes at once: lossTime is now.
    XrEventDataBuffer buffer{};
    auto* loss = reinterpret_cast<XrEventDataInstanceLossPending*>(&buffer);
    loss->type = XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING;
    loss->lossTime = Now();
    in->events.push_back(buffer);
    Record(in, "instance loss pending");
  }
}

// Runs the changes set for exactly this frame, in the script's order, so the later of two lines
// for the same value wins. CreateSession calls it with 0 and WaitFrame with each new frame number,
// so a change happens once in a session. A new session counts from 0 again and replays the script.
void ApplyEvents(Instance* in, Session* s, long frame) {
  for (const Event& e : in->script.events)
    if (e.frame == frame) ApplyEvent(in, s, e);
}

// --- Instance ---------------------------------------------------------------------------------

Instance* GetInstance(XrInstance h) { return Find<Instance>(Id(h), Kind::Instance); }

// The extension name is a string literal, so the pointers stay good after the script has been
// moved or destroyed.
std::vector<const char*> OfferedExtensions(const Script& script) {
  if (!script.opengl) return {};
  return {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME};
}

// There are no layers to list, so the count is 0 and the lambda is never called. It only gives
// Enumerate something of the right type.
XRAPI_ATTR XrResult XRAPI_CALL EnumerateApiLayerProperties(uint32_t capacity, uint32_t* count, XrApiLayerProperties* out) {
  return Enumerate(capacity, count, out, 0, [](XrApiLayerProperties*, size_t) { return XR_SUCCESS; });
}

// The script is read afresh at each call, because extensions may be asked for before there is an
// instance to hold it. With the variable unset the path is empty, and ReadScript gives the
// defaults.
Script ScriptOfEnvironment() {
  const char* path = std::getenv("KELTA_XR_TEST_SCRIPT");
  return ReadScript(path ? path : "");
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateInstanceExtensionProperties(const char* layer, uint32_t capacity, uint32_t* count,
                                                                    XrExtensionProperties* out) {
  // A layer name asks for that layer's extensions, and this runtime lists no layers.
  if (layer) return XR_ERROR_API_LAYER_NOT_PRESENT;
  const std::vector<const char*> offered = OfferedExtensions(ScriptOfEnvironment());
  return Enumerate(capacity, count, out, offered.size(), [&](XrExtensionProperties* p, size_t i) {
    // The application has to set the type of each element before the second call. The same rule
    // holds in the other enumerations here that fill structures with a type field.
    if (p->type != XR_TYPE_EXTENSION_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
    std::snprintf(p->extensionName, sizeof p->extensionName, "%s", offered[i]);
    p->extensionVersion = XR_KHR_opengl_enable_SPEC_VERSION;
    return XR_SUCCESS;
  });
}

// All checks on the arguments and the script come before the Instance is made, so those refusals
// leave nothing behind. Only the scripted failure comes after it, and that one destroys the
// instance again.
XRAPI_ATTR XrResult XRAPI_CALL CreateInstance(const XrInstanceCreateInfo* info, XrInstance* instance) {
  if (!info || !instance || info->type != XR_TYPE_INSTANCE_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
  Script script = ScriptOfEnvironment();
  if (!script.problem.empty()) {
    // Goes to stderr because no record file is open yet, and an XrResult could not say which line
    // was bad.
    std::fprintf(stderr, "Kelta test runtime: %s\n", script.problem.c_str());
    return XR_ERROR_RUNTIME_FAILURE;
  }
  // The swapchain calls and Destroy write their records through g_instance, which works because
  // there is no more than one live instance.
  if (g_instance) return XR_ERROR_LIMIT_REACHED;
  if (XR_VERSION_MAJOR(info->applicationInfo.apiVersion) != 1) return XR_ERROR_API_VERSION_UNSUPPORTED;
  if (info->applicationInfo.applicationName[0] == '\0') return XR_ERROR_NAME_INVALID;
  if (info->enabledApiLayerCount > 0) return XR_ERROR_API_LAYER_NOT_PRESENT;
  const std::vector<const char*> offered = OfferedExtensions(script);
  bool opengl = false;
  for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
    const char* name = info->enabledExtensionNames[i];
    // Compared by content, since the application's string need not be the same pointer. One name
    // that is not on offer refuses the whole call.
    const bool known = std::any_of(offered.begin(), offered.end(), [&](const char* o) { return std::strcmp(o, name) == 0; });
    if (!known) return XR_ERROR_EXTENSION_NOT_PRESENT;
    opengl = opengl || std::strcmp(name, XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) == 0;
  }
  auto in = std::make_unique<Instance>();
  // The local script has been moved from after this line, so what follows reads in->script.
  in->script = std::move(script);
  in->openglEnabled = opengl;
  // Opened for appending, so a test that creates several instances one after another finds all
  // their lines in one file. If the file cannot be opened, record stays null and nothing is
  // written.
  if (!in->script.record.empty()) in->record = std::fopen(in->script.record.c_str(), "a");
  Instance* made = Add(std::move(in), 0);
  if (XrResult r = Scripted(made, "xrCreateInstance"); XR_FAILED(r)) {
    // The Instance's destructor closes the record file. g_instance has not been set yet, so a
    // later attempt does not run into the limit of one instance.
    Destroy(made->id);
    return r;
  }
  g_instance = made;
  Record(made, "instance %s", info->applicationInfo.applicationName);
  *instance = Handle<XrInstance>(made->id);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyInstance(XrInstance instance) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  Record(in, "destroy instance");
  // Frees the one place, so that CreateInstance can succeed again. The object itself stays valid
  // until the next line, where Destroy takes the id by value because the object holding it is
  // freed on the way.
  g_instance = nullptr;
  Destroy(in->id);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProperties(XrInstance instance, XrInstanceProperties* p) {
  if (!GetInstance(instance)) return XR_ERROR_HANDLE_INVALID;
  if (!p || p->type != XR_TYPE_INSTANCE_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
  p->runtimeVersion = XR_MAKE_VERSION(0, 1, 0);
  std::snprintf(p->runtimeName, sizeof p->runtimeName, "Kelta test runtime");
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL PollEvent(XrInstance instance, XrEventDataBuffer* data) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  // The event copied out replaces this type with its own, so the application has to set it back to
  // XR_TYPE_EVENT_DATA_BUFFER before the next poll.
  if (!data || data->type != XR_TYPE_EVENT_DATA_BUFFER) return XR_ERROR_VALIDATION_FAILURE;
  // XR_EVENT_UNAVAILABLE is a success code, not an error: it tells a polling loop that the queue
  // is empty, and *data is left alone.
  if (in->events.empty()) return XR_EVENT_UNAVAILABLE;
  *data = in->events.front();
  in->events.pop_front();
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL ResultToString(XrInstance instance, XrResult value, char buffer[XR_MAX_RESULT_STRING_SIZE]) {
  if (!GetInstance(instance)) return XR_ERROR_HANDLE_INVALID;
  // A value with no name is written with its number: 5000 gives "XR_UNKNOWN_SUCCESS_5000" and
  // -5000 gives "XR_UNKNOWN_FAILURE_-5000". The size is passed as the constant because an array
  // parameter is really a pointer, whose sizeof would be that of a pointer.
  const char* name = ResultName(value);
  if (name) std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "%s", name);
  else std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "XR_%s_%d", XR_SUCCEEDED(value) ? "UNKNOWN_SUCCESS" : "UNKNOWN_FAILURE", value);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL StructureTypeToString(XrInstance instance, XrStructureType value,
                                                     char buffer[XR_MAX_STRUCTURE_NAME_SIZE]) {
  if (!GetInstance(instance)) return XR_ERROR_HANDLE_INVALID;
// Expands as in ResultName, but each case writes its name and returns, so the line after the
// switch is reached only by values that are not in the list.
#define KELTA_TYPE_CASE(name, v) \
  case name: std::snprintf(buffer, XR_MAX_STRUCTURE_NAME_SIZE, "%s", #name); return XR_SUCCESS;
  switch (value) { XR_LIST_ENUM_XrStructureType(KELTA_TYPE_CASE) default: break; }
#undef KELTA_TYPE_CASE
  std::snprintf(buffer, XR_MAX_STRUCTURE_NAME_SIZE, "XR_UNKNOWN_STRUCTURE_TYPE_%d", value);
  return XR_SUCCESS;
}

// --- Paths ---------------------------------------------------------------------------------------

bool WellFormedPath(const std::string& p) {
  // Looks at the length and both ends first, so the loop below only has to judge what lies
  // between. "/" alone is too short, "user/hand" lacks the leading slash and "/user/" ends in one.
  if (p.size() < 2 || p[0] != '/' || p.back() == '/') return false;
  for (size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    // Two slashes in a row would make an empty component, as in "/user//hand". The test for i > 0
    // keeps p[i - 1] inside the string.
    if (c == '/' && i > 0 && p[i - 1] == '/') return false;
    // The casts are needed because islower and isdigit are undefined for negative values, which a
    // plain char can have. A capital letter is refused, so "/user/Hand" is not a path.
    if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' ||
          c == '_' || c == '.' || c == '/'))
      return false;
  }
  return true;
}

// Gives a string its number, adding it if it is new. The number is the position plus 1, because 0
// is XR_NULL_PATH: the first string becomes 1, and asking for it again gives 1 again. Strings are
// never removed or reordered, so a path stays valid as long as its instance.
XrPath PathOf(Instance* in, const std::string& s) {
  auto it = std::find(in->paths.begin(), in->paths.end(), s);
  if (it != in->paths.end()) return static_cast<XrPath>(it - in->paths.begin() + 1);
  in->paths.push_back(s);
  return static_cast<XrPath>(in->paths.size());
}

// Null for XR_NULL_PATH and for numbers not yet given out. The pointer leads into the vector, and
// a PathOf that adds a string may move the vector's contents, so the text has to be used or copied
// before PathOf is called.
const std::string* PathText(Instance* in, XrPath p) {
  if (p == XR_NULL_PATH || p > in->paths.size()) return nullptr;
  return &in->paths[p - 1];
}

XRAPI_ATTR XrResult XRAPI_CALL StringToPath(XrInstance instance, const char* text, XrPath* path) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  if (!text || !path) return XR_ERROR_VALIDATION_FAILURE;
  if (!WellFormedPath(text)) return XR_ERROR_PATH_FORMAT_INVALID;
  *path = PathOf(in, text);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL PathToString(XrInstance instance, XrPath path, uint32_t capacity, uint32_t* count, char* out) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  const std::string* text = PathText(in, path);
  if (!text) return XR_ERROR_PATH_INVALID;
  // The closing zero is part of the count, so the application can allocate exactly *count
  // characters.
  return CopyString(*text, capacity, count, out);
}

// --- System -----------------------------------------------------------------------------------------

constexpr XrSystemId kSystem = 1;

XRAPI_ATTR XrResult XRAPI_CALL GetSystem(XrInstance instance, const XrSystemGetInfo* info, XrSystemId* system) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  if (!info || !system || info->type != XR_TYPE_SYSTEM_GET_INFO) return XR_ERROR_VALIDATION_FAILURE;
  // Asked before the form factor is looked at, so a scripted failure is returned for an
  // unsupported form factor too.
  if (XrResult r = Scripted(in, "xrGetSystem"); XR_FAILED(r)) return Refuse(in, "xrGetSystem", r);
  if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
  in->systemRead = true;
  *system = kSystem;
  return XR_SUCCESS;
}

// The id is accepted only once GetSystem has succeeded on this instance, so an application that
// just assumes the number 1 is refused.
bool ValidSystem(Instance* in, XrSystemId id) { return in->systemRead && id == kSystem; }

XRAPI_ATTR XrResult XRAPI_CALL GetSystemProperties(XrInstance instance, XrSystemId id, XrSystemProperties* p) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  if (!ValidSystem(in, id)) return XR_ERROR_SYSTEM_INVALID;
  if (!p || p->type != XR_TYPE_SYSTEM_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
  p->systemId = id;
  p->vendorId = 0;
  std::snprintf(p->systemName, sizeof p->systemName, "Kelta test runtime's headset");
  p->graphicsProperties = {static_cast<uint32_t>(in->script.width), static_cast<uint32_t>(in->script.height), 16};
  p->trackingProperties = {XR_TRUE, XR_TRUE};
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateViewConfigurations(XrInstance instance, XrSystemId id, uint32_t capacity,
                                                           uint32_t* count, XrViewConfigurationType* out) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  if (!ValidSystem(in, id)) return XR_ERROR_SYSTEM_INVALID;
  // Stereo is the one configuration listed, and the other calls that take a configuration type
  // refuse anything else. A second entry here would need changes in those calls too.
  return Enumerate(capacity, count, out, 1, [](XrViewConfigurationType* t, size_t) {
    *t = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    return XR_SUCCESS;
  });
}

XRAPI_ATTR XrResult XRAPI_CALL GetViewConfigurationProperties(XrInstance instance, XrSystemId id, XrViewConfigurationType type,
                                                              XrViewConfigurationProperties* p) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  if (!ValidSystem(in, id)) return XR_ERROR_SYSTEM_INVALID;
  if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  if (!p || p->type != XR_TYPE_VIEW_CONFIGURATION_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
  p->viewConfigurationType = type;
  p->fovMutable = XR_FALSE;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateViewConfigurationViews(XrInstance instance, XrSystemId id, XrViewConfigurationType type,
                                                               uint32_t capacity, uint32_t* count, XrViewConfigurationView* out) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  if (!ValidSystem(in, id)) return XR_ERROR_SYSTEM_INVALID;
  if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  // The recommended size is also the largest. CreateSwapchain holds the application to the same
  // script size and to one sample, so the numbers given here and the limits there have to agree.
  const auto w = static_cast<uint32_t>(in->script.width), h = static_cast<uint32_t>(in->script.height);
  return Enumerate(capacity, count, out, 2, [&](XrViewConfigurationView* v, size_t) {
    if (v->type != XR_TYPE_VIEW_CONFIGURATION_VIEW) return XR_ERROR_VALIDATION_FAILURE;
    v->recommendedImageRectWidth = v->maxImageRectWidth = w;
    v->recommendedImageRectHeight = v->maxImageRectHeight = h;
    v->recommendedSwapchainSampleCount = 1;
    v->maxSwapchainSampleCount = 1;
    return XR_SUCCESS;
  });
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateEnvironmentBlendModes(XrInstance instance, XrSystemId id, XrViewConfigurationType type,
                                                              uint32_t capacity, uint32_t* count, XrEnvironmentBlendMode* out) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  if (!ValidSystem(in, id)) return XR_ERROR_SYSTEM_INVALID;
  if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  // Opaque is the one mode on offer, and EndFrame refuses a frame that asks for another.
  return Enumerate(capacity, count, out, 1, [](XrEnvironmentBlendMode* m, size_t) {
    *m = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    return XR_SUCCESS;
  });
}

XRAPI_ATTR XrResult XRAPI_CALL GetOpenGLGraphicsRequirements(XrInstance instance, XrSystemId id, XrGraphicsRequirementsOpenGLKHR* r) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  if (!ValidSystem(in, id)) return XR_ERROR_SYSTEM_INVALID;
  if (!r || r->type != XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR) return XR_ERROR_VALIDATION_FAILURE;
  // The lower bound is the script's gl-min, and CheckContext holds the context to it when the
  // session is created. The upper bound is only reported.
  r->minApiVersionSupported = XR_MAKE_VERSION(in->script.glMajor, in->script.glMinor, 0);
  r->maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
  // OpenXR requires this call before xrCreateSession, and CreateSession refuses until the flag is
  // set.
  in->requirementsRead = true;
  return XR_SUCCESS;
}

// --- Session ------------------------------------------------------------------------------------------

Session* GetSession(XrSession h, Instance** in = nullptr) {
  // A session's parent is its instance, which is how the instance is found from the session alone.
  // *in is written only for a valid session, so callers have to test the session before they use
  // the instance.
  Session* s = Find<Session>(Id(h), Kind::Session);
  if (s && in) *in = Find<Instance>(s->parent, Kind::Instance);
  return s;
}

// Whether the current context offers what the script says the runtime needs.
XrResult CheckContext(const Script& script) {
  int major = 0, minor = 0;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // The version text begins with major.minor, and sscanf stops at whatever the driver adds after
  // that. A null pointer, as when no context is current, counts as an unusable device.
  if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
  // Both versions are folded into one number to be compared: 4.0 is 400 and a gl-min of 3.3 is
  // 303, so 4.0 passes. Comparing the minor numbers on their own would refuse it.
  if (major * 100 + minor < script.glMajor * 100 + script.glMinor) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  for (const std::string& needed : script.glNeeds) {
    bool found = false;
    // Looks for the name as a whole word in a list separated by spaces, because GL_EXT_texture is
    // also the beginning of GL_EXT_texture3D. Each hit needs a space or an end of the list on both
    // sides, and the search goes on after a partial one. A null list skips the loop, so the
    // extension counts as absent.
    for (const char* p = extensions; p && (p = std::strstr(p, needed.c_str())); p += needed.size()) {
      const char end = p[needed.size()];
      // The start of the list is tested first, because p[-1] would otherwise read the byte before
      // the string.
      if ((p == extensions || p[-1] == ' ') && (end == ' ' || end == '\0')) found = true;
    }
    if (!found) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
  }
  return XR_SUCCESS;
}

// The checks run from the instance to the system, the OpenGL extension, the requirements call, the
// graphics binding and the context's abilities. The Session is added only after the last of them,
// so a refused call leaves no object and no event.
XRAPI_ATTR XrResult XRAPI_CALL CreateSession(XrInstance instance, const XrSessionCreateInfo* info, XrSession* session) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  if (!info || !session || info->type != XR_TYPE_SESSION_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (!ValidSystem(in, info->systemId)) return XR_ERROR_SYSTEM_INVALID;
  if (!in->openglEnabled) return Refuse(in, "xrCreateSession", XR_ERROR_GRAPHICS_DEVICE_INVALID);
  if (!in->requirementsRead) return Refuse(in, "xrCreateSession", XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING);
  // One session at a time: the field holds the live session's id, and DestroySession sets it back
  // to 0.
  if (in->session) return XR_ERROR_LIMIT_REACHED;
  // The graphics binding is expected as the first structure in the next chain.
  const auto* binding = static_cast<const XrGraphicsBindingOpenGLXlibKHR*>(info->next);
  // The application's context must be current on the calling thread, because CheckContext asks
  // that very context for its version and extensions. It is then kept in the session, and
  // CreateSwapchain and EndFrame compare the current context with it.
  if (!binding || binding->type != XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR || !binding->xDisplay || !binding->glxContext ||
      binding->glxContext != glXGetCurrentContext())
    return Refuse(in, "xrCreateSession", XR_ERROR_GRAPHICS_DEVICE_INVALID);
  if (XrResult r = CheckContext(in->script); XR_FAILED(r)) return Refuse(in, "xrCreateSession", r);
  // Comes after the real checks, so a test sees the scripted failure only if the application has
  // done everything else right.
  if (XrResult r = Scripted(in, "xrCreateSession"); XR_FAILED(r)) return Refuse(in, "xrCreateSession", r);
  auto made = std::make_unique<Session>();
  made->context = binding->glxContext;
  Session* s = Add(std::move(made), in->id);
  in->session = s->id;
  // The "at 0" lines are applied here, so head and hands already stand where the script puts them
  // before the application can locate anything.
  ApplyEvents(in, s, 0);
  // The two events are queued together, and the record gets "state 1" and "state 2". The session
  // is READY when this call returns, so xrBeginSession would succeed even before the events are
  // polled.
  QueueState(in, s, XR_SESSION_STATE_IDLE);
  QueueState(in, s, XR_SESSION_STATE_READY);
  *session = Handle<XrSession>(s->id);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySession(XrSession session) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  // Written while s still exists. Destroying a running session is allowed and only noted in the
  // line.
  Record(in, "destroy session%s", s->running ? " while running" : "");
  // Lets CreateSession make another session on this instance.
  in->session = 0;
  // Spaces and swapchains that are still alive have the session as their parent. They go with it,
  // each leaving a "destroyed with its parent" line in the record.
  Destroy(s->id);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL BeginSession(XrSession session, const XrSessionBeginInfo* info) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (!info || info->type != XR_TYPE_SESSION_BEGIN_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (info->primaryViewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
    return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  // XR_SESSION_LOSS_PENDING is a success code, so an application that only tests for failure does
  // not notice that the session was not begun.
  if (s->lossPending) return XR_SESSION_LOSS_PENDING;
  if (s->running) return Refuse(in, "xrBeginSession", XR_ERROR_SESSION_RUNNING);
  // READY is queued only when the session is created. Once ended, a session is IDLE or EXITING, so
  // it cannot be begun a second time.
  if (s->state != XR_SESSION_STATE_READY) return Refuse(in, "xrBeginSession", XR_ERROR_SESSION_NOT_READY);
  // The state stays READY here. The first xrWaitFrame is what moves it on to SYNCHRONIZED.
  s->running = true;
  Record(in, "begin session");
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EndSession(XrSession session) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (s->lossPending) return XR_SESSION_LOSS_PENDING;
  if (!s->running) return Refuse(in, "xrEndSession", XR_ERROR_SESSION_NOT_RUNNING);
  // STOPPING has to come first, so an application that wants to leave a running session calls
  // xrRequestExitSession and waits for the state to reach it.
  if (s->state != XR_SESSION_STATE_STOPPING) return Refuse(in, "xrEndSession", XR_ERROR_SESSION_NOT_STOPPING);
  s->running = false;
  // A wait that was not begun and a frame that was not ended are dropped together with the run.
  s->waited.clear();
  s->frameBegun = false;
  Record(in, "end session");
  // STOPPING is reached only through QueueStopping, and both of its callers set exitRequested
  // first, so EXITING follows IDLE.
  QueueState(in, s, XR_SESSION_STATE_IDLE);
  if (s->exitRequested) QueueState(in, s, XR_SESSION_STATE_EXITING);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL RequestExitSession(XrSession session) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (s->lossPending) return XR_SESSION_LOSS_PENDING;
  if (!s->running) return Refuse(in, "xrRequestExitSession", XR_ERROR_SESSION_NOT_RUNNING);
  Record(in, "exit requested");
  // A repeated request is recorded and succeeds, but it does not queue the states a second time.
  // The same flag makes a later scripted exit do nothing.
  if (!s->exitRequested) {
    s->exitRequested = true;
    QueueStopping(in, s);
  }
  return XR_SUCCESS;
}

// --- Frames ----------------------------------------------------------------------------------------------

// The state a running session moves on to after another frame: the runtime
// shows it, then gives it the input focus.
void AdvanceState(Instance* in, Session* s) {
  // A session that is on its way out does not climb again, even if the application goes on
  // submitting frames.
  if (s->exitRequested || s->lossPending) return;
  // One step a frame, hence the else-ifs: a plain chain of ifs, like the one in QueueStopping,
  // would run from READY to FOCUSED in a single call.
  if (s->state == XR_SESSION_STATE_READY) QueueState(in, s, XR_SESSION_STATE_SYNCHRONIZED);
  else if (s->state == XR_SESSION_STATE_SYNCHRONIZED) QueueState(in, s, XR_SESSION_STATE_VISIBLE);
  else if (s->state == XR_SESSION_STATE_VISIBLE) QueueState(in, s, XR_SESSION_STATE_FOCUSED);
}

XRAPI_ATTR XrResult XRAPI_CALL WaitFrame(XrSession session, const XrFrameWaitInfo* info, XrFrameState* state) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  // The wait info may be null, as OpenXR allows, but the frame state is required because the
  // answer goes into it.
  if ((info && info->type != XR_TYPE_FRAME_WAIT_INFO) || !state || state->type != XR_TYPE_FRAME_STATE)
    return XR_ERROR_VALIDATION_FAILURE;
  if (s->lossPending) return XR_SESSION_LOSS_PENDING;
  if (!s->running) return Refuse(in, "xrWaitFrame", XR_ERROR_SESSION_NOT_RUNNING);
  // Single-threaded, a second wait before the first frame begins could only
  // block forever; it is refused instead.
  if (!s->waited.empty()) return Refuse(in, "xrWaitFrame", XR_ERROR_CALL_ORDER_INVALID);
  ++s->frame;
  // The count has just gone up, so the first call applies the "at 1" lines. A loss scripted for
  // this frame comes after the loss check above: this call still succeeds, and the next one
  // reports it.
  ApplyEvents(in, s, s->frame);
  const long long period = in->script.periodNs;
  // The new time lies at least a period after the last prediction and at least a period from now.
  // With a period of 0 the first term still adds 1 nanosecond, so predicted times keep rising and
  // two frames never share one, which EndFrame relies on to tell frames apart.
  XrTime predicted = std::max<XrTime>(s->lastPredicted + std::max<long long>(period, 1), Now() + period);
  if (period > 0) {
    // Paced: the frame's time to start is one period before it shows.
    const XrTime wake = s->lastPredicted;
    // With a period of 11 ms, a first frame predicted for T + 11 makes the second call sleep until
    // T + 11 and predict T + 22. On the first frame lastPredicted is 0, so there is no sleep.
    if (wake > Now()) std::this_thread::sleep_for(std::chrono::nanoseconds(wake - Now()));
    // The sleep may run over, so the prediction is raised again to lie a full period after the
    // moment of waking.
    predicted = std::max<XrTime>(predicted, Now() + period);
  }
  s->lastPredicted = predicted;
  s->waited.push_back(predicted);
  state->predictedDisplayTime = predicted;
  // A display period has to be reported even when nothing is paced, so the script's default of
  // 11111111 nanoseconds, about 90 frames a second, stands in for 0.
  state->predictedDisplayPeriod = period > 0 ? period : 11111111;
  // Taken from the state before AdvanceState changes it. Frame 1 finds READY and frame 2
  // SYNCHRONIZED, so neither asks for images; frame 3 finds VISIBLE and is the first to be
  // rendered. Frame 4 is the first to find FOCUSED. An exit or loss scripted for this frame has
  // already changed the state, so it turns rendering off at once.
  state->shouldRender = s->state == XR_SESSION_STATE_VISIBLE || s->state == XR_SESSION_STATE_FOCUSED;
  AdvanceState(in, s);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL BeginFrame(XrSession session, const XrFrameBeginInfo* info) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (info && info->type != XR_TYPE_FRAME_BEGIN_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (s->lossPending) return XR_SESSION_LOSS_PENDING;
  if (!s->running) return Refuse(in, "xrBeginFrame", XR_ERROR_SESSION_NOT_RUNNING);
  if (s->waited.empty()) return Refuse(in, "xrBeginFrame", XR_ERROR_CALL_ORDER_INVALID);
  // Set when a frame was begun and never ended. OpenXR lets the new frame take its place and
  // reports that with XR_FRAME_DISCARDED, which is a success code.
  const bool discarded = s->frameBegun;
  s->frameBegun = true;
  // The wait is used up here, and its predicted time is kept as the one displayTime that EndFrame
  // will accept for this frame.
  s->begunTime = s->waited.front();
  s->waited.pop_front();
  return discarded ? XR_FRAME_DISCARDED : XR_SUCCESS;
}

// Writes a binary PPM, which has no alpha, so 3 of each pixel's 4 bytes go out. In a 2 by 2 image
// the first pixel written is x = 0, y = 1, found at byte (1 * 2 + 0) * 4 = 8. If the file cannot
// be opened, no image is written and the frame goes on.
void WritePpm(const std::string& path, int w, int h, const std::vector<unsigned char>& rgba) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (int y = h - 1; y >= 0; --y)  // OpenGL's rows run bottom up
    for (int x = 0; x < w; ++x) std::fwrite(&rgba[(static_cast<size_t>(y) * w + x) * 4], 1, 3, f);
  std::fclose(f);
}

// Reads back the image released last, whole, whatever rectangle the view submitted. It needs the
// session's context to be current, which EndFrame has checked before it looks at layers.
void DumpImage(const Swapchain& sc, const std::string& path) {
  if (sc.lastReleased < 0) return;
  GLint bound = 0;
  // The application may have a texture of its own bound. The binding is remembered here and put
  // back after the reading, so that its later drawing does not touch the swapchain's image.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // The cast comes first so that the whole product is worked out in size_t and not in int.
  std::vector<unsigned char> rgba(static_cast<size_t>(sc.width) * sc.height * 4);
  glBindTexture(GL_TEXTURE_2D, sc.textures[sc.lastReleased]);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  WritePpm(path, sc.width, sc.height, rgba);
}

// Checks one projection layer; on success appends its description to *line.
XrResult CheckProjection(Instance* in, Session* s, const XrCompositionLayerProjection* layer, long frame, std::string* line) {
  Space* space = Find<Space>(Id(layer->space), Kind::Space);
  // The space must be a live one that was made from this same session.
  if (!space || space->session != s->id) return XR_ERROR_HANDLE_INVALID;
  if (layer->viewCount != 2 || !layer->views) return XR_ERROR_VALIDATION_FAILURE;
  char text[400];
  for (uint32_t v = 0; v < layer->viewCount; ++v) {
    const XrCompositionLayerProjectionView& view = layer->views[v];
    if (view.type != XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW) return XR_ERROR_VALIDATION_FAILURE;
    Swapchain* sc = Find<Swapchain>(Id(view.subImage.swapchain), Kind::Swapchain);
    if (!sc) return XR_ERROR_HANDLE_INVALID;
    // Nothing has been released to this swapchain yet, so there is no image to show.
    if (sc->lastReleased < 0) return XR_ERROR_LAYER_INVALID;
    const XrRect2Di& r = view.subImage.imageRect;
    // The rectangle must not be empty and must lie inside the image. In an image 1440 wide, an
    // offset of 720 with a width of 720 just fits, while an offset of 721 reaches 1441 and is
    // refused.
    if (r.offset.x < 0 || r.offset.y < 0 || r.extent.width <= 0 || r.extent.height <= 0 ||
        r.offset.x + r.extent.width > sc->width || r.offset.y + r.extent.height > sc->height)
      return XR_ERROR_SWAPCHAIN_RECT_INVALID;
    // CreateSwapchain allows an array size of 1 only, so 0 is the one layer there is.
    if (view.subImage.imageArrayIndex != 0) return XR_ERROR_VALIDATION_FAILURE;
    if (!Normalised(view.pose.orientation)) return XR_ERROR_POSE_INVALID;
    const XrPosef& p = view.pose;
    // The image number is the index of the texture last released, so a test can see whether the
    // application moves through the swapchain's images. snprintf cuts off what would not fit in
    // text.
    std::snprintf(text, sizeof text,
                  " view %u pose %.5f %.5f %.5f %.5f %.5f %.5f %.5f fov %.4f %.4f %.4f %.4f image %d rect %d %d %d %d", v,
                  p.position.x, p.position.y, p.position.z, p.orientation.x, p.orientation.y, p.orientation.z,
                  p.orientation.w, view.fov.angleLeft, view.fov.angleRight, view.fov.angleUp, view.fov.angleDown,
                  sc->lastReleased, r.offset.x, r.offset.y, r.extent.width, r.extent.height);
    *line += text;
    // A prefix of "out" gives out-0.ppm for the left eye and out-1.ppm for the right. An image is
    // written as soon as its own view has passed, before the next view is checked.
    auto dump = in->script.dumps.find(frame);
    if (dump != in->script.dumps.end()) DumpImage(*sc, dump->second + "-" + std::to_string(v) + ".ppm");
  }
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EndFrame(XrSession session, const XrFrameEndInfo* info) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (!info || info->type != XR_TYPE_FRAME_END_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (s->lossPending) return XR_SESSION_LOSS_PENDING;
  if (!s->running) return Refuse(in, "xrEndFrame", XR_ERROR_SESSION_NOT_RUNNING);
  // Each refusal in this function leaves frameBegun set, so the application can still end the same
  // frame with a corrected call.
  if (!s->frameBegun) return Refuse(in, "xrEndFrame", XR_ERROR_CALL_ORDER_INVALID);
  // The time must be exactly the one that xrWaitFrame predicted for this frame; BeginFrame kept it
  // for this comparison.
  if (info->displayTime != s->begunTime) return Refuse(in, "xrEndFrame", XR_ERROR_TIME_INVALID);
  if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE)
    return Refuse(in, "xrEndFrame", XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED);
  // The same 16 that GetSystemProperties reports as the largest number of layers.
  if (info->layerCount > 16) return Refuse(in, "xrEndFrame", XR_ERROR_LAYER_LIMIT_EXCEEDED);
  // A context is needed only when there are layers, since DumpImage may then read textures. A
  // frame without layers, as when shouldRender is false, can be ended without one.
  if (info->layerCount > 0 && glXGetCurrentContext() != s->context)
    return Refuse(in, "xrEndFrame", XR_ERROR_GRAPHICS_DEVICE_INVALID);
  // The line grows as each layer is checked and is recorded only if all of them pass. A refused
  // frame leaves a "refused xrEndFrame" line instead.
  std::string line = "frame " + std::to_string(s->frame) + " state " + std::to_string(s->state) + " layers " +
                     std::to_string(info->layerCount);
  for (uint32_t i = 0; i < info->layerCount; ++i) {
    const XrCompositionLayerBaseHeader* layer = info->layers ? info->layers[i] : nullptr;
    // Projection layers are the one kind accepted. The type has to be tested before the cast
    // below, because it tells which structure follows the header.
    if (!layer || layer->type != XR_TYPE_COMPOSITION_LAYER_PROJECTION) return Refuse(in, "xrEndFrame", XR_ERROR_LAYER_INVALID);
    XrResult r = CheckProjection(in, s, reinterpret_cast<const XrCompositionLayerProjection*>(layer), s->frame, &line);
    if (XR_FAILED(r)) return Refuse(in, "xrEndFrame", r);
  }
  s->frameBegun = false;
  Record(in, "%s", line.c_str());
  return XR_SUCCESS;
}

// --- Spaces -------------------------------------------------------------------------------------------------

std::vector<XrReferenceSpaceType> ReferenceSpaces(const Script& script) {
  // VIEW and LOCAL are always there, and STAGE depends on the script. Creation and the bounds call
  // look a type up in this same list, so they agree with what was enumerated.
  std::vector<XrReferenceSpaceType> spaces{XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL};
  if (script.stage) spaces.push_back(XR_REFERENCE_SPACE_TYPE_STAGE);
  return spaces;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateReferenceSpaces(XrSession session, uint32_t capacity, uint32_t* count,
                                                        XrReferenceSpaceType* out) {
  Instance* in = nullptr;
  if (!GetSession(session, &in)) return XR_ERROR_HANDLE_INVALID;
  const std::vector<XrReferenceSpaceType> spaces = ReferenceSpaces(in->script);
  return Enumerate(capacity, count, out, spaces.size(), [&](XrReferenceSpaceType* t, size_t i) {
    *t = spaces[i];
    return XR_SUCCESS;
  });
}

XRAPI_ATTR XrResult XRAPI_CALL CreateReferenceSpace(XrSession session, const XrReferenceSpaceCreateInfo* info, XrSpace* space) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (!info || !space || info->type != XR_TYPE_REFERENCE_SPACE_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
  const std::vector<XrReferenceSpaceType> spaces = ReferenceSpaces(in->script);
  if (std::find(spaces.begin(), spaces.end(), info->referenceSpaceType) == spaces.end())
    return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
  if (!Normalised(info->poseInReferenceSpace.orientation)) return XR_ERROR_POSE_INVALID;
  auto made = std::make_unique<Space>();
  // Setting a real reference type here is what marks the space as a reference space. In an action
  // space the field keeps its MAX_ENUM default.
  made->reference = info->referenceSpaceType;
  made->offset = info->poseInReferenceSpace;
  made->session = s->id;
  *space = Handle<XrSpace>(Add(std::move(made), s->id)->id);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetReferenceSpaceBoundsRect(XrSession session, XrReferenceSpaceType type, XrExtent2Df* bounds) {
  Instance* in = nullptr;
  if (!GetSession(session, &in)) return XR_ERROR_HANDLE_INVALID;
  if (!bounds) return XR_ERROR_VALIDATION_FAILURE;
  const std::vector<XrReferenceSpaceType> spaces = ReferenceSpaces(in->script);
  if (std::find(spaces.begin(), spaces.end(), type) == spaces.end()) return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
  // XR_SPACE_BOUNDS_UNAVAILABLE is a success code, and it comes with a size of 0 by 0. STAGE alone
  // has a floor area, of 3 by 3 metres.
  if (type != XR_REFERENCE_SPACE_TYPE_STAGE) {
    *bounds = {0, 0};
    return XR_SPACE_BOUNDS_UNAVAILABLE;
  }
  *bounds = {3, 3};
  return XR_SUCCESS;
}

Action* GetAction(XrAction h) { return Find<Action>(Id(h), Kind::Action); }

// XR_NULL_PATH stands for no particular subaction and always passes. Any other path must have been
// named when the action was created.
bool HasSubaction(const Action& a, XrPath p) {
  return p == XR_NULL_PATH || std::find(a.subactions.begin(), a.subactions.end(), p) != a.subactions.end();
}

XRAPI_ATTR XrResult XRAPI_CALL CreateActionSpace(XrSession session, const XrActionSpaceCreateInfo* info, XrSpace* space) {
  Session* s = GetSession(session);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (!info || !space || info->type != XR_TYPE_ACTION_SPACE_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
  Action* a = GetAction(info->action);
  if (!a) return XR_ERROR_HANDLE_INVALID;
  // Only a pose action can place a space. Its reference field is left at MAX_ENUM, which sends
  // StagePose to the branch that follows a hand.
  if (a->type != XR_ACTION_TYPE_POSE_INPUT) return XR_ERROR_ACTION_TYPE_MISMATCH;
  if (!HasSubaction(*a, info->subactionPath)) return XR_ERROR_PATH_UNSUPPORTED;
  if (!Normalised(info->poseInActionSpace.orientation)) return XR_ERROR_POSE_INVALID;
  auto made = std::make_unique<Space>();
  made->action = a->id;
  made->subaction = info->subactionPath;
  made->offset = info->poseInActionSpace;
  made->session = s->id;
  *space = Handle<XrSpace>(Add(std::move(made), s->id)->id);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySpace(XrSpace space) {
  if (!Find<Space>(Id(space), Kind::Space)) return XR_ERROR_HANDLE_INVALID;
  // Nothing is made from a space, so this removes just the one object.
  Destroy(Id(space));
  return XR_SUCCESS;
}

// Which hand a binding or subaction path names: 0, 1, or -1.
int HandOf(const std::string& path) {
  // rfind with a start of 0 can match only at the very beginning, so this is a prefix test.
  // "/user/hand/left/input/squeeze/value" gives 0, and "/user/head" gives -1.
  if (path.rfind("/user/hand/left", 0) == 0) return 0;
  if (path.rfind("/user/hand/right", 0) == 0) return 1;
  return -1;
}

// The bindings of action `a` for `hand` (-1: either) in the profile in use.
std::vector<std::string> BoundPaths(Instance* in, const Session& s, const Action& a, int hand) {
  std::vector<std::string> paths;
  if (s.profile.empty()) return paths;
  // The [] adds no entry here: AttachSessionActionSets picks only a profile that has suggestions,
  // and none are ever removed. Bindings of a destroyed action may remain in the list, but its id
  // is not given out again, so they match nothing.
  for (const Binding& b : in->suggestions[s.profile])
    if (b.action == a.id && (hand < 0 || HandOf(b.path) == hand)) paths.push_back(b.path);
  return paths;
}

// A space's pose in STAGE space; false where it is not tracked.
bool StagePose(Instance* in, const Session& s, const Space& space, XrPosef* out) {
  // Works out where the space's origin stands on the STAGE floor and then adds the offset given at
  // creation. STAGE is the common frame in which the other functions compare spaces, even where
  // the script does not offer it to the application.
  XrPosef base = kIdentity;
  switch (space.reference) {
    case XR_REFERENCE_SPACE_TYPE_STAGE: break;
    // LOCAL differs from STAGE only in height: its origin lies eyeHeight, by default 1.6 metres,
    // above the floor.
    case XR_REFERENCE_SPACE_TYPE_LOCAL: base.position.y = static_cast<float>(in->script.eyeHeight); break;
    case XR_REFERENCE_SPACE_TYPE_VIEW: base = FromScript(s.head); break;
    default: {
      Action* a = Find<Action>(space.action, Kind::Action);
      // An action space made without a subaction path follows the right hand.
      const int hand = space.subaction == XR_NULL_PATH ? 1 : HandOf(*PathText(in, space.subaction));
      // A hand counts as tracked only if its action still exists, the last xrSyncActions found the
      // session focused, and the profile in use binds the action on that hand.
      if (!a || hand < 0 || !s.actionsSynced || BoundPaths(in, s, *a, hand).empty()) return false;
      // The pose is the hand's present one, while button values come from the copy taken at the
      // last sync.
      base = FromScript(s.hands[hand].pose);
    }
  }
  *out = Compose(base, space.offset);
  return true;
}

XRAPI_ATTR XrResult XRAPI_CALL LocateSpace(XrSpace space, XrSpace baseSpace, XrTime time, XrSpaceLocation* location) {
  Space* sp = Find<Space>(Id(space), Kind::Space);
  Space* base = Find<Space>(Id(baseSpace), Kind::Space);
  if (!sp || !base) return XR_ERROR_HANDLE_INVALID;
  if (!location || location->type != XR_TYPE_SPACE_LOCATION) return XR_ERROR_VALIDATION_FAILURE;
  // The time only has to be positive. The pose is that of the script's latest change, whatever
  // moment is asked for.
  if (time <= 0) return XR_ERROR_TIME_INVALID;
  Instance* in = nullptr;
  // A space is a child of its session and is destroyed with it, so the session of a live space can
  // be found. One session at a time also means that both spaces belong to the same one.
  Session* s = GetSession(Handle<XrSession>(sp->session), &in);
  XrPosef a, b;
  if (!StagePose(in, *s, *sp, &a) || !StagePose(in, *s, *base, &b)) {
    // A hand that is not tracked is not an error. The call succeeds with no flags set, and the
    // application has to look at them before it uses the pose.
    location->locationFlags = 0;
    location->pose = kIdentity;
    return XR_SUCCESS;
  }
  // Both poses are in STAGE, so undoing the base and then applying the space gives the one seen
  // from the other. A head at height 1.7, seen from LOCAL at 1.6, comes out at 0.1.
  location->pose = Compose(Inverse(b), a);
  location->locationFlags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
                            XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL LocateViews(XrSession session, const XrViewLocateInfo* info, XrViewState* state,
                                           uint32_t capacity, uint32_t* count, XrView* views) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (!info || info->type != XR_TYPE_VIEW_LOCATE_INFO || !state || state->type != XR_TYPE_VIEW_STATE)
    return XR_ERROR_VALIDATION_FAILURE;
  if (info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
    return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  Space* space = Find<Space>(Id(info->space), Kind::Space);
  if (!space) return XR_ERROR_HANDLE_INVALID;
  // Checked as in LocateSpace: positive is enough, and the views follow the head as it is scripted
  // now.
  if (info->displayTime <= 0) return XR_ERROR_TIME_INVALID;
  XrPosef base;
  const bool located = StagePose(in, *s, *space, &base);
  const XrPosef head = FromScript(s->head);
  // Each eye sits half the IPD from the middle of the head, so the default 0.063 gives 0.0315
  // metres.
  const float half = static_cast<float>(in->script.ipd / 2);
  XrResult r = Enumerate(capacity, count, views, 2, [&](XrView* v, size_t i) {
    if (v->type != XR_TYPE_VIEW) return XR_ERROR_VALIDATION_FAILURE;
    // The offset lies along the head's own X axis, -0.0315 for the left eye (view 0) and +0.0315
    // for the right. Composing it with the head turns it along with the head.
    const XrPosef eye = Compose(head, XrPosef{{0, 0, 0, 1}, {i == 0 ? -half : half, 0, 0}});
    // The eye is in STAGE, and the inverse of base brings it into the space asked for. Asked in
    // the VIEW space without an offset, the head cancels out and only the eye's offset is left.
    v->pose = located ? Compose(Inverse(base), eye) : kIdentity;
    v->fov = EyeFov(static_cast<int>(i));
    return XR_SUCCESS;
  });
  // The flags are set when only the count was asked for as well, because that also succeeds. A
  // base space that is not tracked gives no flags and identity poses.
  if (XR_SUCCEEDED(r))
    state->viewStateFlags = located ? XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT |
                                          XR_VIEW_STATE_ORIENTATION_TRACKED_BIT | XR_VIEW_STATE_POSITION_TRACKED_BIT
                                    : 0;
  return r;
}

// --- Swapchains ------------------------------------------------------------------------------------------------

constexpr std::int64_t kFormats[] = {0x8C43 /* GL_SRGB8_ALPHA8 */, 0x8058 /* GL_RGBA8 */,
                                     0x88F0 /* GL_DEPTH24_STENCIL8 */, 0x81A6 /* GL_DEPTH_COMPONENT24 */};

XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainFormats(XrSession session, uint32_t capacity, uint32_t* count, int64_t* out) {
  if (!GetSession(session)) return XR_ERROR_HANDLE_INVALID;
  // The 4 is the length of kFormats and has to change with it. The order is kept in what the
  // application sees, with sRGB colour first.
  return Enumerate(capacity, count, out, 4, [](int64_t* f, size_t i) {
    *f = kFormats[i];
    return XR_SUCCESS;
  });
}

XRAPI_ATTR XrResult XRAPI_CALL CreateSwapchain(XrSession session, const XrSwapchainCreateInfo* info, XrSwapchain* swapchain) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (!info || !swapchain || info->type != XR_TYPE_SWAPCHAIN_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (std::find(std::begin(kFormats), std::end(kFormats), info->format) == std::end(kFormats))
    return XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED;
  // The limits match what EnumerateViewConfigurationViews reports: no larger than the script's
  // size, one sample, and a plain 2D image with neither mipmaps nor array layers.
  if (info->width == 0 || info->height == 0 || info->width > static_cast<uint32_t>(in->script.width) ||
      info->height > static_cast<uint32_t>(in->script.height) || info->sampleCount != 1 || info->faceCount != 1 ||
      info->arraySize != 1 || info->mipCount != 1)
    return XR_ERROR_VALIDATION_FAILURE;
  // The textures are made in whichever context is current, so it must be the session's own for the
  // application to find them there.
  if (glXGetCurrentContext() != s->context) return Refuse(in, "xrCreateSwapchain", XR_ERROR_GRAPHICS_DEVICE_INVALID);
  if (XrResult r = Scripted(in, "xrCreateSwapchain"); XR_FAILED(r)) return Refuse(in, "xrCreateSwapchain", r);
  auto made = std::make_unique<Swapchain>();
  made->width = static_cast<int>(info->width);
  made->height = static_cast<int>(info->height);
  made->format = info->format;
  // Three images in each swapchain. AcquireSwapchainImage and EnumerateSwapchainImages go by the
  // vector's size, but the glGenTextures call below has its own 3.
  made->textures.resize(3);
  GLint bound = 0;
  // Making the textures changes the 2D binding, so the application's own is remembered and put
  // back after the loop.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGenTextures(3, made->textures.data());
  // The two depth formats of kFormats. OpenGL refuses colour as the pixel format for a depth
  // texture, even when no pixels are passed, so glTexImage2D has to be told which it is.
  const bool depth = info->format == 0x88F0 || info->format == 0x81A6;
  for (GLuint t : made->textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    // There is only one mipmap level. OpenGL's default minifying filter uses mipmaps and would
    // leave the texture incomplete, so that sampling it gave no image.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A null pointer gives the texture its size and format but leaves its contents undefined, so
    // the application has to draw before it can rely on them.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info->format), made->width, made->height, 0,
                 depth ? GL_DEPTH_COMPONENT : GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  *swapchain = Handle<XrSwapchain>(Add(std::move(made), s->id)->id);
  return XR_SUCCESS;
}

Swapchain* GetSwapchain(XrSwapchain h) { return Find<Swapchain>(Id(h), Kind::Swapchain); }

XRAPI_ATTR XrResult XRAPI_CALL DestroySwapchain(XrSwapchain swapchain) {
  if (!GetSwapchain(swapchain)) return XR_ERROR_HANDLE_INVALID;
  // Destroy deletes the textures as well, provided that a context is current.
  Destroy(Id(swapchain));
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainImages(XrSwapchain swapchain, uint32_t capacity, uint32_t* count,
                                                        XrSwapchainImageBaseHeader* out) {
  Swapchain* sc = GetSwapchain(swapchain);
  if (!sc) return XR_ERROR_HANDLE_INVALID;
  // The application passes an array of the OpenGL structure through a pointer to the base header.
  // The cast has to come before Enumerate indexes the array, because the two structures differ in
  // size.
  auto* images = reinterpret_cast<XrSwapchainImageOpenGLKHR*>(out);
  return Enumerate(capacity, count, images, sc->textures.size(), [&](XrSwapchainImageOpenGLKHR* image, size_t i) {
    if (image->type != XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR) return XR_ERROR_VALIDATION_FAILURE;
    image->image = sc->textures[i];
    return XR_SUCCESS;
  });
}

XRAPI_ATTR XrResult XRAPI_CALL AcquireSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageAcquireInfo* info, uint32_t* index) {
  Swapchain* sc = GetSwapchain(swapchain);
  if (!sc) return XR_ERROR_HANDLE_INVALID;
  if ((info && info->type != XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO) || !index) return XR_ERROR_VALIDATION_FAILURE;
  // All of the images are held by the application already, so there is none left to give.
  if (sc->acquired.size() == sc->textures.size()) return Refuse(g_instance, "xrAcquireSwapchainImage", XR_ERROR_CALL_ORDER_INVALID);
  *index = sc->next;
  // The flag belongs to the oldest image held. If none is held, this one becomes the oldest and
  // has not been waited for.
  if (sc->acquired.empty()) sc->oldestWaited = false;
  sc->acquired.push_back(sc->next);
  // Images go round in turn: 0, 1, 2, then 0 again. They are also released oldest first, so the
  // next one is free whenever fewer than three are held.
  sc->next = (sc->next + 1) % static_cast<uint32_t>(sc->textures.size());
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL WaitSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageWaitInfo* info) {
  Swapchain* sc = GetSwapchain(swapchain);
  if (!sc) return XR_ERROR_HANDLE_INVALID;
  if (!info || info->type != XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO) return XR_ERROR_VALIDATION_FAILURE;
  // A wait is for the oldest image held, and one wait is enough. With images 0 and 1 acquired, a
  // second wait is refused until 0 has been released; then 1 can be waited for.
  if (sc->acquired.empty() || sc->oldestWaited) return Refuse(g_instance, "xrWaitSwapchainImage", XR_ERROR_CALL_ORDER_INVALID);
  sc->oldestWaited = true;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL ReleaseSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageReleaseInfo* info) {
  Swapchain* sc = GetSwapchain(swapchain);
  if (!sc) return XR_ERROR_HANDLE_INVALID;
  if (info && info->type != XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO) return XR_ERROR_VALIDATION_FAILURE;
  // An image can be released only after the wait, so the order for each is acquire, wait, release.
  if (sc->acquired.empty() || !sc->oldestWaited) return Refuse(g_instance, "xrReleaseSwapchainImage", XR_ERROR_CALL_ORDER_INVALID);
  // This is the image that EndFrame shows, records and dumps for the swapchain. It stays the
  // current one until another is released, even over several frames.
  sc->lastReleased = static_cast<int>(sc->acquired.front());
  sc->acquired.pop_front();
  // The next image held becomes the oldest and needs a wait of its own.
  sc->oldestWaited = false;
  return XR_SUCCESS;
}

// --- Actions ----------------------------------------------------------------------------------------------------

bool WellFormedName(const char* name) {
  // The letters allowed are those of a path component, so there is no slash: "grab_left" passes,
  // "Grab" and "hand/left" do not. An empty name is refused.
  if (!name[0]) return false;
  for (const char* c = name; *c; ++c)
    if (!(std::islower(static_cast<unsigned char>(*c)) || std::isdigit(static_cast<unsigned char>(*c)) || *c == '-' ||
          *c == '_' || *c == '.'))
      return false;
  return true;
}

XRAPI_ATTR XrResult XRAPI_CALL CreateActionSet(XrInstance instance, const XrActionSetCreateInfo* info, XrActionSet* set) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  if (!info || !set || info->type != XR_TYPE_ACTION_SET_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (!WellFormedName(info->actionSetName)) return XR_ERROR_NAME_INVALID;
  if (!info->localizedActionSetName[0]) return XR_ERROR_LOCALIZED_NAME_INVALID;
  // Looks through all objects for a set of the same name. As there is one live instance, the sets
  // found belong to it.
  for (const auto& entry : g_objects)
    if (entry.second->kind == Kind::ActionSet && static_cast<ActionSet*>(entry.second.get())->name == info->actionSetName)
      return XR_ERROR_NAME_DUPLICATED;
  auto made = std::make_unique<ActionSet>();
  made->name = info->actionSetName;
  made->instance = in->id;
  *set = Handle<XrActionSet>(Add(std::move(made), in->id)->id);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyActionSet(XrActionSet set) {
  if (!Find<ActionSet>(Id(set), Kind::ActionSet)) return XR_ERROR_HANDLE_INVALID;
  // The actions made in the set have it as their parent and go with it, without a line in the
  // record.
  Destroy(Id(set));
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL CreateAction(XrActionSet set, const XrActionCreateInfo* info, XrAction* action) {
  ActionSet* as = Find<ActionSet>(Id(set), Kind::ActionSet);
  if (!as) return XR_ERROR_HANDLE_INVALID;
  if (!info || !action || info->type != XR_TYPE_ACTION_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
  // Once a set is attached to a session its actions are fixed, so new ones are refused.
  if (as->attached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
  if (!WellFormedName(info->actionName)) return XR_ERROR_NAME_INVALID;
  if (!info->localizedActionName[0]) return XR_ERROR_LOCALIZED_NAME_INVALID;
  // Names have to differ only within their set; two sets may each have an action of the same name.
  if (as->actionNames.count(info->actionName)) return XR_ERROR_NAME_DUPLICATED;
  Instance* in = Find<Instance>(as->instance, Kind::Instance);
  // Filled apart from the table, so a bad subaction path found halfway returns without having
  // changed the set.
  auto made = std::make_unique<Action>();
  for (uint32_t i = 0; i < info->countSubactionPaths; ++i) {
    const std::string* text = PathText(in, info->subactionPaths[i]);
    if (!text) return XR_ERROR_PATH_INVALID;
    // These texts are the only ones that can be subactions here, so a path below a hand, such as
    // one of its inputs, is refused.
    if (*text != "/user/hand/left" && *text != "/user/hand/right" && *text != "/user/head") return XR_ERROR_PATH_UNSUPPORTED;
    made->subactions.push_back(info->subactionPaths[i]);
  }
  made->type = info->actionType;
  made->name = info->actionName;
  made->set = as->id;
  // Entered only once nothing can be refused any more. DestroyAction takes the name out again.
  as->actionNames.insert(made->name);
  *action = Handle<XrAction>(Add(std::move(made), as->id)->id);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyAction(XrAction action) {
  Action* a = GetAction(action);
  if (!a) return XR_ERROR_HANDLE_INVALID;
  // Frees the name, so that a new action in the set can use it. This must come before Destroy,
  // which frees the action that holds the name.
  if (ActionSet* as = Find<ActionSet>(a->set, Kind::ActionSet)) as->actionNames.erase(a->name);
  Destroy(a->id);
  return XR_SUCCESS;
}

// The components of the four interaction profiles the runtime knows, as the
// OpenXR 1.0 standard lists them (those of both hands, then one hand's own).
struct ProfileComponents {
  const char* profile;
  std::vector<const char*> both, left, right;
};

// Built at the first call and kept for good, so pointers and iterators into the list stay valid
// between calls.
const std::vector<ProfileComponents>& Profiles() {
  static const std::vector<ProfileComponents> profiles = {
      {"/interaction_profiles/khr/simple_controller",
       {"input/select/click", "input/menu/click", "input/grip/pose", "input/aim/pose", "output/haptic"}, {}, {}},
      {"/interaction_profiles/valve/index_controller",
       {"input/system/click", "input/system/touch", "input/a/click", "input/a/touch", "input/b/click", "input/b/touch",
        "input/squeeze/value", "input/squeeze/force", "input/trigger/click", "input/trigger/value", "input/trigger/touch",
        "input/thumbstick/x", "input/thumbstick/y", "input/thumbstick/click", "input/thumbstick/touch",
        "input/trackpad/x", "input/trackpad/y", "input/trackpad/force", "input/trackpad/touch", "input/grip/pose",
        "input/aim/pose", "output/haptic"},
       {}, {}},
      {"/interaction_profiles/oculus/touch_controller",
       {"input/squeeze/value", "input/trigger/value", "input/trigger/touch", "input/thumbstick/x", "input/thumbstick/y",
        "input/thumbstick/click", "input/thumbstick/touch", "input/thumbrest/touch", "input/grip/pose", "input/aim/pose",
        "output/haptic"},
       {"input/x/click", "input/x/touch", "input/y/click", "input/y/touch", "input/menu/click"},
       {"input/a/click", "input/a/touch", "input/b/click", "input/b/touch", "input/system/click"}},
      {"/interaction_profiles/htc/vive_controller",
       {"input/system/click", "input/squeeze/click", "input/menu/click", "input/trigger/click", "input/trigger/value",
        "input/trackpad/x", "input/trackpad/y", "input/trackpad/click", "input/trackpad/touch", "input/grip/pose",
        "input/aim/pose", "output/haptic"},
       {}, {}},
  };
  return profiles;
}

// Strips the hand from the path and looks the rest up: "/user/hand/left/input/squeeze/value"
// leaves "input/squeeze/value". A component listed for one hand only counts for that hand, so the
// touch controller's "input/x/click" is accepted on the left and refused on the right.
bool ValidBinding(const ProfileComponents& p, const std::string& path) {
  const int hand = HandOf(path);
  if (hand < 0) return false;
  const std::string component = path.substr(std::string(hand == 0 ? "/user/hand/left/" : "/user/hand/right/").size());
  auto has = [&](const std::vector<const char*>& list) {
    return std::any_of(list.begin(), list.end(), [&](const char* c) { return component == c; });
  };
  return has(p.both) || has(hand == 0 ? p.left : p.right);
}

XRAPI_ATTR XrResult XRAPI_CALL SuggestInteractionProfileBindings(XrInstance instance, const XrInteractionProfileSuggestedBinding* info) {
  Instance* in = GetInstance(instance);
  if (!in) return XR_ERROR_HANDLE_INVALID;
  if (!info || info->type != XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING || info->countSuggestedBindings == 0 ||
      !info->suggestedBindings)
    return XR_ERROR_VALIDATION_FAILURE;
  const std::string* profile = PathText(in, info->interactionProfile);
  if (!profile) return XR_ERROR_PATH_INVALID;
  auto known = std::find_if(Profiles().begin(), Profiles().end(), [&](const ProfileComponents& p) { return *profile == p.profile; });
  if (known == Profiles().end()) return XR_ERROR_PATH_UNSUPPORTED;
  // Gathered here and stored only after the last binding has passed, so a refused call leaves the
  // profile's earlier suggestion as it was.
  std::vector<Binding> bindings;
  for (uint32_t i = 0; i < info->countSuggestedBindings; ++i) {
    Action* a = GetAction(info->suggestedBindings[i].action);
    if (!a) return XR_ERROR_HANDLE_INVALID;
    // An action is destroyed along with its set, so the set of a live action is always found.
    if (Find<ActionSet>(a->set, Kind::ActionSet)->attached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    const std::string* path = PathText(in, info->suggestedBindings[i].binding);
    if (!path) return XR_ERROR_PATH_INVALID;
    // The path is put in the place of the function's name, so the record shows which binding was
    // refused and not just that one was.
    if (!ValidBinding(*known, *path)) return Refuse(in, ("binding " + *path).c_str(), XR_ERROR_PATH_UNSUPPORTED);
    bindings.push_back({a->id, *path});
  }
  in->suggestions[*profile] = bindings;  // a later suggestion for the profile replaces the earlier
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL AttachSessionActionSets(XrSession session, const XrSessionActionSetsAttachInfo* info) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (!info || info->type != XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO || info->countActionSets == 0) return XR_ERROR_VALIDATION_FAILURE;
  // Attaching works once in a session: the list is never emptied, so a second call is refused for
  // as long as the session lives.
  if (!s->attachedSets.empty()) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
  if (XrResult r = Scripted(in, "xrAttachSessionActionSets"); XR_FAILED(r)) return Refuse(in, "xrAttachSessionActionSets", r);
  // All handles are checked before the first set is marked. An invalid one among them therefore
  // leaves none of the sets attached.
  for (uint32_t i = 0; i < info->countActionSets; ++i)
    if (!Find<ActionSet>(Id(info->actionSets[i]), Kind::ActionSet)) return XR_ERROR_HANDLE_INVALID;
  for (uint32_t i = 0; i < info->countActionSets; ++i) {
    Find<ActionSet>(Id(info->actionSets[i]), Kind::ActionSet)->attached = true;
    s->attachedSets.insert(Id(info->actionSets[i]));
  }
  // The controllers are of the scripted profile; where the application
  // suggested nothing for it, the runtime emulates the simple controller,
  // as runtimes do.
  const std::string simple = "/interaction_profiles/khr/simple_controller";
  // Looked up with count, because [] would add an empty suggestion and make the profile seem to
  // have one.
  if (in->suggestions.count(in->script.profile)) s->profile = in->script.profile;
  else if (in->suggestions.count(simple)) s->profile = simple;
  Record(in, "profile %s", s->profile.empty() ? "none" : s->profile.c_str());
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetCurrentInteractionProfile(XrSession session, XrPath topLevelUserPath, XrInteractionProfileState* state) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (!state || state->type != XR_TYPE_INTERACTION_PROFILE_STATE) return XR_ERROR_VALIDATION_FAILURE;
  if (s->attachedSets.empty()) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  const std::string* top = PathText(in, topLevelUserPath);
  if (!top) return XR_ERROR_PATH_INVALID;
  // The top-level path must name a hand. Both hands report the same profile, since the session
  // holds just one.
  if (HandOf(*top) < 0) return XR_ERROR_PATH_UNSUPPORTED;
  // PathOf may move the strings that top points into, so top must not be used after this line.
  state->interactionProfile = s->profile.empty() ? XR_NULL_PATH : PathOf(in, s->profile);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL SyncActions(XrSession session, const XrActionsSyncInfo* info) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (!info || info->type != XR_TYPE_ACTIONS_SYNC_INFO) return XR_ERROR_VALIDATION_FAILURE;
  // Each set has to be attached to this session already; the check comes before the loss and the
  // focus are looked at.
  for (uint32_t i = 0; i < info->countActiveActionSets; ++i)
    if (!s->attachedSets.count(Id(info->activeActionSets[i].actionSet))) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  if (s->lossPending) return XR_SESSION_LOSS_PENDING;
  // Input goes to a focused session only. Clearing actionsSynced makes actions read as inactive
  // and hand spaces as untracked until a later sync finds the focus. The result is a success code.
  if (s->state != XR_SESSION_STATE_FOCUSED) {
    s->actionsSynced = false;
    return XR_SESSION_NOT_FOCUSED;
  }
  // The application is told of its profile once in a session, at the first sync with focus rather
  // than when the sets are attached. Without a profile there is nothing to announce.
  if (!s->profileAnnounced && !s->profile.empty()) {
    s->profileAnnounced = true;
    XrEventDataBuffer buffer{};
    auto* e = reinterpret_cast<XrEventDataInteractionProfileChanged*>(&buffer);
    e->type = XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED;
    e->next = nullptr;
    e->session = session;
    in->events.push_back(buffer);
  }
  // Copies of both hands, so that the values read until the next sync stay the same, even if
  // WaitFrame applies further changes in between.
  s->synced[0] = s->hands[0];
  s->synced[1] = s->hands[1];
  s->actionsSynced = true;
  return XR_SUCCESS;
}

// The value of one bound input: a click of a value is the value past half,
// a value of a click is 0 or 1.
double SourceValue(const HandState& hand, const std::string& path) {
  const auto slash = path.find("/input/");
  if (slash == std::string::npos) return 0;
  // The 7 is the length of "/input/". From ".../input/trigger/click" the component is
  // "trigger/click", and its name is the part before the slash, "trigger", which is also the
  // script's word for it.
  const std::string component = path.substr(slash + 7);
  const std::string name = component.substr(0, component.find('/'));
  auto it = hand.values.find(name);
  // An input that the script has not set counts as 0, not as an error.
  const double v = it == hand.values.end() ? 0 : it->second;
  // Longer than 6 characters, so that there is a name before "/click" and the compare cannot start
  // before the beginning.
  const bool click = component.size() > 6 && component.compare(component.size() - 6, 6, "/click") == 0;
  // A scripted trigger of 0.7 reads as 1 through "trigger/click" and as 0.7 through
  // "trigger/value". Exactly 0.5 is not yet a click.
  return click ? (v > 0.5 ? 1 : 0) : v;
}

// The combined state of a boolean or float action: the largest value of its
// bound inputs on the hands asked for.
XrResult ActionValue(XrSession session, const XrActionStateGetInfo* info, XrActionType type, double* value, bool* active) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (!info || info->type != XR_TYPE_ACTION_STATE_GET_INFO) return XR_ERROR_VALIDATION_FAILURE;
  Action* a = GetAction(info->action);
  if (!a) return XR_ERROR_HANDLE_INVALID;
  // An action can be read only if its set was attached to this session, before any question of its
  // type.
  if (!s->attachedSets.count(a->set)) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  if (a->type != type) return XR_ERROR_ACTION_TYPE_MISMATCH;
  if (!HasSubaction(*a, info->subactionPath)) return XR_ERROR_PATH_UNSUPPORTED;
  const int hand = info->subactionPath == XR_NULL_PATH ? -1 : HandOf(*PathText(in, info->subactionPath));
  *value = 0;
  *active = false;
  // The call still succeeds, with a value of 0 and the action inactive.
  if (!s->actionsSynced) return XR_SUCCESS;
  // One bound input is enough to make the action active, even while its value is 0. With the left
  // trigger at 0.2 and the right at 0.8, an action bound to both reads 0.8. ValidBinding accepts
  // only paths that name a hand, so HandOf gives a usable index here.
  for (const std::string& path : BoundPaths(in, *s, *a, hand)) {
    *active = true;
    *value = std::max(*value, SourceValue(s->synced[HandOf(path)], path));
  }
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetActionStateBoolean(XrSession session, const XrActionStateGetInfo* info, XrActionStateBoolean* state) {
  if (!state || state->type != XR_TYPE_ACTION_STATE_BOOLEAN) return XR_ERROR_VALIDATION_FAILURE;
  double value = 0;
  bool active = false;
  XrResult r = ActionValue(session, info, XR_ACTION_TYPE_BOOLEAN_INPUT, &value, &active);
  if (XR_FAILED(r)) return r;
  // A boolean action may be bound to an input with a range, and then it is true past half: 0.6
  // gives true, 0.5 false.
  const XrBool32 now = value > 0.5 ? XR_TRUE : XR_FALSE;
  state->changedSinceLastSync = active && state->currentState != now;  // not kept per action: callers read it once a sync
  state->currentState = now;
  state->isActive = active;
  state->lastChangeTime = 0;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetActionStateFloat(XrSession session, const XrActionStateGetInfo* info, XrActionStateFloat* state) {
  if (!state || state->type != XR_TYPE_ACTION_STATE_FLOAT) return XR_ERROR_VALIDATION_FAILURE;
  double value = 0;
  bool active = false;
  XrResult r = ActionValue(session, info, XR_ACTION_TYPE_FLOAT_INPUT, &value, &active);
  if (XR_FAILED(r)) return r;
  state->currentState = static_cast<float>(value);
  state->isActive = active;
  state->changedSinceLastSync = XR_FALSE;
  state->lastChangeTime = 0;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetActionStatePose(XrSession session, const XrActionStateGetInfo* info, XrActionStatePose* state) {
  if (!state || state->type != XR_TYPE_ACTION_STATE_POSE) return XR_ERROR_VALIDATION_FAILURE;
  double value = 0;
  bool active = false;
  // Only active is of use here. The pose itself is read by locating a space made with
  // xrCreateActionSpace.
  XrResult r = ActionValue(session, info, XR_ACTION_TYPE_POSE_INPUT, &value, &active);
  state->isActive = active;
  return r;
}

XRAPI_ATTR XrResult XRAPI_CALL ApplyHapticFeedback(XrSession session, const XrHapticActionInfo* info, const XrHapticBaseHeader* haptic) {
  Instance* in = nullptr;
  Session* s = GetSession(session, &in);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (!info || info->type != XR_TYPE_HAPTIC_ACTION_INFO || !haptic || haptic->type != XR_TYPE_HAPTIC_VIBRATION)
    return XR_ERROR_VALIDATION_FAILURE;
  Action* a = GetAction(info->action);
  if (!a) return XR_ERROR_HANDLE_INVALID;
  if (!s->attachedSets.count(a->set)) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  if (a->type != XR_ACTION_TYPE_VIBRATION_OUTPUT) return XR_ERROR_ACTION_TYPE_MISMATCH;
  if (!HasSubaction(*a, info->subactionPath)) return XR_ERROR_PATH_UNSUPPORTED;
  // Without the focus the vibration is dropped and not recorded, and the caller gets a success
  // code.
  if (s->state != XR_SESSION_STATE_FOCUSED) return XR_SESSION_NOT_FOCUSED;
  const auto* v = reinterpret_cast<const XrHapticVibration*>(haptic);
  const int hand = info->subactionPath == XR_NULL_PATH ? -1 : HandOf(*PathText(in, info->subactionPath));
  // Nothing vibrates; the record line is the whole effect. 20 ms at half strength on the left hand
  // reads "haptic left 20000000 0.50". The cast makes the duration fit %lld whatever type
  // XrDuration is.
  Record(in, "haptic %s %lld %.2f", hand == 0 ? "left" : hand == 1 ? "right" : "both", static_cast<long long>(v->duration),
         v->amplitude);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL StopHapticFeedback(XrSession session, const XrHapticActionInfo* info) {
  if (!GetSession(session)) return XR_ERROR_HANDLE_INVALID;
  if (!info || info->type != XR_TYPE_HAPTIC_ACTION_INFO) return XR_ERROR_VALIDATION_FAILURE;
  // No vibration is ever playing, so there is nothing to stop and only the handle is checked.
  return GetAction(info->action) ? XR_SUCCESS : XR_ERROR_HANDLE_INVALID;
}

// --- Dispatch ---------------------------------------------------------------------------------------------------------

XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* function);

// One function of the runtime under its OpenXR name. The pointer has the loader's general type,
// and the caller casts it back to the real signature before calling it.
struct Entry {
  const char* name;
  PFN_xrVoidFunction function;
  bool withoutInstance;  // may be asked for with XR_NULL_HANDLE
};

// The name is turned into text with #, so it must be written exactly as OpenXR spells it, xr
// prefix included. fn is the function here that answers it.
#define KELTA_ENTRY(name, fn, global) {#name, reinterpret_cast<PFN_xrVoidFunction>(fn), global}

// A new call has to be entered here to be found by GetInstanceProcAddr. The entries marked true
// are those an application needs before it has an instance.
const Entry kEntries[] = {
    KELTA_ENTRY(xrGetInstanceProcAddr, GetInstanceProcAddr, true),
    KELTA_ENTRY(xrEnumerateApiLayerProperties, EnumerateApiLayerProperties, true),
    KELTA_ENTRY(xrEnumerateInstanceExtensionProperties, EnumerateInstanceExtensionProperties, true),
    KELTA_ENTRY(xrCreateInstance, CreateInstance, true),
    KELTA_ENTRY(xrDestroyInstance, DestroyInstance, false),
    KELTA_ENTRY(xrGetInstanceProperties, GetInstanceProperties, false),
    KELTA_ENTRY(xrPollEvent, PollEvent, false),
    KELTA_ENTRY(xrResultToString, ResultToString, false),
    KELTA_ENTRY(xrStructureTypeToString, StructureTypeToString, false),
    KELTA_ENTRY(xrGetSystem, GetSystem, false),
    KELTA_ENTRY(xrGetSystemProperties, GetSystemProperties, false),
    KELTA_ENTRY(xrEnumerateEnvironmentBlendModes, EnumerateEnvironmentBlendModes, false),
    KELTA_ENTRY(xrCreateSession, CreateSession, false),
    KELTA_ENTRY(xrDestroySession, DestroySession, false),
    KELTA_ENTRY(xrEnumerateReferenceSpaces, EnumerateReferenceSpaces, false),
    KELTA_ENTRY(xrCreateReferenceSpace, CreateReferenceSpace, false),
    KELTA_ENTRY(xrGetReferenceSpaceBoundsRect, GetReferenceSpaceBoundsRect, false),
    KELTA_ENTRY(xrCreateActionSpace, CreateActionSpace, false),
    KELTA_ENTRY(xrLocateSpace, LocateSpace, false),
    KELTA_ENTRY(xrDestroySpace, DestroySpace, false),
    KELTA_ENTRY(xrEnumerateViewConfigurations, EnumerateViewConfigurations, false),
    KELTA_ENTRY(xrGetViewConfigurationProperties, GetViewConfigurationProperties, false),
    KELTA_ENTRY(xrEnumerateViewConfigurationViews, EnumerateViewConfigurationViews, false),
    KELTA_ENTRY(xrEnumerateSwapchainFormats, EnumerateSwapchainFormats, false),
    KELTA_ENTRY(xrCreateSwapchain, CreateSwapchain, false),
    KELTA_ENTRY(xrDestroySwapchain, DestroySwapchain, false),
    KELTA_ENTRY(xrEnumerateSwapchainImages, EnumerateSwapchainImages, false),
    KELTA_ENTRY(xrAcquireSwapchainImage, AcquireSwapchainImage, false),
    KELTA_ENTRY(xrWaitSwapchainImage, WaitSwapchainImage, false),
    KELTA_ENTRY(xrReleaseSwapchainImage, ReleaseSwapchainImage, false),
    KELTA_ENTRY(xrBeginSession, BeginSession, false),
    KELTA_ENTRY(xrEndSession, EndSession, false),
    KELTA_ENTRY(xrRequestExitSession, RequestExitSession, false),
    KELTA_ENTRY(xrWaitFrame, WaitFrame, false),
    KELTA_ENTRY(xrBeginFrame, BeginFrame, false),
    KELTA_ENTRY(xrEndFrame, EndFrame, false),
    KELTA_ENTRY(xrLocateViews, LocateViews, false),
    KELTA_ENTRY(xrStringToPath, StringToPath, false),
    KELTA_ENTRY(xrPathToString, PathToString, false),
    KELTA_ENTRY(xrCreateActionSet, CreateActionSet, false),
    KELTA_ENTRY(xrDestroyActionSet, DestroyActionSet, false),
    KELTA_ENTRY(xrCreateAction, CreateAction, false),
    KELTA_ENTRY(xrDestroyAction, DestroyAction, false),
    KELTA_ENTRY(xrSuggestInteractionProfileBindings, SuggestInteractionProfileBindings, false),
    KELTA_ENTRY(xrAttachSessionActionSets, AttachSessionActionSets, false),
    KELTA_ENTRY(xrGetCurrentInteractionProfile, GetCurrentInteractionProfile, false),
    KELTA_ENTRY(xrGetActionStateBoolean, GetActionStateBoolean, false),
    KELTA_ENTRY(xrGetActionStateFloat, GetActionStateFloat, false),
    KELTA_ENTRY(xrGetActionStatePose, GetActionStatePose, false),
    KELTA_ENTRY(xrSyncActions, SyncActions, false),
    KELTA_ENTRY(xrApplyHapticFeedback, ApplyHapticFeedback, false),
    KELTA_ENTRY(xrStopHapticFeedback, StopHapticFeedback, false),
};
#undef KELTA_ENTRY

XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* function) {
  if (!name || !function) return XR_ERROR_VALIDATION_FAILURE;
  *function = nullptr;
  Instance* in = GetInstance(instance);
  // Null is allowed at this point, because some functions may be asked for before there is an
  // instance. A handle that is not null must be a live one.
  if (instance != XR_NULL_HANDLE && !in) return XR_ERROR_HANDLE_INVALID;
  // Kept out of the table because it belongs to an extension: it is handed out only if the
  // instance was created with OpenGL enabled.
  if (std::strcmp(name, "xrGetOpenGLGraphicsRequirementsKHR") == 0) {
    if (!in) return XR_ERROR_HANDLE_INVALID;
    if (!in->openglEnabled) return XR_ERROR_FUNCTION_UNSUPPORTED;
    *function = reinterpret_cast<PFN_xrVoidFunction>(GetOpenGLGraphicsRequirements);
    return XR_SUCCESS;
  }
  for (const Entry& e : kEntries) {
    if (std::strcmp(e.name, name) != 0) continue;
    // The function exists but needs an instance, so the missing handle is the error reported.
    if (!in && !e.withoutInstance) return XR_ERROR_HANDLE_INVALID;
    *function = e.function;
    return XR_SUCCESS;
  }
  // An unknown name is reported as unsupported if there is an instance; without one, the handle is
  // what is wrong.
  return in ? XR_ERROR_FUNCTION_UNSUPPORTED : XR_ERROR_HANDLE_INVALID;
}

// The loader's side of the negotiation, declared here because the loader of
// OpenXR 1.0.20 ships no header for it.
struct NegotiateLoaderInfo {
  // The loader fills this structure in its own code, so the order and types of the fields are
  // fixed by its layout and must not change.
  int structType;  // 1: loader info
  uint32_t structVersion;
  size_t structSize;
  uint32_t minInterfaceVersion;
  uint32_t maxInterfaceVersion;
  XrVersion minApiVersion;
  XrVersion maxApiVersion;
};

// Shared with the loader in the same way: it sets the first three fields, and the runtime writes
// the last three.
struct NegotiateRuntimeRequest {
  int structType;  // 3: runtime request
  uint32_t structVersion;
  size_t structSize;
  uint32_t runtimeInterfaceVersion;
  XrVersion runtimeApiVersion;
  PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

}  // namespace
}  // namespace xrtest

extern "C" __attribute__((visibility("default"))) XrResult xrNegotiateLoaderRuntimeInterface(
    const xrtest::NegotiateLoaderInfo* loader, xrtest::NegotiateRuntimeRequest* request) {
  // The type, version and size have to match exactly, because they are all that shows the loader's
  // layout to be the one declared above. On a mismatch nothing is written to the request.
  if (!loader || !request || loader->structType != 1 || loader->structVersion != 1 ||
      loader->structSize != sizeof(xrtest::NegotiateLoaderInfo) || request->structType != 3 ||
      request->structVersion != 1 || request->structSize != sizeof(xrtest::NegotiateRuntimeRequest))
    return XR_ERROR_INITIALIZATION_FAILED;
  // The runtime speaks interface version 1 and OpenXR 1.x, so each range offered has to include 1.
  // A loader offering interfaces 2 to 3 is refused, and one offering 1 to 3 gets 1.
  if (loader->minInterfaceVersion > 1 || loader->maxInterfaceVersion < 1 ||
      XR_VERSION_MAJOR(loader->minApiVersion) > 1 || XR_VERSION_MAJOR(loader->maxApiVersion) < 1)
    return XR_ERROR_INITIALIZATION_FAILED;
  request->runtimeInterfaceVersion = 1;
  request->runtimeApiVersion = XR_CURRENT_API_VERSION;
  // From here on the loader reaches the rest of the runtime through this pointer, asking for each
  // function by name.
  request->getInstanceProcAddr = xrtest::GetInstanceProcAddr;
  return XR_SUCCESS;
}
