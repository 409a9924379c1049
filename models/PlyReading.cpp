// PlyReading: binary PLY records of the common layout straight into a
// triangle soup.
#include "internal/PlyReading.h"

#include "internal/ByteReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

namespace kelta {

namespace {

enum class Type { None, I8, U8, I16, U16, I32, U32, F32, F64 };

Type TypeNamed(const std::string& name) {
  static const struct {
    const char* name;
    Type type;
  } types[] = {{"char", Type::I8},    {"int8", Type::I8},     {"uchar", Type::U8},   {"uint8", Type::U8},
               {"short", Type::I16},  {"int16", Type::I16},   {"ushort", Type::U16}, {"uint16", Type::U16},
               {"int", Type::I32},    {"int32", Type::I32},   {"uint", Type::U32},   {"uint32", Type::U32},
               {"float", Type::F32},  {"float32", Type::F32}, {"double", Type::F64}, {"float64", Type::F64}};
  for (const auto& t : types)
    if (name == t.name) return t.type;
  return Type::None;
}

std::size_t Bytes(Type t) {
  switch (t) {
    case Type::I8:
    case Type::U8: return 1;
    case Type::I16:
    case Type::U16: return 2;
    case Type::I32:
    case Type::U32:
    case Type::F32: return 4;
    case Type::F64: return 8;
    case Type::None: break;
  }
  return 0;
}

bool IsFloat(Type t) { return t == Type::F32 || t == Type::F64; }

struct Property {
  std::string name;
  Type type = Type::None;
  Type countType = Type::None;  // a list's; None for a scalar
};

struct Element {
  std::string name;
  std::uint64_t count = 0;
  std::vector<Property> properties;
};

// The header's elements; false when it is not a binary one of whole lines
// of element and property declarations ending in end_header (the format
// check has refused what is malformed before this).
bool ReadHeader(const std::string& header, bool* bigEndian, std::vector<Element>* elements) {
  std::istringstream lines(header);
  std::string line;
  bool binary = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string keyword, a, b, c, d;
    words >> keyword >> a >> b >> c >> d;
    if (keyword == "format") {
      binary = a == "binary_little_endian" || a == "binary_big_endian";
      *bigEndian = a == "binary_big_endian";
    } else if (keyword == "element") {
      Element e;
      e.name = a;
      std::istringstream count(b);
      if (!(count >> e.count)) return false;
      elements->push_back(e);
    } else if (keyword == "property") {
      if (elements->empty()) return false;
      Property p;
      if (a == "list") {
        p.countType = TypeNamed(b);
        p.type = TypeNamed(c);
        p.name = d;
        if (p.countType == Type::None || IsFloat(p.countType)) return false;
      } else {
        p.type = TypeNamed(a);
        p.name = b;
      }
      if (p.type == Type::None) return false;
      elements->back().properties.push_back(p);
    }
  }
  return binary;
}

// Reads scalars of the file's byte order.
class Values {
public:
  Values(const unsigned char* data, std::size_t size, bool bigEndian) : in_(data, size), bigEndian_(bigEndian) {}

