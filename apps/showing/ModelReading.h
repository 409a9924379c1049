// ModelReading: how the programs read the files of the assimp loader's
// formats, which come from anywhere: in the loader's reader process (a
// crash, a hang or a memory bomb in assimp ends that process, and the
// program says so in one line before any window), with the reader's limits
// and the texture confinement the command line gives. Shared by
// kelta_view and kelta_snapshot so that both read alike.
#ifndef KELTA_MODEL_READING_H
#define KELTA_MODEL_READING_H

#include <string>

namespace showing {

struct ModelReading {
  bool outsideTextures = false;  // --allow-outside-textures
  long readerMemoryMB = 0;       // --reader-memory MB; 0: the loader's default
  long readerSeconds = 0;        // --reader-seconds S; 0: the loader's default
};

// Whether `option` is one of the value options above.
bool IsModelReadingOption(const std::string& option);

// Takes the value of such an option; false with the refusal in *problem
// (options::BadValue) when it is not a number from 1 to 1000000.
bool SetModelReadingOption(const std::string& option, const std::string& value, ModelReading* reading,
                           std::string* problem);

// Makes the assimp loaders made from now on (those of scene files too) read
// as `reading` says, in the reader process. Nothing without the assimp
// component.
void UseModelReading(const ModelReading& reading);

}  // namespace showing

#endif
