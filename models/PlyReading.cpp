// PlyReading: binary PLY records of the common layout straight into a
// triangle soup.
#include "internal/PlyReading.h"

#include "internal/ByteReader.h"
#include "internal/PlyHeader.h"
#include "internal/LargeMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kelta {

namespace {

using Type = PlyType;

// Copies through memcpy because p need not be aligned for U. With bigEndian the bytes are reversed
// first: 00 00 01 02 becomes 02 01 00 00, which a little-endian host reads as 258.
template <typename U>
U Load(const unsigned char* p, bool bigEndian) {
  U u;
  std::memcpy(&u, p, sizeof u);
  if (!bigEndian) return u;
  unsigned char b[sizeof u];
  std::memcpy(b, &u, sizeof u);
  std::reverse(b, b + sizeof u);
  std::memcpy(&u, b, sizeof u);
  return u;
}

// The scalar of type t at p, in the file's byte order (the host's is little-endian).
double ValueAt(const unsigned char* p, Type t, bool bigEndian) {
  // Signed types are loaded unsigned and then cast, so the 16 bits 0xFFFE give -2 as I16 and 65534
  // as U16. A double holds each of these integer types exactly, which lets vertex numbers pass
  // through it unchanged.
  switch (t) {
    case Type::I8: return static_cast<std::int8_t>(p[0]);
    case Type::U8: return p[0];
    case Type::I16: return static_cast<std::int16_t>(Load<std::uint16_t>(p, bigEndian));
    case Type::U16: return Load<std::uint16_t>(p, bigEndian);
    case Type::I32: return static_cast<std::int32_t>(Load<std::uint32_t>(p, bigEndian));
    case Type::U32: return Load<std::uint32_t>(p, bigEndian);
    case Type::F32: {
      const std::uint32_t u = Load<std::uint32_t>(p, bigEndian);
      float f;
      std::memcpy(&f, &u, 4);
      return f;
    }
    case Type::F64: {
      const std::uint64_t u = Load<std::uint64_t>(p, bigEndian);
      double f;
      std::memcpy(&f, &u, 8);
      return f;
    }
    case Type::None: break;
  }
  return 0;
}

// Reads the data's records and scalars in the file's byte order.
class Values {
public:
  Values(const unsigned char* data, std::size_t size, bool bigEndian) : in_(data, size), bigEndian_(bigEndian) {}

  // The next n bytes; null, and the reader failed, when the data ends first.
  const unsigned char* Take(std::size_t n) {
    // The length is tested before the pointer is formed. failed_ is never cleared, so a caller may
    // read on and ask ok() later.
    if (n > in_.remaining()) {
      in_.skip(n);
      failed_ = true;
      return nullptr;
    }
    const unsigned char* p = in_.data() + in_.pos();
    in_.skip(n);
    return p;
  }
  // Gives 0 when the data has ended, which looks like a real 0; callers that act on the value must
  // ask ok() first.
  double Next(Type t) {
    const unsigned char* p = Take(PlyTypeBytes(t));
    return p ? ValueAt(p, t, bigEndian_) : 0;
  }
  bool BigEndian() const { return bigEndian_; }
  // Leaves failed_ alone, so a skip past the end would not show in ok(). The caller compares with
  // Remaining() beforehand.
  void Skip(std::size_t n) { in_.skip(n); }
  std::size_t Remaining() const { return in_.remaining(); }
  bool ok() const { return !failed_; }

private:
  ByteReader in_;
  bool bigEndian_;
  bool failed_ = false;
};

// Where each vertex property goes: a position, normal or colour channel, or nowhere.
enum class Slot { None, X, Y, Z, NX, NY, NZ, Red, Green, Blue, Alpha };

// The order of Slot's enumerators matters: ReadBinaryPly subtracts X, NX or Red from a slot to get
// its channel number. Names without a slot give None, and their bytes are passed over.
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
  // Integer channels are clamped, not scaled, so a 16-bit 300 becomes 255. Float channels are
  // scaled and rounded: 0.5 gives 127.5 + 0.5, so 128. The test written as !(v > 0) also turns NaN
  // into 0.
  if (!IsPlyFloat(t)) return static_cast<unsigned char>(std::min(255.0, std::max(0.0, v)));
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<unsigned char>(v * 255 + 0.5);
}

}  // namespace

