// Parsing scene files: the line parsers, line reading, entries, families.
// Nothing here loads a model, touches the graph or ends the program.
#include "Kelta_Scene.h"
#include "Kelta_SceneFile.h"
#include "internal/SceneReading.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr const char* kWhiteSpace = " \t\r\n\v\f";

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

namespace kelta_scene {

// --- Lines ------------------------------------------------------------------------

bool ReadLine(ByteSource& in, LineCount* count, char* line) {
  // A piece as fgets reads it: up to 999 bytes, through the first LF.
  constexpr int kPiece = Kelta_Scene::LineBufferSize - 1;
  char buffer[Kelta_Scene::LineBufferSize];
  int n = 0;
  int c = EOF;
  while (n < kPiece && (c = in.Get()) != EOF) {
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0) return false;
  buffer[n] = '\0';

  bool lineEnds = buffer[n - 1] == '\n';
  if (!lineEnds && n == kPiece && buffer[n - 1] == '\r') {
    // A CR that filled the piece may be the first half of a CR LF.
    const int next = in.Get();
    if (next == '\n')
      lineEnds = true;
    else if (next != EOF)
      in.Unget(next);
  }
  if (count->atLineStart) ++count->number;
  count->atLineStart = lineEnds;

  // The line is the piece's text (up to a zero byte, as with fgets), without
  // its LF, then without a CR before it.
  std::size_t length = std::strlen(buffer);
  if (length && buffer[length - 1] == '\n') buffer[--length] = '\0';
  if (length && buffer[length - 1] == '\r') buffer[--length] = '\0';
  const char* start = buffer + std::strspn(buffer, " \t");
  std::memmove(line, start, std::strlen(start) + 1);
  return true;
}

// --- Entries ----------------------------------------------------------------------

bool Fail(Kelta_SceneError* error, Kelta_SceneError::Code code, int line, std::string message) {
  if (error) {
    error->code = code;
    error->line = line;
    error->message = std::move(message);
  }
  return false;
}

namespace {

int ItemError(SceneLines& in, Kelta_SceneError* error, Kelta_SceneError::Code code, const char* message) {
  Fail(error, code, in.Number(), message);
  return kItemError;
}

}  // namespace

int ReadItem(SceneLines& in, EntryFields* f, Kelta_SceneError* error) {
  char line[Kelta_Scene::LineBufferSize];
  do {
    if (!in.Read(line)) return Kelta_Scene::END_OF_FILE;
  } while (line[0] == '\0' || line[0] == '#');
  f->line = in.Number();
  if (line[0] == '{') return Kelta_Scene::FAMILY_OPENED;
  if (line[0] == '}') return Kelta_Scene::FAMILY_CLOSED;

  // The word is read into a line-sized buffer, so that a long one is
  // measured before it becomes a name. A NAME or FILE line without its word
  // gives that line's message: there is no name to give the object, nor a
  // model to load. A name longer than the graph's names may be is refused
  // rather than cut, so that no two long names silently become one.
  char word[Kelta_Scene::LineBufferSize];
  if (ParseLineOfNAME(line, word) != Kelta_Scene::LINE_NAME || word[0] == '\0')
    return ItemError(in, error, Kelta_SceneError::NAME_EXPECTED, "Object NAME Expected !\n");
  if (std::strlen(word) > static_cast<std::size_t>(Kelta_Scene::MaxNameLength))
    return ItemError(in, error, Kelta_SceneError::NAME_TOO_LONG, "object NAME longer than 112 characters !\n");
  f->name = word;

  // When the file ends here, the buffer still holds the NAME line, which is
  // not a FILE line.
  in.Read(line);
  if (ParseLineOfNAME(line, word) != Kelta_Scene::LINE_FILE || word[0] == '\0')
    return ItemError(in, error, Kelta_SceneError::FILE_EXPECTED, "Object FILE Expected !\n");
  f->file = word;

  // An entry cut short by the end of the file is no entry.
  if (!in.Read(line)) return Kelta_Scene::END_OF_FILE;
  if (ParseLineOfXYZ(line, f->position) != Kelta_Scene::LINE_POS)
    return ItemError(in, error, Kelta_SceneError::POSITION_EXPECTED, "Position Expected !\n");
  if (!in.Read(line)) return Kelta_Scene::END_OF_FILE;
  if (ParseLineOfRXYZ(line, f->angle, f->axis) != Kelta_Scene::LINE_ROT)
    return ItemError(in, error, Kelta_SceneError::ROTATION_EXPECTED, "Rotation Expected !\n");
  if (!in.Read(line)) return Kelta_Scene::END_OF_FILE;
  if (ParseLineOfXYZ(line, f->scale) != Kelta_Scene::LINE_ESC)
    return ItemError(in, error, Kelta_SceneError::SCALE_EXPECTED, "Scale Expected !\n");
  return Kelta_Scene::OBJECT_READ;
}

bool ParseEntries(SceneLines& in, std::vector<Kelta_SceneEntry>* entries, Kelta_SceneError* error) {
  // One family level: where its entries go, and the placement values that
  // carry over from one of its entries to the next. A level opened by a "{"
  // without an entry before it has nowhere to put entries.
  struct Level {
    explicit Level(std::vector<Kelta_SceneEntry>* e, int line = 0) : entries(e), openedOn(line) {}
    std::vector<Kelta_SceneEntry>* entries;
    int openedOn;  // the line of its "{"
    Kelta_CPoint position, scale, axis;
    float angle = 0;
  };
  // Families are kept on a stack of levels rather than in recursion, so that
  // deep nesting costs no program stack.
  std::vector<Level> levels{Level(entries)};
  for (;;) {
    Level& level = levels.back();
    EntryFields fields{{}, {}, &level.position, &level.scale, &level.axis, &level.angle, 0};
    const int code = ReadItem(in, &fields, error);
    if (code == kItemError) return false;
    if (code == Kelta_Scene::END_OF_FILE) return true;
    if (!level.entries)
      return Fail(error, Kelta_SceneError::FAMILY_WITHOUT_OBJECT, level.openedOn,
                  "'{' without an object before it !\n");
    switch (code) {
      case Kelta_Scene::FAMILY_CLOSED:
        // "}" ends the family and reading goes on one level up, as braces do
        // in every text format; at the top level there is none to end.
        if (levels.size() == 1)
          return Fail(error, Kelta_SceneError::UNMATCHED_CLOSE, fields.line, "'}' without an open family !\n");
        levels.pop_back();
        break;
      case Kelta_Scene::FAMILY_OPENED: {
        if (levels.size() > static_cast<std::size_t>(Kelta_SceneDescription::MaxDepth))
          return Fail(error, Kelta_SceneError::FAMILY_TOO_DEEP, fields.line,
                      "families nested deeper than " + std::to_string(Kelta_SceneDescription::MaxDepth) + " !\n");
        // The family belongs to the entry read last at this level.
        std::vector<Kelta_SceneEntry>* family = level.entries->empty() ? nullptr : &level.entries->back().children;
        levels.emplace_back(family, fields.line);  // `level` is not used after this
        break;
      }
      default: {
        Kelta_SceneEntry entry;
        entry.name = std::move(fields.name);
        entry.file = std::move(fields.file);
        entry.position = level.position;
        entry.angle = level.angle;
        entry.axis = level.axis;
        entry.scale = level.scale;
        entry.line = fields.line;
        level.entries->push_back(std::move(entry));
      }
    }
  }
}

std::string DirectoryOf(const char* sceneFileName) {
  return std::filesystem::path(sceneFileName).parent_path().string();
}

}  // namespace kelta_scene

