// SnapshotPicture: the pictures kelta_snapshot makes from one interlaced
// frame, as plain RGB buffers without any OpenGL call.
#ifndef KELTA_SNAPSHOT_PICTURE_H
#define KELTA_SNAPSHOT_PICTURE_H

#include "PictureFile.h"

#include <vector>

namespace snapshot {

using picture::FlipRows;
using picture::RgbImage;

// Which rows hold the right eye's picture, from the stencil buffer of the
// frame (one byte per pixel, top row first): a row belongs to the right eye
// when most of its pixels are marked, since the stereo module draws the
// right eye on the marked rows. The stencil pattern is read back rather
// than assumed, because the OpenGL implementation decides which of two
// rows each pattern line fills.
std::vector<bool> RightEyeRows(const std::vector<unsigned char>& stencil, int width, int height);

// One eye's picture at full height from the interlaced frame: the rows in
// `eyeRows` are kept as they are, and each other row is filled in between
// the nearest rows of the eye above and below it, weighted by distance (the
// nearest one alone at the top and bottom edges). All black when the eye
// has no row at all.
RgbImage EyePicture(const RgbImage& frame, const std::vector<bool>& eyeRows);

// The two pictures side by side, `left` on the left; both of one height.
RgbImage SideBySide(const RgbImage& left, const RgbImage& right);

}  // namespace snapshot

#endif