  double Next(Type t) {
    unsigned char b[8] = {0};
    const std::size_t n = Bytes(t);
    if (!in_.read(b, n)) return 0;
    if (bigEndian_) std::reverse(b, b + n);
    switch (t) {
      case Type::I8: return static_cast<std::int8_t>(b[0]);
      case Type::U8: return b[0];
      case Type::I16: return static_cast<std::int16_t>(b[0] | b[1] << 8);
      case Type::U16: return static_cast<std::uint16_t>(b[0] | b[1] << 8);
      case Type::I32:
      case Type::U32: {
        std::uint32_t u;
        std::memcpy(&u, b, 4);
        return t == Type::I32 ? static_cast<double>(static_cast<std::int32_t>(u)) : static_cast<double>(u);
      }
      case Type::F32: {
        float f;
        std::memcpy(&f, b, 4);
        return f;
      }
      case Type::F64: {
        double f;
        std::memcpy(&f, b, 8);
        return f;
      }
      case Type::None: break;
    }
    return 0;
  }
  void Skip(std::size_t n) { in_.skip(n); }
  bool ok() const { return in_.ok(); }

private:
  ByteReader in_;
  bool bigEndian_;
};

// Where each vertex property goes: a position, normal or colour channel, or nowhere.
enum class Slot { None, X, Y, Z, NX, NY, NZ, Red, Green, Blue, Alpha };

Slot SlotNamed(const std::string& n) {
  static const struct {
    const char* name;
    Slot slot;
  } slots[] = {{"x", Slot::X},     {"y", Slot::Y},       {"z", Slot::Z},          {"nx", Slot::NX},
               {"ny", Slot::NY},   {"nz", Slot::NZ},     {"red", Slot::Red},      {"green", Slot::Green},
               {"blue", Slot::Blue}, {"alpha", Slot::Alpha}, {"diffuse_red", Slot::Red},
               {"diffuse_green", Slot::Green}, {"diffuse_blue", Slot::Blue}};
  for (const auto& s : slots)
    if (n == s.name) return s.slot;
  return Slot::None;
}

bool IsTextureCoordinate(const std::string& n) {
  return n == "u" || n == "v" || n == "s" || n == "t" || n == "texture_u" || n == "texture_v" || n == "texture_s" ||
         n == "texture_t";
}

// A colour channel as a byte: bytes as they are, floats from [0, 1].
unsigned char ColourByte(double v, Type t) {
  if (!IsFloat(t)) return static_cast<unsigned char>(std::min(255.0, std::max(0.0, v)));
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<unsigned char>(v * 255 + 0.5);
}

}  // namespace