// --- The parse step ----------------------------------------------------------------------

int Kelta_ParseSceneText(const char* text, std::size_t size, Kelta_SceneDescription* scene,
                         Kelta_SceneError* error) {
  *scene = Kelta_SceneDescription();
  if (error) *error = Kelta_SceneError();
  kelta_scene::TextSource bytes(text, text ? size : 0);
  kelta_scene::ByteLines lines(bytes);
  return kelta_scene::ParseEntries(lines, &scene->entries, error) ? 1 : 0;
}

int Kelta_ParseSceneFile(const char* fileName, Kelta_SceneDescription* scene, Kelta_SceneError* error) {
  *scene = Kelta_SceneDescription();
  if (error) *error = Kelta_SceneError();
  const char* missing = "Scene file does not exists !\n";
  if (!fileName) return kelta_scene::Fail(error, Kelta_SceneError::SCENE_FILE_MISSING, 0, missing);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName, "r"), std::fclose);
  if (!file) return kelta_scene::Fail(error, Kelta_SceneError::SCENE_FILE_MISSING, 0, missing);
  scene->directory = kelta_scene::DirectoryOf(fileName);
  kelta_scene::FileSource bytes(file.get());
  kelta_scene::ByteLines lines(bytes);
  if (!kelta_scene::ParseEntries(lines, &scene->entries, error)) return 0;
  // A read error ends the lines like the end of the file; it is no scene.
  if (std::ferror(file.get())) return kelta_scene::Fail(error, Kelta_SceneError::SCENE_FILE_MISSING, 0, missing);
  return 1;
}
