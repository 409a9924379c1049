// Kelta_CXRPoses: a headset's head and hands as a pose source, for drawing
// on physical screens (Kelta_CScreen) from a head an OpenXR runtime tracks.
//
//   Kelta_CXRPoses poses(&xr);
//   while (xr.Frame()) {
//     Kelta_CTracking now;
//     if (poses.Poll(seconds, &now)) ... Kelta_EyePositions(now.head, ...)
//   }
//
// The poses are those of the session's last frame (predicted for its
// display time), in the frame of the graph's XR_SPACE object: the
// runtime's reference space (STAGE: its origin on the floor, y up, metres),
// which is then the room frame of the screens. The head's own frame is the
// runtime's view space (x right, y up, looking down -z), as Kelta_CPose's.
#ifndef KELTA_CXRPOSES_H
#define KELTA_CXRPOSES_H

#include "Kelta_CPoseSource.h"
#include "Kelta_CXRSession.h"

class Kelta_CXRPoses : public Kelta_CPoseSource {
public:
  explicit Kelta_CXRPoses(Kelta_CXRSession* session) : session_(session) {}
  // 0, with *tracking unchanged, until the open session has run a frame;
  // then the head and each hand whose grip pose the runtime tracks
  // (hand[0] the left one, hand[1] the right).
  int Poll(double seconds, Kelta_CTracking* tracking) override;

private:
  Kelta_CXRSession* session_;
};

#endif
