// The one PLY header reader: what a sound header holds (format, elements,
// properties, where the data starts), the lines it reads as comments, and
// the headers it refuses with their reasons.
#include "internal/PlyHeader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns the reason for a refusal; an empty string means that the header was read.
std::string Read(const std::string& text, kelta::PlyHeader* header) {
  return kelta::ReadPlyHeader(reinterpret_cast<const unsigned char*>(text.data()), text.size(), header);
}

// Packs the tolerated oddities into one header: a byte order mark with a line break before the ply
// line, a space in front of it, mixed line ends, and a line of free text that is passed over like
// a comment.
TEST(PlyHeader, ReadsElementsPropertiesAndTheDataStart) {
  const std::string head =
      "\xEF\xBB\xBF\n ply\r\nformat binary_big_endian 1.0\r\ncomment a\nobj_info b\n"
      "Created by Blender3D 247 - www.blender.org\nelement vertex 8\nproperty float x\nproperty uchar red\n"
      "element face 12\nproperty list uint8 int32 vertex_indices\nproperty double quality\nend_header\r\n";
  kelta::PlyHeader h;
  // The bytes after the header show that the reader stops at the end_header line and does not take
  // the rest for text.
  ASSERT_EQ(Read(head + "DATA", &h), "");
  EXPECT_FALSE(h.ascii);
  EXPECT_TRUE(h.bigEndian);
  // The data begins after the whole line break of end_header, here both bytes of "\r\n". One byte
  // off would shift each value of a binary file.
  EXPECT_EQ(h.dataStart, head.size());
  EXPECT_EQ(h.lines, 13u);
  ASSERT_EQ(h.elements.size(), 2u);
  EXPECT_EQ(h.elements[0].name, "vertex");
  EXPECT_EQ(h.elements[0].count, 8u);
  ASSERT_EQ(h.elements[0].properties.size(), 2u);
  EXPECT_EQ(h.elements[0].properties[1].name, "red");
  // The old type names and the sized ones meet in one type: uchar here and uint8 in the face list
  // below both read as U8.
  EXPECT_EQ(h.elements[0].properties[1].type, kelta::PlyType::U8);
  EXPECT_FALSE(h.elements[0].properties[1].IsList());
  ASSERT_EQ(h.elements[1].properties.size(), 2u);
  const kelta::PlyProperty& list = h.elements[1].properties[0];
  EXPECT_EQ(list.name, "vertex_indices");
  EXPECT_EQ(list.countType, kelta::PlyType::U8);
  EXPECT_EQ(list.type, kelta::PlyType::I32);
  // Binary: 4 + 1 bytes per vertex, 1 (the list's count) + 8 per face.
  EXPECT_EQ(kelta::PlyLeastDataBytes(h), 8u * 5 + 12u * 9);

  // The same header object is read into again, so the reader has to replace what the first call
  // left. Elements kept from before would spoil the byte count below.
  ASSERT_EQ(Read("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nend_header\n", &h), "");
  EXPECT_TRUE(h.ascii);
  EXPECT_EQ(kelta::PlyLeastDataBytes(h), 3u * 4);  // "0 " per value
}

TEST(PlyHeader, RefusesHeadersOutsideTheGrammar) {
  const std::string start = "ply\nformat ascii 1.0\n";
  const std::string vertex = "element vertex 1\nproperty float x\n";
  // Each row breaks one rule of the grammar. The comment of 70000 characters pushes end_header
  // past the 65536 bytes searched, so it is refused in the same words as a header without an end.
  // A line of free text is normally passed over, but one that runs into end_header is malformed,
  // since the end of the header would be in doubt.
  struct Case {
    const char* what;
    std::string text;
    // Compared in full, so the wording and the line number are both part of what is tested.
    std::string refusal;
  } cases[] = {
      {"no ply line", "plyx\n" + vertex + "end_header\n", "its first line is not ply"},
      {"no end", start + vertex, "its header has no end_header line within its first 65536 bytes"},
      {"end beyond the first 64 KiB", start + "comment " + std::string(70000, 'a') + "\n" + vertex + "end_header\n",
       "its header has no end_header line within its first 65536 bytes"},
      {"end_header without a line break", start + vertex + "end_header", "its end_header line does not end with a line break"},
      {"end_header run into a word", start + vertex + "end_headers\n", "its end_header line does not end with a line break"},
      {"a control character", start + "comment \x01\n" + vertex + "end_header\n", "line 3 of its header is not text"},
      {"a second format line", start + "format ascii 1.0\n" + vertex + "end_header\n", "line 3 of its header is malformed"},
      {"an unknown format", "ply\nformat text 1.0\n" + vertex + "end_header\n", "line 2 of its header is malformed"},
      {"a format without version", "ply\nformat ascii\n" + vertex + "end_header\n", "line 2 of its header is malformed"},
      {"an element before the format", "ply\n" + vertex + "format ascii 1.0\nend_header\n", "line 2 of its header is malformed"},
      {"a signed count", start + "element vertex -1\nend_header\n", "line 3 of its header is malformed"},
      {"a count of 13 digits", start + "element vertex 1000000000000\nend_header\n", "line 3 of its header is malformed"},
      {"a word after the count", start + "element vertex 1 2\nend_header\n", "line 3 of its header is malformed"},
      {"a property before any element", start + "property float x\n" + vertex + "end_header\n", "line 3 of its header is malformed"},
      {"an unknown type", start + "element vertex 1\nproperty real x\nend_header\n", "line 4 of its header is malformed"},
      {"a property without name", start + "element vertex 1\nproperty float\nend_header\n", "line 4 of its header is malformed"},
      {"a list without name", start + vertex + "element face 1\nproperty list uchar int\nend_header\n",
       "line 6 of its header is malformed"},
      {"a list of two names", start + vertex + "element face 1\nproperty list uchar int a b\nend_header\n",
       "line 6 of its header is malformed"},
      {"free text running into end_header", start + "made by me end_header\n" + vertex + "end_header\n",
       "line 3 of its header is malformed"},
      {"an element twice", start + vertex + vertex + "end_header\n", "its header names the element vertex twice"},
      {"no format line", "ply\ncomment x\nend_header\n", "its header has no format line"},
      {"no vertex element", start + "element face 0\nend_header\n", "its header has no vertex element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new header for each case, so nothing read before a refusal can reach the next one.
    kelta::PlyHeader h;
    EXPECT_EQ(Read(c.text, &h), c.refusal);
  }
}

}  // namespace
