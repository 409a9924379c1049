// 3DS chunks: a 16-bit id, a 32-bit length counting the 6 header bytes,
// the chunk's own data, then its sub-chunks.
#include "Writer3ds.h"

#include <cstring>

namespace liver {

namespace {

// Serialises checked meshes into one byte vector as nested 3DS chunks. Write3ds validates each
// mesh first, then drives a ChunkWriter that the helper functions share, so the order of calls is
// the order of bytes. Each Open needs a matching Close, and whatever is written between the two,
// sub-chunks included, counts towards that chunk's length. Materials and objects go inside MDATA;
// the keyframe nodes follow it as a sibling within the outermost chunk.
class ChunkWriter {
public:
  explicit ChunkWriter(std::vector<std::uint8_t>* out) : out_(*out) {}

  // Opens a chunk; Close() fills in its length.
  void Open(std::uint16_t id) {
    U16(id);
    // Remembers where the length field starts, as an offset because growing the vector may move
    // its storage.
    open_.push_back(out_.size());
    U32(0);
  }
  void Close() {
    const std::size_t at = open_.back();
    open_.pop_back();
    // The saved offset lies just after the 2-byte id, hence the + 2. A chunk at offset 0 holding
    // one U32 has its length field at 2 and ends at 10, giving 10 - 2 + 2 = 10: 6 header bytes and
    // 4 of data.
    const auto length = static_cast<std::uint32_t>(out_.size() - at + 2);
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<std::uint8_t>(length >> (8 * i));
  }

