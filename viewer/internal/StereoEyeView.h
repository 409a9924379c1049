// StereoEyeView: one eye's off-axis projection and view from the global
// stereo camera, shared by the head-mounted display's functions and the
// stereo-mode layer so that both place the eyes alike.
#ifndef KELTA_STEREO_EYE_VIEW_H
#define KELTA_STEREO_EYE_VIEW_H

namespace kelta {

// Which eye: the left one half the eye separation to the left of
// camera.viewPos, the right one to the right, or one camera midway (no
// separation, a centred frustum).
enum class EyeSide { Left = -1, Middle = 0, Right = 1 };

// Which up vector the eye's view takes: the camera's viewUp (the stereo
// layer's eyes, so a rolled camera or one looking straight down keeps its
// eyes side by side), or always (0, 1, 0) (the head-mounted display's
// PosicOlho* functions, whose viewUp enters only through the eyes' offset).
enum class EyeUp { Camera, WorldY };

// Loads the eye's frustum into the projection matrix and its view into the
// modelview matrix, leaving GL_MODELVIEW selected. `aspect` is the width
// over the height of the picture the eye fills.
void LoadEyeView(EyeSide side, double aspect, EyeUp up);

}  // namespace kelta

#endif
