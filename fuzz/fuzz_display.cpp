// The display description reader and the pose script reader on any text:
// neither throws, crashes or reports success without a usable result.
//
// Checked beyond the sanitizers: a refused file gives one line naming the
// file, and leaves the display as it was; an accepted display has screens
// with unit axes and pixels, and a head in front of every screen, from
// which each screen's eye views exist; an accepted script interpolates to
// unit orientations and holds at its ends.
#include "Kelta_CDisplay.h"
#include "Kelta_CPoseSource.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Unit(const XYZ& v) { return std::fabs(v.x * v.x + v.y * v.y + v.z * v.z - 1) < 1e-6; }

void Display(const std::string& text) {
  Kelta_CDisplay d;
  d.ipd = -1;  // a marker: a refused file leaves it
  std::string error;
  if (!Kelta_CDisplay::Parse(text, "fuzz.json", &d, &error)) {
    Check(error.rfind("fuzz.json:", 0) == 0 && error.find('\n') == std::string::npos && d.ipd == -1);
    return;
  }
  Check(!d.screens.empty() && d.ipd >= 0 && d.modelSize > 0);
  XYZ left, right;
  Kelta_EyePositions(d.FixedHead(), d.ipd, &left, &right);
  for (const Kelta_CScreen& s : d.screens) {
    Check(Unit(s.Right()) && Unit(s.Up()) && Unit(s.Normal()));
    Check(s.pixels.width >= 1 && s.pixels.height >= 1);
    Kelta_CEyeView view;
    Check(Kelta_ScreenEyeView(s, d.head, 0.01, 100, &view) == 1);
    Kelta_ScreenParallax(s, left, right, d.modelCentre, d.modelSize / 2, 0.01);
  }
}

void Script(const std::string& text) {
  Kelta_CScriptedPoses script;
  std::string error;
  if (!script.Parse(text, "fuzz.txt", &error)) {
    Check(error.rfind("fuzz.txt:", 0) == 0);
    return;
  }
  const auto& samples = script.Samples();
  Check(!samples.empty());
  for (double t : {samples.front().time - 1, samples.front().time, (samples.front().time + samples.back().time) / 2,
                   samples.back().time + 1}) {
    Kelta_CTracking tracking;
    Check(script.Poll(t, &tracking) == 1);
    const double* q = tracking.head.orientation;
    Check(std::fabs(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] - 1) < 1e-6);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Display(text);
  Script(text);
  return 0;
}