PlyReading ReadBinaryPly(const unsigned char* bytes, std::size_t size, TriangleSoup* soup, std::string* why) {
  const std::string text(reinterpret_cast<const char*>(bytes), std::min<std::size_t>(size, 1 << 16));
  const std::size_t end = text.find("\nend_header");
  const std::size_t dataStart = end == std::string::npos ? end : text.find('\n', end + 1);
  if (dataStart == std::string::npos) {
    *why = "its header has no end_header line";
    return PlyReading::Refused;
  }
  bool bigEndian = false;
  std::vector<Element> elements;
  if (!ReadHeader(text.substr(0, end + 1), &bigEndian, &elements)) return PlyReading::Other;

  // The layout this reader takes: every list is the face element's vertex
  // numbers; the vertex element comes before the face element and holds x,
  // y and z.
  const Element* vertex = nullptr;
  const Element* face = nullptr;
  std::size_t facePosition = 0, vertexPosition = 0;
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const Element& element = elements[e];
    for (const Property& p : element.properties) {
      if (p.countType == Type::None) {
        if (element.name == "vertex" && IsTextureCoordinate(p.name)) return PlyReading::Other;
        continue;
      }
      if (element.name != "face" || (p.name != "vertex_indices" && p.name != "vertex_index") || IsFloat(p.type))
        return PlyReading::Other;
    }
    if (element.name == "vertex" && !vertex) vertex = &element, vertexPosition = e;
    if (element.name == "face" && !face) face = &element, facePosition = e;
  }
  if (!vertex || !face || facePosition < vertexPosition || face->count == 0) return PlyReading::Other;
  std::vector<Slot> slots;
  bool position[3] = {false, false, false}, normals = false, colours = false;
  for (const Property& p : vertex->properties) {
    slots.push_back(SlotNamed(p.name));
    const Slot s = slots.back();
    if (s == Slot::X || s == Slot::Y || s == Slot::Z) position[static_cast<int>(s) - static_cast<int>(Slot::X)] = true;
    normals = normals || s == Slot::NX;
    colours = colours || s == Slot::Red;
  }
  if (!position[0] || !position[1] || !position[2]) return PlyReading::Other;
  // Counts beyond what the bytes can hold are refused before any memory is
  // set aside for them: a vertex takes its scalars' bytes, a triangle its
  // count's and three vertex numbers'.
  const auto recordBytes = [](const Element& e) {
    std::uint64_t bytes = 0;
    for (const Property& p : e.properties)
      bytes += p.countType == Type::None ? Bytes(p.type) : Bytes(p.countType) + 3 * Bytes(p.type);
    return bytes;
  };
  const std::size_t data = size - (dataStart + 1);
  if (vertex->count >= 0xFFFFFFFFu || 3 * face->count >= 0xFFFFFFFFu || vertex->count * recordBytes(*vertex) > data ||
      face->count * recordBytes(*face) > data) {
    *why = "its header announces more records than its bytes hold";
    return PlyReading::Refused;
  }

  Values in(bytes + dataStart + 1, data, bigEndian);
  const auto vertices = static_cast<std::size_t>(vertex->count);
  soup->positions.assign(3 * vertices, 0.0f);
  soup->normals.assign(normals ? 3 * vertices : 0, 0.0f);
  soup->colours.assign(colours ? 4 * vertices : 0, 255);
  soup->triangles.clear();
  soup->triangles.reserve(3 * static_cast<std::size_t>(face->count));
  std::uint64_t record = 0;  // of the element being read, for the refusal
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const Element& element = elements[e];
    if (&element == vertex) {
      for (std::size_t v = 0; v < vertices && in.ok(); ++v)
        for (std::size_t k = 0; k < slots.size(); ++k) {
          record = v;
          const Type type = element.properties[k].type;
          const double value = in.Next(type);
          const Slot s = slots[k];
          if (s >= Slot::X && s <= Slot::Z)
            soup->positions[3 * v + static_cast<std::size_t>(s) - static_cast<std::size_t>(Slot::X)] = static_cast<float>(value);
          else if (s >= Slot::NX && s <= Slot::NZ && normals)
            soup->normals[3 * v + static_cast<std::size_t>(s) - static_cast<std::size_t>(Slot::NX)] = static_cast<float>(value);
          else if (s >= Slot::Red && colours)
            soup->colours[4 * v + static_cast<std::size_t>(s) - static_cast<std::size_t>(Slot::Red)] = ColourByte(value, type);
        }
    } else if (&element == face) {
      for (std::uint64_t f = 0; f < element.count && in.ok(); ++f)
        for (const Property& p : element.properties) {
          record = f;
          if (p.countType == Type::None) {
            in.Next(p.type);
            continue;
          }
          const double n = in.Next(p.countType);
          if (!in.ok()) break;
          if (n == 0) {
            *why = "face " + std::to_string(f) + " has no vertices";
            return PlyReading::Refused;
          }
          if (n != 3) return PlyReading::Other;
          for (int c = 0; c < 3; ++c) {
            const double index = in.Next(p.type);
            if (!(index >= 0 && index < static_cast<double>(vertices))) {
              if (!in.ok()) break;
              *why = "face " + std::to_string(f) + " names vertex " + std::to_string(static_cast<long long>(index)) +
                     " of " + std::to_string(vertices);
              return PlyReading::Refused;
            }
            soup->triangles.push_back(static_cast<std::uint32_t>(index));
          }
        }
    } else {
      // Another element of scalars only: skipped.
      std::size_t bytes = 0;
      for (const Property& p : element.properties) bytes += Bytes(p.type);
      for (std::uint64_t r = 0; r < element.count && in.ok(); ++r) {
        record = r;
        in.Skip(bytes);
      }
    }
    if (!in.ok()) {
      *why = "the data ends inside record " + std::to_string(record) + " of element " + std::to_string(e);
      return PlyReading::Refused;
    }
    record = 0;
  }
  return PlyReading::Read;
}

}  // namespace kelta
