// SceneReading: the pieces that the scene steps (Kelta_SceneFile.h) and the
// Kelta_Scene class share: reading lines from bytes, reading one entry or
// brace line, parsing a whole file of families, and loading and attaching
// one entry's object.
#ifndef KELTA_SCENE_READING_H
#define KELTA_SCENE_READING_H

#include "Kelta_CGeometricObject.h"
#include "Kelta_CObjFromFile.h"
#include "Kelta_SceneFile.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace kelta_scene {

// --- Lines ------------------------------------------------------------------------

// The bytes a reader reads lines from, one at a time.
class ByteSource {
public:
  virtual int Get() = 0;          // the next byte, or EOF at the end or on a read error
  virtual void Unget(int c) = 0;  // puts back the byte that Get just gave

protected:
  ~ByteSource() = default;
};

class FileSource final : public ByteSource {
public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  int Get() override { return std::getc(file_); }
  void Unget(int c) override { std::ungetc(c, file_); }

private:
  std::FILE* file_;
};

class TextSource final : public ByteSource {
public:
  TextSource(const char* text, std::size_t size) : at_(text), end_(text + size) {}
  int Get() override { return at_ < end_ ? static_cast<unsigned char>(*at_++) : EOF; }
  void Unget(int) override { --at_; }

private:
  const char* at_;
  const char* end_;
};

// Where a reader stands in its file.
struct LineCount {
  int number = 0;           // the line of the file that the last line read began in
  bool atLineStart = true;  // the next byte begins a line of the file
};

// Reads the next line the way Kelta_Scene::ReadLine does (the fgets contract
// on a 1000-character buffer, LF or CR LF removed, then leading spaces and
// tabs) into `line` of LineBufferSize characters, and counts it. False at
// the end of the bytes or on a read error, `line` and `count` then
// unchanged.
bool ReadLine(ByteSource& in, LineCount* count, char* line);

// The lines an entry reader reads.
class SceneLines {
public:
  virtual bool Read(char* line) = 0;  // ReadLine's contract
  virtual int Number() const = 0;     // LineCount::number after the last Read

protected:
  ~SceneLines() = default;
};

// SceneLines over bytes.
class ByteLines final : public SceneLines {
public:
  explicit ByteLines(ByteSource& in) : in_(in) {}
  bool Read(char* line) override { return ReadLine(in_, &count_, line); }
  int Number() const override { return count_.number; }

private:
  ByteSource& in_;
  LineCount count_;
};

// --- Entries ----------------------------------------------------------------------

// ReadItem's result besides Kelta_Scene's OBJECT_READ, FAMILY_OPENED,
// FAMILY_CLOSED and END_OF_FILE.
constexpr int kItemError = -1;

// What an entry's lines say. The placement values are those of the entry's
// family level: a line's missing numbers keep them.
struct EntryFields {
  std::string name;
  std::string file;
  Kelta_CPoint* position;
  Kelta_CPoint* scale;
  Kelta_CPoint* axis;
  float* angle;
  int line = 0;  // of the entry's NAME line, or of the brace line
};

// Reads up to and including the next entry or brace line, as
// Kelta_Scene::GetNextObject does; kItemError with the line's error instead
// of ending the program.
int ReadItem(SceneLines& in, EntryFields* fields, Kelta_SceneError* error);

// Reads every entry and family up to the end of the lines into `entries`:
// Kelta_ParseSceneText's contract.
bool ParseEntries(SceneLines& in, std::vector<Kelta_SceneEntry>* entries, Kelta_SceneError* error);

// Fills `error` (when not null) and returns false.
bool Fail(Kelta_SceneError* error, Kelta_SceneError::Code code, int line, std::string message);

// The folder of a scene file's name as given ("" for none).
std::string DirectoryOf(const char* sceneFileName);

// --- Objects ----------------------------------------------------------------------

// What a reader that ends the program does with an error, called before
// anything made for the failing entry is destroyed: prints the error and
// ends the program. Null for the steps, which take back what they made.
using EndProgramFn = void (*)(const Kelta_SceneError& error);

// Loads the model `file` of the entry on `line` (see Kelta_BuildScene for
// where it is looked for and which loader reads it; `models`, when not null,
// gives it instead), makes an object of
// `name` drawn by it and attaches it as parent's first child. The object, or
// null with the error (MODEL_NOT_LOADED, OBJECT_REFUSED) when the model
// cannot be loaded or the parent refuses the object; nothing is left over
// then. `parent` and `error` must not be null.
Kelta_CGeometricObject* AttachEntry(Kelta_CGeometricObject* parent, const std::string& name,
                                    const std::string& file, const std::string& directory, int line,
                                    Kelta_SceneError* error, EndProgramFn endProgram,
                                    const Kelta_SceneModels* models = nullptr);

// Kelta_BuildScene, or with `endProgram` the same build that ends the
// program at the first failure, leaving what it made as it stands.
int BuildScene(const Kelta_SceneDescription& scene, Kelta_CGeometricObject* parent, Kelta_SceneError* error,
               EndProgramFn endProgram, const Kelta_SceneModels* models = nullptr);

}  // namespace kelta_scene

#endif
