// Kelta_PrintableText: what a file name may hold and how it comes out in one
// line of output.
#include "KeltaPlatform.h"

#include <gtest/gtest.h>

#include <string>

TEST(PrintableText, EscapesWhatWouldBreakOrRuleTheLine) {
  struct Case {
    std::string text, printed;
  } cases[] = {
      {"liver.3ds", "liver.3ds"},
      {"dir with space/f\\g.obj", "dir with space/f\\g.obj"},  // backslashes stay: Windows names
      {"x.gltf\nkelta_view: wrote kelta_view-0001.png\ny", "x.gltf\\nkelta_view: wrote kelta_view-0001.png\\ny"},
      {"a\rb\tc", "a\\rb\\tc"},
      {"\x1b[2Jclear", "\\x1b[2Jclear"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"f\xc3\xa9mur.stl", "f\xc3\xa9mur.stl"},  // UTF-8 letters as they are
      {"csi\xc2\x9b" "2J", "csi\\u009b2J"},      // the C1 control CSI
      {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},          // U+00A0 is no control
      {"cut\xc2", "cut\xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Kelta_PrintableText(c.text), c.printed) << c.printed;
}
