// ViewScreenshot: the `c` key's picture file, kelta_view-NNNN.png in the
// working directory, with the next free number.
#ifndef KELTA_VIEW_SCREENSHOT_H
#define KELTA_VIEW_SCREENSHOT_H

#include <string>
#include <vector>

namespace view {

// Writes the RGB pixels (top row first) as a PNG file named
// kelta_view-NNNN.png in `folder`, NNNN the lowest number from 0001 whose
// file does not exist. The picture goes to a temporary file first; the
// number is claimed by creating its name exclusively and the complete
// picture renamed over the empty claim, so the name never shows a partial
// picture and an existing file is never replaced, even when another program
// takes the same number meanwhile. Needs no hard links (FAT, exFAT). True with *written set to the name, or
// false with *problem.
bool WriteScreenshot(const std::vector<unsigned char>& rgb, int width, int height, const std::string& folder,
                     std::string* written, std::string* problem);

}  // namespace view

#endif
