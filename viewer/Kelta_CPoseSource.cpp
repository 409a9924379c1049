// Kelta_CPoseSource: the fixed head, the moved head and the scripted
// poses.
#include "Kelta_CPoseSource.h"

#include "internal/RoomMath.h"
#include "internal/TextFile.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Divides by the length with no check for zero, so callers must pass a quaternion that has one:
// Parse refuses lengths below 1e-9 first, and Slerp's blend cannot vanish once its inputs lie
// within a half-space.
void Normalise4(double q[4]) {
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] /= n;
}

// Along the shorter arc from a to b, at the fraction t.
void Slerp(const double a[4], const double b[4], double t, double out[4]) {
  double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  double bb[4] = {b[0], b[1], b[2], b[3]};
  // q and -q are the same rotation, so flipping b when the dot product is negative changes only
  // the way round, not the end pose.
  if (c < 0) {
    c = -c;
    for (double& v : bb) v = -v;
  }
  double wa = 1 - t, wb = t;
  // Near c = 1 the sine in the divisor goes to zero, and rounding can push c past 1, where acos
  // gives NaN; the plain linear weights serve there, and the final normalising restores unit
  // length.
  if (c < 0.9995) {
    const double angle = std::acos(c);
    wa = std::sin((1 - t) * angle) / std::sin(angle);
    wb = std::sin(t * angle) / std::sin(angle);
  }
  for (int i = 0; i < 4; ++i) out[i] = wa * a[i] + wb * bb[i];
  Normalise4(out);
}

// The pose is stamped with the time polled for, even when a held sample is older. The hand poses
// keep whatever they had, so readers must go by handTracked.
int HeadOnly(const Kelta_CPose& head, double seconds, Kelta_CTracking* tracking) {
  tracking->head = head;
  tracking->head.time = seconds;
  tracking->hands = 0;
  for (int& tracked : tracking->handTracked) tracked = 0;
  return 1;
}

}  // namespace

int Kelta_CFixedHead::Poll(double seconds, Kelta_CTracking* tracking) {
  return HeadOnly(head_, seconds, tracking);
}

int Kelta_CMovedHead::Poll(double seconds, Kelta_CTracking* tracking) {
  return HeadOnly(head_, seconds, tracking);
}

// The step is turned into room axes before clamping, so the limit is a box along the room's axes
// about the start, however the head is turned. With a start x of 0 and a reach of 0.5, a step of
// 0.3 from 0.4 stops at 0.5. The reach must not be negative, as std::clamp needs low <= high.
void Kelta_CMovedHead::MoveBy(double right, double up, double back) {
  const XYZ step = kelta::room::Rotate(head_.orientation, XYZ{right, up, back});
  XYZ* p = &head_.position;
  const XYZ& s = start_.position;
  p->x = std::clamp(p->x + step.x, s.x - reach_, s.x + reach_);
  p->y = std::clamp(p->y + step.y, s.y - reach_, s.y + reach_);
  p->z = std::clamp(p->z + step.z, s.z - reach_, s.z + reach_);
}

int Kelta_CScriptedPoses::Load(const char* path, std::string* error) {
  std::string text;
  if (!kelta::ReadTextFile(path, &text)) {
    if (error) *error = std::string(path ? path : "(null)") + ":0: cannot be read";
    return 0;
  }
  return Parse(text, path, error);
}

int Kelta_CScriptedPoses::Parse(const std::string& text, const std::string& name, std::string* error) {
  // Samples gather here and replace samples_ only at the end, so a failed parse leaves the earlier
  // ones in place.
  std::vector<Kelta_CPose> samples;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = name + ":" + std::to_string(number) + ": " + what;
    return 0;
  };
  while (std::getline(lines, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::vector<double> v;
    for (double x = 0; fields >> x;) v.push_back(x);
    // Extraction stops at the line's end or at a bad token; only the former sets eof.
    if (!fields.eof()) return fail("not a number: \"" + line + "\"");
    if (v.empty()) continue;
    if (v.size() != 4 && v.size() != 8)
      return fail("a sample is: seconds x y z, then optionally qw qx qy qz (" + std::to_string(v.size()) +
                  " numbers here)");
    if (!std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); }))
      return fail("numbers must be finite");
    Kelta_CPose p;
    p.time = v[0];
    p.position = XYZ{v[1], v[2], v[3]};
    if (v.size() == 8) {
      std::copy(v.begin() + 4, v.end(), p.orientation);
      if (std::sqrt(v[4] * v[4] + v[5] * v[5] + v[6] * v[6] + v[7] * v[7]) < 1e-9)
        return fail("the orientation (0, 0, 0, 0) is no rotation");
      Normalise4(p.orientation);
    }
    // Strictly rising times keep Poll's binary search valid and its division by the gap between
    // samples non-zero.
    if (!samples.empty() && !(p.time > samples.back().time))
      return fail("times must rise from sample to sample");
    samples.push_back(p);
  }
  if (samples.empty()) return fail("no samples");
  samples_ = std::move(samples);
  return 1;
}

int Kelta_CScriptedPoses::Poll(double seconds, Kelta_CTracking* tracking) {
  if (samples_.empty()) return 0;
  const auto after = std::upper_bound(samples_.begin(), samples_.end(), seconds,
                                      [](double t, const Kelta_CPose& p) { return t < p.time; });
  if (after == samples_.begin()) return HeadOnly(samples_.front(), seconds, tracking);
  if (after == samples_.end()) return HeadOnly(samples_.back(), seconds, tracking);
  const Kelta_CPose& a = *(after - 1);
  const Kelta_CPose& b = *after;
  // With samples at 0 and 2 seconds, polling at 0.5 gives t = 0.25, so x going from 0 to 0.2
  // yields 0.05.
  const double t = (seconds - a.time) / (b.time - a.time);
  Kelta_CPose p;
  p.position = XYZ{a.position.x + t * (b.position.x - a.position.x), a.position.y + t * (b.position.y - a.position.y),
                   a.position.z + t * (b.position.z - a.position.z)};
  Slerp(a.orientation, b.orientation, t, p.orientation);
  return HeadOnly(p, seconds, tracking);
}
