// Judging a model file's format from its first bytes, and the checks of
// announced counts against the file size.
#include "internal/AssimpFormat.h"

#include "internal/AssimpCollada.h"
#include "internal/AssimpGltf.h"
#include "internal/FilePath.h"
#include "internal/Format3DS.h"
#include "internal/PlyHeader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace kelta {

namespace {

using Text = std::string;

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::uint32_t U32At(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string LowerExtension(const std::string& fileName) {
  std::string ext = kelta::ExtensionOf(fileName);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The head as text from its first non-blank character, a UTF-8 byte-order
// mark skipped.
Text TextStart(const unsigned char* head, std::size_t size) {
  std::size_t i = 0;
  if (size >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) i = 3;
  while (i < size && IsSpace(head[i])) ++i;
  return Text(reinterpret_cast<const char*>(head) + i, size - i);
}

bool StartsWithWord(const Text& text, const char* word, bool ignoreCase) {
  const std::size_t n = std::strlen(word);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char a = ignoreCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))) : text[i];
    if (a != word[i]) return false;
  }
  return text.size() == n || IsSpace(static_cast<unsigned char>(text[n]));
}

// OFF files open with a keyword naming their optional parts: OFF, COFF,
// NOFF, CNOFF, STOFF, 4OFF and their combinations.
bool IsOffKeyword(const Text& text) {
  std::size_t n = 0;
  while (n < text.size() && !IsSpace(static_cast<unsigned char>(text[n]))) ++n;
  const Text word = text.substr(0, n);
  if (word.size() < 3 || word.size() > 8 || word.compare(word.size() - 3, 3, "OFF") != 0) return false;
  for (std::size_t i = 0; i + 3 < word.size(); ++i)
    if (!std::strchr("STCN4n", word[i])) return false;
  return true;
}

bool HoldsNul(const unsigned char* head, std::size_t size) { return std::memchr(head, 0, size) != nullptr; }

bool BinaryStlSize(std::uint64_t fileSize, const unsigned char* head, std::size_t headSize) {
  if (fileSize < 84 || headSize < 84) return false;
  return 84 + 50 * static_cast<std::uint64_t>(U32At(head + 80)) == fileSize;
}

// --- Counts against the size ------------------------------------------------------------

// The header's words after the keyword line, up to `words` of them.
std::vector<Text> Words(const Text& text, std::size_t words) {
  std::istringstream in(text);
  std::vector<Text> out;
  Text w;
  while (out.size() < words && in >> w) {
    if (w[0] == '#') {  // a comment runs to the end of its line
      std::getline(in, w);
      continue;
    }
    out.push_back(w);
  }
  return out;
}

// The number an OFF count word starts with, as assimp reads it: its leading
// digits, whatever follows them ("2<?xml" counts 2); saturated far above
// any real count. False when it starts with no digit.
bool OffCount(const Text& word, std::uint64_t* value) {
  std::uint64_t v = 0;
  std::size_t i = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i)
    v = std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(word[i] - '0'), 1ULL << 60);
  *value = v;
  return i > 0;
}

// OFF: "OFF nv nf ne"; a vertex takes at least 6 bytes ("0 0 0\n"), a face
// at least 2 ("0\n").
std::string OffRefusal(const Text& text, std::uint64_t fileSize) {
  const std::vector<Text> w = Words(text, 3);
  std::uint64_t vertices = 0, faces = 0;
  if (w.size() < 3 || !OffCount(w[1], &vertices) || !OffCount(w[2], &faces)) return std::string();
  if (6 * vertices + 2 * faces > fileSize) {
    std::ostringstream m;
    m << "its header announces " << vertices << " vertices and " << faces << " faces, more than its "
      << fileSize << " bytes can hold";
    return m.str();
  }
  return std::string();
}

// The head the checks see holds every header ReadPlyHeader takes.
static_assert(kFormatHeadBytes >= kPlyHeaderBytes, "the PLY header must fit in the head");

// PLY: assimp's PLY reader crashes or never returns on many a malformed
// header, so the header must follow the grammar ReadPlyHeader checks; then
// each element's count times the least bytes one record takes must fit in
// the file.
std::string PlyRefusal(const unsigned char* head, std::size_t headSize, std::uint64_t fileSize) {
  PlyHeader header;
  const std::string refusal = ReadPlyHeader(head, headSize, &header);
  if (!refusal.empty()) return refusal;
  // Records of no bytes: nothing bounds their count by the file's size, and
  // readers walk them one by one.
  for (const PlyElement& e : header.elements)
    if (e.count > 0 && e.properties.empty())
      return "its element " + e.name + " announces " + std::to_string(e.count) + " records of no properties";
  const std::uint64_t least = PlyLeastDataBytes(header);
  if (least > fileSize) {
    std::ostringstream m;
    m << "its header announces records of at least " << least << " bytes, more than its " << fileSize
      << " bytes";
    return m.str();
  }
  return std::string();
}

