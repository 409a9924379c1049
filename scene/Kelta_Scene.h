// Kelta_Scene: reads a scene description file into the scene graph.
//
// A scene file lists objects, five lines each:
//
//   NAME name          the object's name in the graph (one word)
//   FILE model.3ds     its model: 3DS, read with a Kelta_C3DSLoader3, or a
//                      format that a registered loader reads
//   POS x y z          translation along the parent's axes
//   ROT angle x y z    rotation by angle degrees about the axis
//   ESC x y z          scale factors along the object's own axes
//
// Lines may be indented with spaces and tabs; empty lines and lines starting
// with '#' between entries are skipped. A "{" line makes the object read
// just before it the parent of the entries that follow, up to the matching
// "}" line. A number that is missing or malformed keeps the value the
// previous object of the same family had (0 for the first).
//
// Every error in a scene file prints a message to standard output and ends
// the program with exit status 1. Kelta_SceneFile.h has the same reading in
// two steps that report errors instead (parse, then build); this class is
// built on them.
#ifndef KELTA_SCENE_H
#define KELTA_SCENE_H

#include "Kelta_CGeometricObject.h"
#include "Kelta_Matrix.h"

#include <cstdio>

class Kelta_Scene {
public:
  // What GetNextObject and ReadObject read.
  enum { OBJECT_READ = 0, FAMILY_OPENED = 1, FAMILY_CLOSED = 2, END_OF_FILE = 3 };
  // What the line parsers found as a line's first word.
  enum { LINE_OTHER = 4, LINE_FILE = 5, LINE_NAME = 6, LINE_POS = 7, LINE_ROT = 8, LINE_ESC = 9 };

  // Characters of a line buffer: a line of at most 998 characters, its
  // terminator and the closing zero (longer lines are read in pieces).
  static constexpr int LineBufferSize = 1000;
  // Longest object name; a longer NAME line is an error.
  static constexpr int MaxNameLength = 112;

  // Opens the file, prints "Parsing '%s' scene file...\n", reads every entry
  // into objects below `root`, and prints "Done !\n". A file that cannot be
  // opened prints "Scene file does not exists !\n" and ends the program with
  // status 1. Needs a current OpenGL context with the modelview matrix mode
  // (models make textures; placing objects uses the matrix stack).
  Kelta_Scene(char* fileName, Kelta_CGeometricObject* root);
  // Closes the file and frees the file name.
  ~Kelta_Scene();
  Kelta_Scene(const Kelta_Scene&) = delete;
  Kelta_Scene& operator=(const Kelta_Scene&) = delete;

  // Replaces FileName with a copy of fileName and File with that file opened
  // for reading (closing the one open before). 1 when it opened, else 0.
  int OpenSceneFile(char* fileName);

  // Reads the next line of File (at most 999 characters) into `line`, which
  // holds LineBufferSize characters: its LF or CR LF removed, then its
  // leading spaces and tabs. Null at the end of the file or on a read error,
  // `line` then unchanged; otherwise `line`.
  char* ReadLine(char* line);

  // Reads up to and including the next entry, "{" line or "}" line, and
  // returns what it read. For an entry, `name` (MaxNameLength + 1
  // characters) and `fileName` (LineBufferSize characters) receive its words
  // and the numbers found go to position, angle and axis, and scale. An
  // entry cut short by the end of the file after its FILE, POS or ROT line
  // gives END_OF_FILE. A malformed entry ends the program with the message
  // of the line that is wrong.
  int GetNextObject(char* name, char* fileName, Kelta_CPoint* position, Kelta_CPoint* scale,
                    Kelta_CPoint* axis, float* angle);

  // GetNextObject; for an entry, also loads its model (as Kelta_BuildScene
  // finds and loads it) and attaches a new object of that name, drawn by the
  // loader, as the first child of `parent`. A model that cannot be loaded
  // prints "Kelta SCENE - Error reading file '%s'\n" and
  // "Program Aborted.\n" and ends the program with status 1; so does an
  // object that `parent` refuses (after AddChild's message).
  int ReadObject(Kelta_CGeometricObject* parent, Kelta_CPoint* position, Kelta_CPoint* scale,
                 Kelta_CPoint* axis, float* angle);

  // Reads the rest of File as the entries of one family level below
  // `parent` (Kelta_ParseSceneText's reading), then builds them
  // (Kelta_BuildScene): each object placed (translate, rotate, scale), the
  // family that a "{" opens below the object read before it, up to its "}".
  // Returns at the end of the file. On an error the entries before it are
  // built first, then the program ends with the error's message.
  void ReadFamily(Kelta_CGeometricObject* parent);

  char* FileName;
  FILE* File;

private:
  class Lines;  // File as the entry reader's lines

  int LineNumber = 0;       // the line of File that the last line read began in
  bool AtLineStart = true;  // File's next byte begins a line
};

// The line parsers. Each takes the line's first word (up to the first white
// space) as its keyword, compared exactly, and writes what it finds after it
// whatever the keyword is; the caller judges the result.

// Keyword and one further word, copied to `word` (which holds as many
// characters as `line`); an empty word when the line has none. Returns
// LINE_NAME for "NAME", LINE_FILE for "FILE", else LINE_OTHER.
int ParseLineOfNAME(char* line, char* word);

// Keyword and up to three numbers, read as scanf's %f reads them, written to
// point's x, y and z in turn; reading stops at the first missing or
// malformed number, leaving that coordinate and the later ones unchanged.
// Returns LINE_POS, LINE_ROT or LINE_ESC for "POS", "ROT", "ESC", else
// LINE_OTHER.
int ParseLineOfXYZ(char* line, Kelta_CPoint* point);

// Keyword and up to four numbers as above: angle, then axis x, y and z.
// Returns LINE_ROT for "ROT", else LINE_OTHER.
int ParseLineOfRXYZ(char* line, float* angle, Kelta_CPoint* axis);

#endif
