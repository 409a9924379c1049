// Kelta_Scene: line reading, the line parsers, and building the graph from
// the entries they yield.
#include "Kelta_Scene.h"

#include "Kelta_C3DSLoader3.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kWhiteSpace = " \t\r\n\v\f";

// Ends the program after one of the reader's fixed messages.
[[noreturn]] void Abort(const char* message) {
  std::printf("%s", message);
  std::exit(1);
}

char* HeapCopy(const char* s) {
  const std::size_t n = std::strlen(s) + 1;
  char* copy = new char[n];
  std::memcpy(copy, s, n);
  return copy;
}

// The line's first word and where the rest of the line begins.
std::string Keyword(const char* line, const char** rest) {
  const std::size_t length = std::strcspn(line, kWhiteSpace);
  *rest = line + length;
  return std::string(line, length);
}

// Reads up to `count` numbers from `text` into `values` in turn, as scanf's
// %f reads them, stopping at the first that is missing or malformed.
void ReadNumbers(const char* text, float* const* values, int count) {
  for (int i = 0; i < count; ++i) {
    float v = 0;
    int used = 0;
    if (std::sscanf(text, "%f%n", &v, &used) != 1) return;
    *values[i] = v;
    text += used;
  }
}

}  // namespace

// --- Line parsers ---------------------------------------------------------------

int ParseLineOfNAME(char* line, char* word) {
  const char* rest = nullptr;
  const std::string keyword = Keyword(line, &rest);
  rest += std::strspn(rest, kWhiteSpace);
  const std::size_t length = std::strcspn(rest, kWhiteSpace);
  std::memmove(word, rest, length);
  word[length] = '\0';
  if (keyword == "NAME") return Kelta_Scene::LINE_NAME;
  if (keyword == "FILE") return Kelta_Scene::LINE_FILE;
  return Kelta_Scene::LINE_OTHER;
}

int ParseLineOfXYZ(char* line, Kelta_CPoint* point) {
  const char* rest = nullptr;
  const std::string keyword = Keyword(line, &rest);
  float* const values[] = {&point->x, &point->y, &point->z};
  ReadNumbers(rest, values, 3);
  if (keyword == "POS") return Kelta_Scene::LINE_POS;
  if (keyword == "ROT") return Kelta_Scene::LINE_ROT;
  if (keyword == "ESC") return Kelta_Scene::LINE_ESC;
  return Kelta_Scene::LINE_OTHER;
}

int ParseLineOfRXYZ(char* line, float* angle, Kelta_CPoint* axis) {
  const char* rest = nullptr;
  const std::string keyword = Keyword(line, &rest);
  float* const values[] = {angle, &axis->x, &axis->y, &axis->z};
  ReadNumbers(rest, values, 4);
  return keyword == "ROT" ? Kelta_Scene::LINE_ROT : Kelta_Scene::LINE_OTHER;
}

// --- The reader -------------------------------------------------------------------

Kelta_Scene::Kelta_Scene(char* fileName, Kelta_CGeometricObject* root)
    : FileName(HeapCopy(fileName)), File(std::fopen(FileName, "rt")) {
  if (!File) Abort("Scene file does not exists !\n");
  std::printf("Parsing '%s' scene file...\n", fileName);
  ReadFamily(root);
  std::printf("Done !\n");
}

Kelta_Scene::~Kelta_Scene() {
  if (File) std::fclose(File);
  delete[] FileName;
}

int Kelta_Scene::OpenSceneFile(char* fileName) {
  char* copy = HeapCopy(fileName);
  delete[] FileName;
  FileName = copy;
  if (File) std::fclose(File);
  File = std::fopen(FileName, "r");
  LineNumber = 0;
  return File ? 1 : 0;
}

char* Kelta_Scene::ReadLine(char* line) {
  char buffer[LineBufferSize];
  if (!File || !std::fgets(buffer, sizeof buffer, File)) return nullptr;
  ++LineNumber;
  std::size_t length = std::strlen(buffer);
  if (length && buffer[length - 1] == '\n') {
    buffer[--length] = '\0';
  } else if (length && buffer[length - 1] == '\r') {
    // A CR that filled the buffer may be the first half of a CR LF.
    const int next = std::fgetc(File);
    if (next != '\n' && next != EOF) std::ungetc(next, File);
  }
  if (length && buffer[length - 1] == '\r') buffer[--length] = '\0';
  const char* start = buffer + std::strspn(buffer, " \t");
  std::memmove(line, start, std::strlen(start) + 1);
  return line;
}