// GLB: the length in its header and its chunks' lengths must lie within the
// file; assimp allocates what the JSON chunk's length announces.
std::string GlbRefusal(const unsigned char* head, std::size_t headSize, std::uint64_t fileSize) {
  if (headSize < 20) return "it ends inside its header";
  const std::uint64_t length = U32At(head + 8), json = U32At(head + 12);
  if (length > fileSize)
    return "its header announces " + std::to_string(length) + " bytes, more than its " + std::to_string(fileSize);
  if (20 + json > length)
    return "its JSON chunk of " + std::to_string(json) + " bytes runs past the file's " + std::to_string(length);
  return std::string();
}

// --- PLY records ------------------------------------------------------------------------

// Reads PLY values one after the other, as text or binary. Text records
// are lines, as assimp reads them: each record's values are read from one
// line (StartRecord moves to the next), and a record must be the whole of
// its line (EndRecord).
class PlyValues {
public:
  PlyValues(const unsigned char* p, const unsigned char* end, bool ascii, bool bigEndian)
      : p_(p), end_(end), lineEnd_(end), next_(p), ascii_(ascii), bigEndian_(bigEndian) {}
  // Text: moves to the start of the next line; false when that line holds a
  // control character (binary: nothing to do).
  bool StartRecord() {
    if (!ascii_) return true;
    p_ = next_;
    const void* newline = std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_));
    lineEnd_ = newline ? static_cast<const unsigned char*>(newline) : end_;
    next_ = newline ? lineEnd_ + 1 : end_;
    ++line_;
    for (const unsigned char* q = p_; q < lineEnd_; ++q)
      if (*q < 0x20 && *q != '\t' && *q != '\r') return false;
    return true;
  }
  // Text: whether the record's line holds nothing more.
  bool EndRecord() {
    if (!ascii_) return true;
    while (p_ < lineEnd_ && IsSpace(*p_)) ++p_;
    return p_ == lineEnd_;
  }
  // Whether nothing but blanks follows the current record's line.
  bool AtLastLine() const { return std::all_of(lineEnd_, end_, IsSpace); }
  // The current record's line, counted from the first line of the data.
  std::uint64_t Line() const { return line_; }
  // The next value as a number (integers exactly, floats truncated); false
  // when the data (text: the record's line) ends first.
  bool Next(std::uint64_t bytes, bool isFloat, long double* value) {
    if (ascii_) {
      while (p_ < lineEnd_ && IsSpace(*p_)) ++p_;
      const unsigned char* start = p_;
      while (p_ < lineEnd_ && !IsSpace(*p_)) ++p_;
      if (start == p_) return false;
      *value = std::strtold(std::string(start, p_).c_str(), nullptr);
      return true;
    }
    if (static_cast<std::uint64_t>(end_ - p_) < bytes) return false;
    unsigned char b[8] = {0};
    for (std::uint64_t i = 0; i < bytes; ++i) b[i] = p_[bigEndian_ ? bytes - 1 - i : i];
    p_ += bytes;
    std::uint64_t u = 0;
    std::memcpy(&u, b, 8);
    if (isFloat) {
      if (bytes == 4) {
        float f;
        std::memcpy(&f, b, 4);
        *value = f;
      } else {
        double f;
        std::memcpy(&f, b, 8);
        *value = f;
      }
    } else {
      *value = static_cast<long double>(u);  // indices are read as unsigned; signed negatives come out huge
    }
    return true;
  }

private:
  const unsigned char* p_;
  const unsigned char* end_;
  const unsigned char* lineEnd_;  // text: the current line's '\n', or end_
  const unsigned char* next_;     // text: where the next line starts
  std::uint64_t line_ = 0;
  bool ascii_, bigEndian_;
};

// A list of vertex numbers, whichever element holds it.
bool IsVertexNumbers(const PlyProperty& p) {
  return p.IsList() && (p.name == "vertex_indices" || p.name == "vertex_index");
}

std::string PlyDataRefusal(const unsigned char* bytes, std::size_t size) {
  PlyHeader header;
  if (!ReadPlyHeader(bytes, size, &header).empty()) return std::string();
  std::uint64_t vertices = 0;
  for (const PlyElement& e : header.elements)
    if (e.name == "vertex") vertices = e.count;
  PlyValues values(bytes + header.dataStart, bytes + size, header.ascii, header.bigEndian);
  long double v = 0;
  for (std::size_t k = 0; k < header.elements.size(); ++k) {
    const PlyElement& e = header.elements[k];
    for (std::uint64_t r = 0; r < e.count; ++r) {
      const auto where = [&] { return "record " + std::to_string(r) + " of element " + std::to_string(k); };
      const auto line = [&] { return "line " + std::to_string(header.lines + values.Line()); };
      // A value missing from a text record's line: the file ends there, or
      // the record is not one line.
      const auto missing = [&] {
        return values.AtLastLine() ? "the data ends inside " + where()
                                   : where() + " (" + line() + ") is not one line of its values";
      };
      if (!values.StartRecord()) return line() + " of the file is not text";
      for (const PlyProperty& p : e.properties) {
        const std::uint64_t itemBytes = PlyTypeBytes(p.type);
        const bool itemFloat = IsPlyFloat(p.type);
        if (!p.IsList()) {
          if (!values.Next(itemBytes, itemFloat, &v)) return missing();
          continue;
        }
        if (!values.Next(PlyTypeBytes(p.countType), false, &v)) return missing();
        if (!(v >= 0 && v <= 1e6L)) return where() + " announces a list of more than a million entries, or fewer than none";
        const auto n = static_cast<std::uint64_t>(v);
        const bool vertexNumbers = IsVertexNumbers(p);
        if (vertexNumbers && n == 0) return "face " + std::to_string(r) + " has no vertices";
        for (std::uint64_t i = 0; i < n; ++i) {
          if (!values.Next(itemBytes, itemFloat, &v)) return missing();
          if (vertexNumbers && !(v >= 0 && v < static_cast<long double>(vertices))) {
            // As read: a float vertex number may lie beyond every integer type.
            std::ostringstream m;
            m << "face " << r << " names vertex " << v << " of " << vertices;
            return m.str();
          }
        }
      }
      if (!values.EndRecord()) return where() + " (" + line() + ") is not one line of its values";
    }
  }
  return std::string();
}

}  // namespace

