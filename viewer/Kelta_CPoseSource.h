// Kelta_CPoseSource: where the head's pose (and any tracked hand's) comes
// from, one frame at a time. A program asks its source for the poses at
// the frame's time and places the eyes from the head (Kelta_EyePositions).
//
// Sources here: a fixed head (the untracked default), a head moved by the
// mouse and keys (to try head-coupled perspective on a desk) and a script
// of timestamped poses (tests, recorded sessions); the OpenXR component
// adds a headset's (Kelta_CXRPoses). Another tracker is one more class with
// a Poll: a network tracker's receives its latest packets there and keeps
// the newest pose.
#ifndef KELTA_CPOSESOURCE_H
#define KELTA_CPOSESOURCE_H

#include "Kelta_CScreen.h"

#include <string>
#include <type_traits>
#include <vector>

// What a source knows at one moment, copied as it is (of a fixed size, so
// that it can be sent to other processes byte for byte).
struct Kelta_CTracking {
  enum { MAX_HANDS = 2 };
  Kelta_CPose head;
  int hands = 0;                          // how many of hand[] are tracked now
  int handTracked[MAX_HANDS] = {0, 0};    // which: hand[0] is the left hand, hand[1] the right
  Kelta_CPose hand[MAX_HANDS];
};
static_assert(std::is_trivially_copyable<Kelta_CTracking>::value, "Kelta_CTracking is sent as bytes");

class Kelta_CPoseSource {
public:
  virtual ~Kelta_CPoseSource() = default;
  // The poses at `seconds` on the program's clock (seconds since it
  // started): 1 with *tracking set, or 0 with it unchanged when the source
  // has no pose yet (a tracker not yet heard from).
  virtual int Poll(double seconds, Kelta_CTracking* tracking) = 0;
};

// The head where it is put, still.
class Kelta_CFixedHead : public Kelta_CPoseSource {
public:
  explicit Kelta_CFixedHead(const Kelta_CPose& head) : head_(head) {}
  int Poll(double seconds, Kelta_CTracking* tracking) override;
  void SetHead(const Kelta_CPose& head) { head_ = head; }
  const Kelta_CPose& Head() const { return head_; }

private:
  Kelta_CPose head_;
};

// A head the user moves with the mouse or keys: MoveBy shifts it in its
// own frame (x right, y up, z back), within `reach` metres of where it
// started in every direction, so it cannot be pushed through a screen.
class Kelta_CMovedHead : public Kelta_CPoseSource {
public:
  Kelta_CMovedHead(const Kelta_CPose& start, double reach) : start_(start), head_(start), reach_(reach) {}
  int Poll(double seconds, Kelta_CTracking* tracking) override;
  void MoveBy(double right, double up, double back);
  void Home() { head_ = start_; }
  const Kelta_CPose& Head() const { return head_; }

private:
  Kelta_CPose start_;
  Kelta_CPose head_;
  double reach_;
};

// Poses read from a text file, one sample a line:
//
//   # seconds  x y z          [qw qx qy qz]
//   0.0        0   1.2 0.6
//   2.0        0.2 1.2 0.6    1 0 0 0
//
// times rising, metres in the room frame, the orientation a quaternion (it
// is normalised; the head's own frame is Kelta_CPose's) or the identity
// when left out. Between samples the position is interpolated linearly and
// the orientation along the shorter arc; before the first sample and after
// the last the source holds that sample.
class Kelta_CScriptedPoses : public Kelta_CPoseSource {
public:
  // 1, or 0 with *error "FILE:LINE: what is wrong" and nothing loaded.
  int Load(const char* path, std::string* error);
  // The same from text (`name` for messages).
  int Parse(const std::string& text, const std::string& name, std::string* error);
  int Poll(double seconds, Kelta_CTracking* tracking) override;
  const std::vector<Kelta_CPose>& Samples() const { return samples_; }

private:
  std::vector<Kelta_CPose> samples_;
};

#endif