// Refused comes with a reason in *why; Other means a layout this reader does not take, and leaves
// *why empty. Both can be returned after the soup has been sized and partly filled, so its
// contents count only after Read.
PlyReading ReadBinaryPly(const unsigned char* bytes, std::size_t size, TriangleSoup* soup, std::string* why) {
  PlyHeader header;
  *why = ReadPlyHeader(bytes, size, &header);
  if (!why->empty()) return PlyReading::Refused;
  if (header.ascii) return PlyReading::Other;
  const std::vector<PlyElement>& elements = header.elements;
  const std::size_t dataStart = header.dataStart;
  for (const PlyElement& e : elements)
    for (const PlyProperty& p : e.properties)
      if (p.IsList() && IsPlyFloat(p.countType)) return PlyReading::Other;

  // The layout this reader takes: every list is the face element's vertex
  // numbers; the vertex element comes before the face element and holds x,
  // y and z.
  const PlyElement* vertex = nullptr;
  const PlyElement* face = nullptr;
  std::size_t facePosition = 0, vertexPosition = 0;
  // One pass finds the two elements and turns away layouts with other lists or with texture
  // coordinates on the vertex. Once it is through, elements other than face hold scalars only, so
  // their records have a fixed size.
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const PlyElement& element = elements[e];
    for (const PlyProperty& p : element.properties) {
      if (!p.IsList()) {
        if (element.name == "vertex" && IsTextureCoordinate(p.name)) return PlyReading::Other;
        continue;
      }
      if (element.name != "face" || (p.name != "vertex_indices" && p.name != "vertex_index") || IsPlyFloat(p.type))
        return PlyReading::Other;
    }
    if (element.name == "vertex" && !vertex) vertex = &element, vertexPosition = e;
    if (element.name == "face" && !face) face = &element, facePosition = e;
  }
  // Vertices must come first because the records are read in file order.
  if (!vertex || !face || facePosition < vertexPosition || face->count == 0) return PlyReading::Other;
  std::vector<Slot> slots;
  bool position[3] = {false, false, false}, normals = false, colours = false;
  for (const PlyProperty& p : vertex->properties) {
    // One slot for each property, None included, so that slots[k] and properties[k] stay in step
    // when the records are read.
    slots.push_back(SlotNamed(p.name));
    const Slot s = slots.back();
    if (s == Slot::X || s == Slot::Y || s == Slot::Z) position[static_cast<int>(s) - static_cast<int>(Slot::X)] = true;
    // The nx property alone decides whether there are normals, and red whether there are colours;
    // without them the other channels of that kind are ignored.
    normals = normals || s == Slot::NX;
    colours = colours || s == Slot::Red;
  }
  if (!position[0] || !position[1] || !position[2]) return PlyReading::Other;
  // Counts beyond what the bytes can hold are refused before any memory is
  // set aside for them: a vertex takes its scalars' bytes, a triangle its
  // count's and three vertex numbers'.
  const auto recordBytes = [](const PlyElement& e) {
    std::uint64_t bytes = 0;
    for (const PlyProperty& p : e.properties)
      bytes += !p.IsList() ? PlyTypeBytes(p.type) : PlyTypeBytes(p.countType) + 3 * PlyTypeBytes(p.type);
    return bytes;
  };
  const std::size_t data = size - dataStart;
  // The counts are compared before the products, and || stops at the first true test, so the
  // multiplications only see counts below 2^32. The same limits let vertex numbers and corner
  // counts fit in 32 bits.
  if (vertex->count >= 0xFFFFFFFFu || 3 * face->count >= 0xFFFFFFFFu || vertex->count * recordBytes(*vertex) > data ||
      face->count * recordBytes(*face) > data) {
    *why = "its header announces more records than its bytes hold";
    return PlyReading::Refused;
  }

  Values in(bytes + dataStart, data, header.bigEndian);
  const auto vertices = static_cast<std::size_t>(vertex->count);
  ReserveLarge(&soup->positions, 3 * vertices);
  ReserveLarge(&soup->triangles, 3 * static_cast<std::size_t>(face->count));
  soup->positions.assign(3 * vertices, 0.0f);
  soup->normals.assign(normals ? 3 * vertices : 0, 0.0f);
  // Four bytes a vertex, all 255 at first, so alpha stays opaque when the file has no alpha
  // property.
  soup->colours.assign(colours ? 4 * vertices : 0, 255);
  soup->triangles.clear();
  soup->triangles.reserve(3 * static_cast<std::size_t>(face->count));
  std::uint64_t record = 0;  // of the element being read, for the refusal
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const PlyElement& element = elements[e];
    // Compares addresses, not names: vertex and face point into the same elements vector, which
    // must not change while they are used.
    if (&element == vertex) {
      // A vertex is a record of scalars at fixed places.
      std::vector<std::size_t> offset;
      std::size_t bytes = 0;
      for (const PlyProperty& p : element.properties) {
        offset.push_back(bytes);
        bytes += PlyTypeBytes(p.type);
      }
      for (std::size_t v = 0; v < vertices; ++v) {
        record = v;
        // Takes the whole record with one bounds test; the offsets then stay inside it. A null
        // leaves record at this vertex for the message after the branches.
        const unsigned char* r = in.Take(bytes);
        if (!r) break;
        for (std::size_t k = 0; k < slots.size(); ++k) {
          const Slot s = slots[k];
          if (s == Slot::None) continue;
          const Type type = element.properties[k].type;
          const double value = ValueAt(r + offset[k], type, in.BigEndian());
          // The slot's distance from X picks the component: y of vertex 2 goes to positions[3 * 2
          // + 1], which is 7. Colours step by 4, so its green goes to colours[9].
          if (s >= Slot::X && s <= Slot::Z)
            soup->positions[3 * v + static_cast<std::size_t>(s) - static_cast<std::size_t>(Slot::X)] = static_cast<float>(value);
          else if (s >= Slot::NX && s <= Slot::NZ && normals)
            soup->normals[3 * v + static_cast<std::size_t>(s) - static_cast<std::size_t>(Slot::NX)] = static_cast<float>(value);
          else if (s >= Slot::Red && colours)
            soup->colours[4 * v + static_cast<std::size_t>(s) - static_cast<std::size_t>(Slot::Red)] = ColourByte(value, type);
        }
      }
    } else if (&element == face) {
      // The breaks below leave only the property loop; in.ok() then ends this one before record
      // moves on, so the message names the face that was cut short.
      for (std::uint64_t f = 0; f < element.count && in.ok(); ++f)
        for (const PlyProperty& p : element.properties) {
          record = f;
          if (!p.IsList()) {
            // Read only to step over it: a scalar may stand before or after the list.
            in.Next(p.type);
            continue;
          }
          const double n = in.Next(p.countType);
          // Must come before the test for 0, or data that ends here would be reported as a face
          // without vertices.
          if (!in.ok()) break;
          if (n == 0) {
            *why = "face " + std::to_string(f) + " has no vertices";
            return PlyReading::Refused;
          }
          // A polygon of more than three corners, or a face of one or two, hands the whole file
          // back as Other, even after earlier triangles were stored.
          if (n != 3) return PlyReading::Other;
          const std::size_t itemBytes = PlyTypeBytes(p.type);
          const unsigned char* items = in.Take(3 * itemBytes);
          if (!items) break;
          for (int c = 0; c < 3; ++c) {
            const double index = ValueAt(items + c * itemBytes, p.type, in.BigEndian());
            // Signed index types can give negative numbers, so both ends are tested. With no
            // vertices, even index 0 is refused.
            if (!(index >= 0 && index < static_cast<double>(vertices))) {
              *why = "face " + std::to_string(f) + " names vertex " + std::to_string(static_cast<long long>(index)) +
                     " of " + std::to_string(vertices);
              return PlyReading::Refused;
            }
            soup->triangles.push_back(static_cast<std::uint32_t>(index));
          }
        }
    } else {
      // Another element of scalars only: skipped whole.
      std::uint64_t bytes = 0;
      for (const PlyProperty& p : element.properties) bytes += PlyTypeBytes(p.type);
      // Dividing avoids a product that could overflow. With 100 bytes left, 12 a record and 10
      // records announced, 8 are whole and the message names record 8, counted from 0.
      if (bytes > 0 && element.count > in.Remaining() / bytes) {
        *why = "the data ends inside record " + std::to_string(in.Remaining() / bytes) + " of element " +
               std::to_string(e);
        return PlyReading::Refused;
      }
      in.Skip(static_cast<std::size_t>(element.count * bytes));
    }
    // Catches a Take that failed in the vertex or face branch, where record still holds the item
    // being read.
    if (!in.ok()) {
      *why = "the data ends inside record " + std::to_string(record) + " of element " + std::to_string(e);
      return PlyReading::Refused;
    }
    record = 0;
  }
  return PlyReading::Read;
}

}  // namespace kelta
