// SnapshotPicture: row selection, de-interlacing and pairing of pictures.
#include "SnapshotPicture.h"

#include <algorithm>
#include <cstring>

namespace snapshot {

// A row counts as marked when more than half of its pixels have the lowest stencil bit set; the
// other bits are ignored. The comparison is strict and avoids halving: with width 5, three marked
// pixels give 6 > 5 and the row is taken, while with width 4, two give 4 > 4 and it is not. The
// stencil must hold at least width * height bytes.
std::vector<bool> RightEyeRows(const std::vector<unsigned char>& stencil, int width, int height) {
  std::vector<bool> rows(static_cast<std::size_t>(height), false);
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = stencil.data() + static_cast<std::size_t>(y) * width;
    const long marked = std::count_if(row, row + width, [](unsigned char s) { return (s & 1) != 0; });
    rows[static_cast<std::size_t>(y)] = 2 * marked > width;
  }
  return rows;
}

// Two sweeps, one down and one up, record the nearest eye row on each side of every row, so the
// fill loop needs no search. eyeRows must have an entry for each row of the frame.
RgbImage EyePicture(const RgbImage& frame, const std::vector<bool>& eyeRows) {
  RgbImage out(frame.width, frame.height);
  const int h = frame.height;
  const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 3;

  // Nearest row of the eye at or above (smaller y) and at or below each row.
  std::vector<int> above(static_cast<std::size_t>(h), -1), below(static_cast<std::size_t>(h), -1);
  for (int y = 0, last = -1; y < h; ++y) {
    if (eyeRows[static_cast<std::size_t>(y)]) last = y;
    above[static_cast<std::size_t>(y)] = last;
  }
  for (int y = h - 1, last = -1; y >= 0; --y) {
    if (eyeRows[static_cast<std::size_t>(y)]) last = y;
    below[static_cast<std::size_t>(y)] = last;
  }

  for (int y = 0; y < h; ++y) {
    const int a = above[static_cast<std::size_t>(y)];
    const int b = below[static_cast<std::size_t>(y)];
    unsigned char* dst = out.Row(y);
    if (a < 0 && b < 0) continue;  // the eye has no row
    // For a row of the eye itself both sweeps give y, so a == b and the row is copied unchanged.
    // Taking that case here also keeps sum above zero in the division below.
    if (a == b || b < 0 || a < 0) {
      std::memcpy(dst, frame.Row(a < 0 ? b : a), rowBytes);
      continue;
    }
    // Between two rows of the eye: the nearer one weighs more.
    const int da = y - a, db = b - y, sum = da + db;
    const unsigned char* pa = frame.Row(a);
    const unsigned char* pb = frame.Row(b);
    // Each row is weighted by the distance to the other one, and sum / 2 rounds to nearest. With a
    // = 4, b = 8 and y = 5, da is 1 and db is 3, so values 100 and 200 give (300 + 200 + 2) / 4 =
    // 125.
    for (std::size_t i = 0; i < rowBytes; ++i) dst[i] = static_cast<unsigned char>((pa[i] * db + pb[i] * da + sum / 2) / sum);
  }
  return out;
}

// The widths may differ, but the height is taken from left, so right must have at least as many
// rows.
RgbImage SideBySide(const RgbImage& left, const RgbImage& right) {
  RgbImage out(left.width + right.width, left.height);
  const std::size_t leftBytes = static_cast<std::size_t>(left.width) * 3;
  const std::size_t rightBytes = static_cast<std::size_t>(right.width) * 3;
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.Row(y), left.Row(y), leftBytes);
    std::memcpy(out.Row(y) + leftBytes, right.Row(y), rightBytes);
  }
  return out;
}

}  // namespace snapshot
