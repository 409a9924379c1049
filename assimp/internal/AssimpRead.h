// AssimpRead: everything the assimp loader gets from a model file without
// OpenGL, and the two ways of getting it: in the calling process
// (ReadAssimpFile), or in a reader process of its own (ReadInReaderProcess,
// running the program kelta_model_reader, whose main is RunModelReader),
// so that a file that crashes, hangs or exhausts the memory of a
// third-party reader ends that process, not the application.
#ifndef KELTA_ASSIMP_READ_H
#define KELTA_ASSIMP_READ_H

#include "Kelta_CAssimpLoader.h"
#include "internal/AssimpModel.h"
#include "internal/ImageDecoding.h"

#include <string>
#include <vector>

namespace kelta {

struct AssimpRead {
  BuiltModel built;
  std::vector<DecodedImage> pictures;    // each picture of the model once
  // Per material of built.model: the position of its picture in pictures,
  // or -1 (none named, none drawn, or it cannot be had: then the reason in
  // pictureWhy).
  std::vector<int> picture;
  std::vector<std::string> pictureWhy;
  unsigned long long points = 0, lines = 0;  // primitives left out, for the loader's line
};

// Reads and converts the file and decodes its pictures (outside the model's
// folder only when outsideTextures); prints nothing. False with the reason
// in *why; the points and lines left out are counted either way.
bool ReadAssimpFile(const char* fileName, bool outsideTextures, AssimpRead* out, std::string* why);

// The same through a reader process started with posix_spawn under the
// limits of `reader`: the process sets its own limits on address space and
// processor time, the caller gives it `reader.seconds` of wall time, and
// the arrays come back through a pipe, checked before they are used. A
// process that crashes, is killed or runs out of a limit gives a reason
// "the reader failed (signal 11)", "... (over its memory limit of N MB)",
// "... (no answer in N s)", and *failed true (false for the file's own
// refusals, which the reader answers).
bool ReadInReaderProcess(const Kelta_CAssimpLoader::ReaderProcess& reader, const char* fileName, bool outsideTextures,
                         AssimpRead* out, std::string* why, bool* failed);

// The reader process's main: "kelta_model_reader MEMORY_MB SECONDS
// inside|outside FILE", its answer on standard output.
int RunModelReader(int argc, char** argv);

}  // namespace kelta

#endif