  void U8(std::uint8_t v) { out_.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  // Narrows to float, then copies the bit pattern into an integer so that U32 puts the low byte
  // first whatever the host's byte order.
  void F32(double d) {
    const float f = static_cast<float>(d);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    U32(bits);
  }
  void Str(const std::string& s) {
    for (char c : s) U8(static_cast<std::uint8_t>(c));
    U8(0);
  }

private:
  std::vector<std::uint8_t>& out_;
  // A stack: Close always ends the innermost open chunk.
  std::vector<std::size_t> open_;
};

// Chunk ids (the names lib3ds gives them).
enum : std::uint16_t {
  M3DMAGIC = 0x4D4D, M3D_VERSION = 0x0002, MDATA = 0x3D3D, MESH_VERSION = 0x3D3E,
  MASTER_SCALE = 0x0100, COLOR_24 = 0x0011, LIN_COLOR_24 = 0x0012,
  MAT_ENTRY = 0xAFFF, MAT_NAME = 0xA000, MAT_AMBIENT = 0xA010, MAT_DIFFUSE = 0xA020,
  NAMED_OBJECT = 0x4000, N_TRI_OBJECT = 0x4100, POINT_ARRAY = 0x4110, FACE_ARRAY = 0x4120,
  MSH_MAT_GROUP = 0x4130, SMOOTH_GROUP = 0x4150, MESH_MATRIX = 0x4160,
  KFDATA = 0xB000, KFHDR = 0xB00A, KFSEG = 0xB008, KFCURTIME = 0xB009,
  OBJECT_NODE_TAG = 0xB002, NODE_ID = 0xB030, NODE_HDR = 0xB010, PIVOT = 0xB013,
  POS_TRACK_TAG = 0xB020, ROT_TRACK_TAG = 0xB021, SCL_TRACK_TAG = 0xB022,
};

void Color(ChunkWriter& w, std::uint16_t id, const std::array<std::uint8_t, 3>& rgb) {
  w.Open(id);
  for (std::uint16_t kind : {COLOR_24, LIN_COLOR_24}) {
    w.Open(kind);
    for (std::uint8_t c : rgb) w.U8(c);
    w.Close();
  }
  w.Close();
}

void Material(ChunkWriter& w, const Mesh3ds& m) {
  w.Open(MAT_ENTRY);
  w.Open(MAT_NAME);
  w.Str(m.material);
  w.Close();
  // Integer division drops the remainder: a channel of 203 gives 50, and one below 4 gives 0.
  const std::array<std::uint8_t, 3> ambient{static_cast<std::uint8_t>(m.diffuse[0] / 4),
                                            static_cast<std::uint8_t>(m.diffuse[1] / 4),
                                            static_cast<std::uint8_t>(m.diffuse[2] / 4)};
  Color(w, MAT_AMBIENT, ambient);
  Color(w, MAT_DIFFUSE, m.diffuse);
  w.Close();
}

void Object(ChunkWriter& w, const Mesh3ds& m) {
  w.Open(NAMED_OBJECT);
  w.Str(m.name);
  w.Open(N_TRI_OBJECT);

  w.Open(POINT_ARRAY);
  // The cast keeps the count intact only because Check has limited it to 65535.
  w.U16(static_cast<std::uint16_t>(m.vertices.size()));
  for (const Vec3& v : m.vertices) {
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
  }
  w.Close();

  w.Open(MESH_MATRIX);   // identity: the vertices are stored in the object's frame
  // Four rows of three: the first three form the identity, and the last, where row never equals
  // col, is a zero translation.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) w.F32(row == col ? 1.0 : 0.0);
  w.Close();

  const auto faceCount = static_cast<std::uint16_t>(m.faces.size());
  w.Open(FACE_ARRAY);
  w.U16(faceCount);
  for (const auto& f : m.faces) {
    for (std::uint16_t i : f) w.U16(i);
    w.U16(0x0007);   // all three edges visible
  }
  // The material group and smoothing chunks are sub-chunks of FACE_ARRAY, so they are written
  // before it is closed.
  w.Open(MSH_MAT_GROUP);
  w.Str(m.material);
  w.U16(faceCount);
  // The group lists every face. The 16-bit counter can reach the largest allowed count, 65535, so
  // the loop ends without wrapping.
  for (std::uint16_t i = 0; i < faceCount; ++i) w.U16(i);
  w.Close();
  w.Open(SMOOTH_GROUP);   // one smoothing group: a smooth surface
  for (std::uint16_t i = 0; i < faceCount; ++i) w.U32(1);
  w.Close();
  w.Close();

  w.Close();
  w.Close();
}

// A track with one key at frame 0; `values` are the key's floats.
void Track(ChunkWriter& w, std::uint16_t id, std::initializer_list<double> values) {
  w.Open(id);
  w.U16(0);   // flags
  w.U32(0);
  w.U32(0);
  w.U32(1);   // keys
  w.U32(0);   // frame
  w.U16(0);   // no spline parameters
  for (double v : values) w.F32(v);
  w.Close();
}

void Keyframes(ChunkWriter& w, const std::vector<Mesh3ds>& meshes) {
  w.Open(KFDATA);
  w.Open(KFHDR);
  w.U16(5);
  w.Str("");
  w.U32(100);
  w.Close();
  w.Open(KFSEG);
  w.U32(0);
  w.U32(100);
  w.Close();
  w.Open(KFCURTIME);
  w.U32(0);
  w.Close();
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    w.Open(OBJECT_NODE_TAG);
    w.Open(NODE_ID);
    w.U16(static_cast<std::uint16_t>(i));
    w.Close();
    w.Open(NODE_HDR);
    // The same name as in NAMED_OBJECT, which ties the node to its mesh.
    w.Str(meshes[i].name);
    w.U16(0x4000);   // flags 1
    w.U16(0);        // flags 2
    w.U16(0xFFFF);   // no parent
    w.Close();
    w.Open(PIVOT);
    for (int k = 0; k < 3; ++k) w.F32(0.0);
    w.Close();
    Track(w, POS_TRACK_TAG, {0.0, 0.0, 0.0});
    // An angle followed by an axis: no rotation, about z.
    Track(w, ROT_TRACK_TAG, {0.0, 0.0, 0.0, 1.0});
    Track(w, SCL_TRACK_TAG, {1.0, 1.0, 1.0});
    w.Close();
  }
  w.Close();
}

bool Check(const Mesh3ds& m, std::string* error) {
  if (m.name.size() > 10 || m.material.size() > 16) {
    *error = "name too long: object '" + m.name + "', material '" + m.material + "'";
    return false;
  }
  // Counts and indices are stored in 16 bits; a count of 65536 would be written as 0.
  if (m.vertices.size() > 65535 || m.faces.size() > 65535) {
    *error = "mesh '" + m.name + "': expected at most 65535 vertices and faces, found " +
             std::to_string(m.vertices.size()) + " and " + std::to_string(m.faces.size());
    return false;
  }
  for (const auto& f : m.faces)
    for (std::uint16_t i : f)
      if (i >= m.vertices.size()) {
        *error = "mesh '" + m.name + "': face names vertex " + std::to_string(i) + " of " +
                 std::to_string(m.vertices.size());
        return false;
      }
  return true;
}

}  // namespace

bool Write3ds(const std::vector<Mesh3ds>& meshes, std::vector<std::uint8_t>* bytes,
              std::string* error) {
  // All meshes are checked before the output is cleared, so a failure leaves *bytes as it was.
  for (const Mesh3ds& m : meshes)
    if (!Check(m, error)) return false;
  bytes->clear();
  ChunkWriter w(bytes);
  w.Open(M3DMAGIC);
  w.Open(M3D_VERSION);
  w.U32(3);
  w.Close();
  w.Open(MDATA);
  w.Open(MESH_VERSION);
  w.U32(3);
  w.Close();
  for (const Mesh3ds& m : meshes) Material(w, m);
  w.Open(MASTER_SCALE);
  w.F32(1.0);
  w.Close();
  for (const Mesh3ds& m : meshes) Object(w, m);
  w.Close();
  Keyframes(w, meshes);
  w.Close();
  return true;
}

}  // namespace liver
