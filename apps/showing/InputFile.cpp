// Judging a file that no model loader reads.
#include "InputFile.h"

#include <cstring>

namespace showing {

namespace {

bool StartsWith(const unsigned char* head, std::size_t size, const char* text, std::size_t at = 0) {
  const std::size_t n = std::strlen(text);
  return size >= at + n && std::memcmp(head + at, text, n) == 0;
}

// Formats of models (and of scenes of other programs) that users are given
// and Kelta has no loader for, by the bytes they start with.
const char* OtherModelFormat(const unsigned char* head, std::size_t size) {
  static const struct {
    const char* start;
    const char* format;
  } signatures[] = {
      {"IDP2", "MD2"},
      {"IDP3", "MD3"},
      {"IDPO", "MDL"},
      {"IDST", "MDL"},
      {"MD5Version", "MD5"},
      {"Kaydara FBX Binary", "FBX"},
      {"; FBX", "FBX"},
      {"BLENDER", "Blender"},
      {"xof ", "DirectX"},
      {"*3DSMAX_ASCIIEXPORT", "ASE"},
      {"#VRML", "VRML"},
      {"ISO-10303-21", "STEP"},
      {"glTF", "glTF 1.0"},  // version 2 is the assimp loader's
  };
  for (const auto& s : signatures)
    if (StartsWith(head, size, s.start)) return s.format;
  if (StartsWith(head, size, "FORM") &&
      (StartsWith(head, size, "LWO2", 8) || StartsWith(head, size, "LWOB", 8) || StartsWith(head, size, "LWLO", 8)))
    return "LightWave";
  return nullptr;
}

// Text as scene files are: no control characters but tabs and line ends.
bool IsText(const unsigned char* head, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (head[i] < 0x20 && head[i] != '\t' && head[i] != '\n' && head[i] != '\r') return false;
  return true;
}

// The first word of the first line that is not blank, a comment or a
// brace, as the scene reader finds its entries; "" when there is none.
std::string FirstEntryWord(const unsigned char* head, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(head), size);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::size_t start = text.find_first_not_of(" \t\r", at);
    if (start < end && text[start] != '#' && text[start] != '{' && text[start] != '}') {
      const std::size_t wordEnd = text.find_first_of(" \t\r\n", start);
      return text.substr(start, (wordEnd == std::string::npos ? text.size() : wordEnd) - start);
    }
    at = end + 1;
  }
  return std::string();
}

}  // namespace

UnreadKind JudgeUnreadFile(const unsigned char* head, std::size_t size, std::string* format) {
  if (const char* other = OtherModelFormat(head, size)) {
    *format = other;
    return UnreadKind::OtherModel;
  }
  if (!IsText(head, size)) return UnreadKind::Unknown;
  const std::string word = FirstEntryWord(head, size);
  for (const char* keyword : {"", "NAME", "FILE", "POS", "ROT", "ESC"})
    if (word == keyword) return UnreadKind::Scene;
  return UnreadKind::Unknown;
}

std::string UnreadRefusal(UnreadKind kind, const std::string& format) {
  switch (kind) {
    case UnreadKind::OtherModel: return "not a model format Kelta reads (" + format + ")";
    case UnreadKind::Unknown: return "not a model or scene file Kelta reads";
    case UnreadKind::Scene: break;
  }
  return std::string();
}

}  // namespace showing