int Kelta_Scene::GetNextObject(char* name, char* fileName, Kelta_CPoint* position, Kelta_CPoint* scale,
                               Kelta_CPoint* axis, float* angle) {
  char line[LineBufferSize];
  do {
    if (!ReadLine(line)) return END_OF_FILE;
  } while (line[0] == '\0' || line[0] == '#');
  if (line[0] == '{') return FAMILY_OPENED;
  if (line[0] == '}') return FAMILY_CLOSED;

  // The word is read into a line-sized buffer, so that a long one is
  // measured before it goes into the caller's name. A NAME or FILE line
  // without its word gives that line's message: there is no name to give
  // the object, nor a model to load. A name longer than the graph's names
  // may be is refused rather than cut, so that no two long names silently
  // become one.
  char word[LineBufferSize];
  if (ParseLineOfNAME(line, word) != LINE_NAME || word[0] == '\0') Abort("Object NAME Expected !\n");
  if (std::strlen(word) > static_cast<std::size_t>(MaxNameLength))
    Fail("object NAME longer than 112 characters !\n");
  std::memcpy(name, word, std::strlen(word) + 1);

  // When the file ends here, the buffer still holds the NAME line, which is
  // not a FILE line.
  ReadLine(line);
  if (ParseLineOfNAME(line, fileName) != LINE_FILE || fileName[0] == '\0') Abort("Object FILE Expected !\n");

  if (!ReadLine(line)) return END_OF_FILE;
  if (ParseLineOfXYZ(line, position) != LINE_POS) Abort("Position Expected !\n");
  if (!ReadLine(line)) return END_OF_FILE;
  if (ParseLineOfRXYZ(line, angle, axis) != LINE_ROT) Abort("Rotation Expected !\n");
  if (!ReadLine(line)) return END_OF_FILE;
  if (ParseLineOfXYZ(line, scale) != LINE_ESC) Abort("Scale Expected !\n");
  return OBJECT_READ;
}

int Kelta_Scene::ReadObject(Kelta_CGeometricObject* parent, Kelta_CPoint* position, Kelta_CPoint* scale,
                            Kelta_CPoint* axis, float* angle) {
  char name[MaxNameLength + 1];
  char fileName[LineBufferSize];
  const int code = GetNextObject(name, fileName, position, scale, axis, angle);
  if (code != OBJECT_READ) return code;

  auto* loader = new Kelta_C3DSLoader3;
  if (!loader->Load(fileName)) {
    std::printf("Kelta SCENE - Error reading file '%s'\n", fileName);
    Abort("Program Aborted.\n");
  }
  auto* object = new Kelta_CGeometricObject(name, loader);
  // A family opened without an object before it has no parent object: the
  // scene graph's null-object message ends the program here.
  Kelta_CGeometricObject::TestNullSceneGraph(parent);
  // A parent whose placement cannot be inverted (scaled by 0, as an ESC line
  // without numbers leaves the first object of a level) refuses the child
  // with its own message; the object would float unattached and be placed
  // in its parent's first child's stead, so the file is refused instead.
  if (!parent->AddChild(object)) Abort("Program Aborted.\n");
  return OBJECT_READ;
}

void Kelta_Scene::ReadFamily(Kelta_CGeometricObject* parent) {
  // The values of this level, kept from one entry to the next.
  Kelta_CPoint position;
  Kelta_CPoint scale;
  Kelta_CPoint axis;
  float angle = 0;
  for (;;) {
    const int code = ReadObject(parent, &position, &scale, &axis, &angle);
    if (code == END_OF_FILE) return;
    Kelta_CGeometricObject::TestNullSceneGraph(parent);
    if (code == FAMILY_CLOSED) {
      // "}" ends the family and reading goes on one level up, as braces do
      // in every text format; at the top level there is none to end.
      if (FamilyDepth == 0) Fail("'}' without an open family !\n");
      return;
    }
    Kelta_CGeometricObject* child = parent->GetFirstChild();
    if (code == FAMILY_OPENED) {
      ++FamilyDepth;
      ReadFamily(child);
      --FamilyDepth;
      continue;
    }
    child->TranslateBy(position);
    child->RotateBy(angle, axis);
    child->ScaleBy(scale);
  }
}

void Kelta_Scene::Fail(const char* text) {
  std::printf("Scene file line %d: %s", LineNumber, text);
  std::exit(1);
}