bool HasDataCheck(ModelFormat format) {
  return format == ModelFormat::Ply || format == ModelFormat::Gltf || format == ModelFormat::Glb ||
         format == ModelFormat::Collada;
}

std::string DataRefusal(ModelFormat format, const unsigned char* bytes, std::size_t size) {
  switch (format) {
    case ModelFormat::Ply: return PlyDataRefusal(bytes, size);
    case ModelFormat::Gltf: return GltfJsonRefusal(reinterpret_cast<const char*>(bytes), size);
    case ModelFormat::Collada: return ColladaRefusal(reinterpret_cast<const char*>(bytes), size);
    case ModelFormat::Glb:
      if (size < 20) return std::string();
      return GltfJsonRefusal(reinterpret_cast<const char*>(bytes) + 20,
                             std::min<std::uint64_t>(U32At(bytes + 12), size - 20));
    default: return std::string();
  }
}

ModelFormat JudgeFormat(const unsigned char* head, std::size_t headSize, std::uint64_t fileSize,
                        const std::string& fileName) {
  if (Is3dsHead(head, headSize)) return ModelFormat::ThreeDS;
  if (headSize >= 12 && std::memcmp(head, "glTF", 4) == 0)
    return U32At(head + 4) == 2 ? ModelFormat::Glb : ModelFormat::Unknown;
  // A binary STL may open with "solid" too; its size decides first.
  if (BinaryStlSize(fileSize, head, headSize)) return ModelFormat::Stl;
  const Text text = TextStart(head, headSize);
  const std::string ext = LowerExtension(fileName);
  if (StartsWithWord(text, "solid", true)) return ModelFormat::Stl;
  if (text.compare(0, 4, "ply\n") == 0 || text.compare(0, 5, "ply\r\n") == 0) return ModelFormat::Ply;
  if (IsOffKeyword(text)) return ModelFormat::Off;
  if (!text.empty() && text[0] == '{' && (ext == "gltf" || text.find("\"asset\"") != std::string::npos))
    return ModelFormat::Gltf;
  if (!text.empty() && text[0] == '<' && text.find("<COLLADA") != std::string::npos) return ModelFormat::Collada;
  if (ext == "obj" && !HoldsNul(head, headSize)) return ModelFormat::Obj;
  return ModelFormat::Unknown;
}

bool IsReadByAssimp(ModelFormat format) {
  return format != ModelFormat::Unknown && format != ModelFormat::ThreeDS;
}

const char* FormatName(ModelFormat format) {
  switch (format) {
    case ModelFormat::ThreeDS: return "3DS";
    case ModelFormat::Obj: return "OBJ";
    case ModelFormat::Stl: return "STL";
    case ModelFormat::Ply: return "PLY";
    case ModelFormat::Off: return "OFF";
    case ModelFormat::Gltf: return "glTF 2.0";
    case ModelFormat::Glb: return "glTF 2.0 binary";
    case ModelFormat::Collada: return "Collada";
    case ModelFormat::Unknown: break;
  }
  return "unknown";
}

const char* FormatExtension(ModelFormat format) {
  switch (format) {
    case ModelFormat::ThreeDS: return "3ds";
    case ModelFormat::Obj: return "obj";
    case ModelFormat::Stl: return "stl";
    case ModelFormat::Ply: return "ply";
    case ModelFormat::Off: return "off";
    case ModelFormat::Gltf: return "gltf";
    case ModelFormat::Glb: return "glb";
    case ModelFormat::Collada: return "dae";
    case ModelFormat::Unknown: break;
  }
  return "";
}

const char* ReadFormats() { return "OBJ, STL, PLY, OFF, glTF 2.0 and Collada"; }

std::string RefusalBeforeReading(ModelFormat format, const unsigned char* head, std::size_t headSize,
                                 std::uint64_t fileSize) {
  switch (format) {
    case ModelFormat::Off: return OffRefusal(TextStart(head, headSize), fileSize);
    case ModelFormat::Ply: return PlyRefusal(head, headSize, fileSize);
    case ModelFormat::Glb: return GlbRefusal(head, headSize, fileSize);
    default: return std::string();
  }
}

}  // namespace kelta
