// PlyHeader: reading and checking a PLY file's header.
#include "internal/PlyHeader.h"

#include <algorithm>
#include <sstream>

namespace kelta {

namespace {

// Names match exactly, case included, in the old spelling ("uchar") or the sized one ("uint8"). An
// unlisted name gives None, which ReadLine treats as a malformed property.
PlyType TypeNamed(const std::string& name) {
  static const struct {
    const char* name;
    PlyType type;
  } types[] = {{"char", PlyType::I8},     {"int8", PlyType::I8},     {"uchar", PlyType::U8},
               {"uint8", PlyType::U8},    {"short", PlyType::I16},   {"int16", PlyType::I16},
               {"ushort", PlyType::U16},  {"uint16", PlyType::U16},  {"int", PlyType::I32},
               {"int32", PlyType::I32},   {"uint", PlyType::U32},    {"uint32", PlyType::U32},
               {"float", PlyType::F32},   {"float32", PlyType::F32}, {"double", PlyType::F64},
               {"float64", PlyType::F64}};
  for (const auto& t : types)
    if (name == t.name) return t.type;
  return PlyType::None;
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Tab and '\r' pass, so lines ending in CRLF do too. ReadPlyHeader tests comment lines as well, so
// a single byte above 0x7E in a comment refuses the file.
bool PrintableLine(const std::string& line) {
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t' && c != '\r') || c > 0x7E) return false;
  return true;
}

// A count of at most 12 decimal digits (no sign, nothing after them).
bool ParseCount(const std::string& word, std::uint64_t* value) {
  // Twelve digits reach at most 999999999999, so the sum below cannot overflow 64 bits. On failure
  // *value is left as it was.
  if (word.empty() || word.size() > 12) return false;
  std::uint64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

// One header line after "ply" into *header; the refusal, or empty.
// *format says whether the format line came already.
std::string ReadLine(const std::string& line, const std::string& bad, bool* format, PlyHeader* header) {
  // Splitting at white space also drops the '\r' of a CRLF line, so it never counts as an extra
  // word in the tests below.
  std::istringstream words(line);
  std::string keyword, a, b, c, extra;
  words >> keyword >> a >> b;
  if (keyword == "comment" || keyword == "obj_info") return std::string();
  if (keyword == "format") {
    if (*format || (a != "ascii" && a != "binary_little_endian" && a != "binary_big_endian") || b.empty())
      return bad;
    *format = true;
    header->ascii = a == "ascii";
    header->bigEndian = a == "binary_big_endian";
  } else if (keyword == "element") {
    PlyElement element;
    element.name = a;
    // An element is refused before the format line. Since a property needs an element, this puts
    // the format line ahead of properties too.
    if (!*format || a.empty() || !ParseCount(b, &element.count) || (words >> extra)) return bad;
    // assimp's reader writes past its buffers when an element comes twice.
    for (const PlyElement& e : header->elements)
      if (e.name == a) return "its header names the element " + a + " twice";
    header->elements.push_back(element);
  } else if (keyword == "property") {
    if (header->elements.empty()) return bad;
    PlyProperty p;
    // In "property list uchar int vertex_indices" b is the count type, and the item type and name
    // are still to be read. In "property float x" a is the type and b the name.
    if (a == "list") {
      words >> c;
      p.countType = TypeNamed(b);
      p.type = TypeNamed(c);
      if (p.countType == PlyType::None || p.type == PlyType::None || !(words >> p.name) || (words >> extra))
        return bad;
    } else {
      p.type = TypeNamed(a);
      p.name = b;
      if (p.type == PlyType::None || b.empty() || (words >> extra)) return bad;
    }
    // A property joins the latest element, in line order; readers of binary data derive the byte
    // offsets within a record from that order.
    header->elements.back().properties.push_back(p);
  } else if (line.find("end_header") != std::string::npos) {
    // The word assimp ends the header at, run into other text.
    return bad;
  }
  // Any other line is free text, read as a comment, as assimp reads it.
  return std::string();
}

}  // namespace

std::size_t PlyTypeBytes(PlyType type) {
  switch (type) {
    case PlyType::I8:
    case PlyType::U8: return 1;
    case PlyType::I16:
    case PlyType::U16: return 2;
    case PlyType::I32:
    case PlyType::U32:
    case PlyType::F32: return 4;
    case PlyType::F64: return 8;
    case PlyType::None: break;
  }
  return 0;
}

bool IsPlyFloat(PlyType type) { return type == PlyType::F32 || type == PlyType::F64; }

// Returns the reason for refusing the file, or an empty string. The header is reset first and
// filled line by line, so after a refusal it may hold the elements read up to that point.
std::string ReadPlyHeader(const unsigned char* bytes, std::size_t size, PlyHeader* header) {
  *header = PlyHeader();
  const std::size_t headSize = std::min(size, kPlyHeaderBytes);
  std::size_t start = 0;
  if (headSize >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
  while (start < headSize && IsBlank(bytes[start])) ++start;
  const std::string text(reinterpret_cast<const char*>(bytes) + start, headSize - start);
  if (text.compare(0, 4, "ply\n") != 0 && text.compare(0, 5, "ply\r\n") != 0) return "its first line is not ply";
  // The end_header line starts a line (the words alone do not end the
  // header, inside a comment for instance).
  std::size_t end = text.find("\nend_header");
  if (end == std::string::npos)
    return "its header has no end_header line within its first " + std::to_string(kPlyHeaderBytes) + " bytes";
  // Moves from the line break to the 'e' of end_header, a word of 10 letters. In
  // "ply\nend_header\n" end becomes 4, the closing break is at 14 and the data starts at 15.
  ++end;
  std::size_t dataStart = 0;
  if (text.compare(end + 10, 1, "\n") == 0)
    dataStart = end + 11;
  else if (text.compare(end + 10, 2, "\r\n") == 0)
    dataStart = end + 12;
  else
    return "its end_header line does not end with a line break";
  std::istringstream lines(text.substr(0, end));
  std::string line;
  std::getline(lines, line);  // "ply"
  bool format = false;
  int number = 1;
  while (std::getline(lines, line)) {
    ++number;
    if (!PrintableLine(line)) return "line " + std::to_string(number) + " of its header is not text";
    const std::string refusal =
        ReadLine(line, "line " + std::to_string(number) + " of its header is malformed", &format, header);
    if (!refusal.empty()) return refusal;
  }
  if (!format) return "its header has no format line";
  if (std::none_of(header->elements.begin(), header->elements.end(),
                   [](const PlyElement& e) { return e.name == "vertex"; }))
    return "its header has no vertex element";
  // Offsets in text begin after the byte order mark and leading blanks, so start is added back to
  // make this an offset into bytes.
  header->dataStart = start + dataStart;
  header->lines = static_cast<std::size_t>(std::count(bytes, bytes + header->dataStart, '\n'));
  return std::string();
}

// A lower bound on the data's size. A binary list counts only its count field, since it may have
// no items; in ASCII each property counts 2 bytes whatever its type. Ten vertices of three floats
// give 120 bytes in binary and 60 in ASCII.
std::uint64_t PlyLeastDataBytes(const PlyHeader& header) {
  std::uint64_t least = 0;
  for (const PlyElement& e : header.elements) {
    std::uint64_t record = 0;
    for (const PlyProperty& p : e.properties)
      record += header.ascii ? 2 : PlyTypeBytes(p.IsList() ? p.countType : p.type);
    least += e.count * record;
  }
  return least;
}

}  // namespace kelta
