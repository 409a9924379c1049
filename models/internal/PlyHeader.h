// PlyHeader: the one reader of a PLY file's header, used by the toolkit's
// own binary PLY reader and by the checks a general importer's PLY input
// passes first. It checks the header's grammar strictly (importers crash
// or never return on many a malformed one) and says what it holds: the
// format, the elements with their counts and properties, and where the
// data starts.
#ifndef KELTA_PLY_HEADER_H
#define KELTA_PLY_HEADER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelta {

// The header must end within the file's first this many bytes.
constexpr std::size_t kPlyHeaderBytes = 65536;

enum class PlyType { None, I8, U8, I16, U16, I32, U32, F32, F64 };

// A scalar type's bytes; 0 for None.
std::size_t PlyTypeBytes(PlyType type);
bool IsPlyFloat(PlyType type);

struct PlyProperty {
  std::string name;
  PlyType type = PlyType::None;       // the scalar's, or each list item's
  PlyType countType = PlyType::None;  // a list's count; None for a scalar
  bool IsList() const { return countType != PlyType::None; }
};

struct PlyElement {
  std::string name;
  std::uint64_t count = 0;
  std::vector<PlyProperty> properties;
};

struct PlyHeader {
  bool ascii = true;
  bool bigEndian = false;
  std::vector<PlyElement> elements;
  std::size_t dataStart = 0;  // the offset of the first byte after the end_header line
  std::size_t lines = 0;      // the file's lines up to dataStart
};

// Reads the header at the start of the file `bytes` (a UTF-8 byte-order
// mark and blanks before "ply" skipped) into *header. The grammar: "ply",
// one format line (ascii, binary_little_endian or binary_big_endian and a
// version), then element lines (a name and a count) and property lines (a
// scalar type and a name, or "list", two scalar types and a name), each
// property under an element, a vertex element among them and no element
// named twice, up to a line "end_header" within kPlyHeaderBytes. Comment
// and obj_info lines are skipped, and so are lines of free text that start
// with no keyword and do not hold "end_header" (old writers put their name
// there without the comment keyword). Returns the refusal ("line 3 of its
// header is malformed", "its header has no vertex element", ...), or an
// empty string when the header is sound.
std::string ReadPlyHeader(const unsigned char* bytes, std::size_t size, PlyHeader* header);

// The least bytes the header's records take: per property two in text
// ("0 "), and in binary the bytes of each scalar and of each list's count.
std::uint64_t PlyLeastDataBytes(const PlyHeader& header);

}  // namespace kelta

#endif
