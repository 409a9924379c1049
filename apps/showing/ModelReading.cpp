// ModelReading: the programs' reading of the assimp loader's formats.
#include "ModelReading.h"

#include "OptionValues.h"

#include "Kelta_ModelLoaders.h"

#if KELTA_SHOWING_ASSIMP
#include "Kelta_CAssimpLoader.h"
#endif

namespace showing {

bool IsModelReadingOption(const std::string& option) {
  return option == "--reader-memory" || option == "--reader-seconds";
}

bool SetModelReadingOption(const std::string& option, const std::string& value, ModelReading* reading,
                           std::string* problem) {
  // Every name but --reader-memory counts as the seconds option here, so a name that
  // IsModelReadingOption refuses would set readerSeconds.
  const bool memory = option == "--reader-memory";
  long* target = memory ? &reading->readerMemoryMB : &reading->readerSeconds;
  // ParseInt writes only on success, so a refused value keeps the earlier setting; the lower bound
  // of 1 leaves 0 free to mean that the option was not given.
  if (!options::ParseInt(value, 1, 1000000, target))
    return options::BadValue(option, value, memory ? "megabytes from 1 to 1000000" : "seconds from 1 to 1000000",
                             problem);
  return true;
}

void UseModelReading(const ModelReading& reading) {
  // The toolkit's one switch: the 3DS loaders and the assimp one follow it.
  Kelta_AllowOutsideTextures(reading.outsideTextures ? 1 : 0);
#if KELTA_SHOWING_ASSIMP
  Kelta_CAssimpLoader::ReaderProcess reader;
  reader.enabled = true;
  // At 0 the limit that ReaderProcess starts with stays; a value from the command line is at most
  // 1000000, so it fits the cast.
  if (reading.readerMemoryMB > 0) reader.memoryMB = static_cast<unsigned>(reading.readerMemoryMB);
  if (reading.readerSeconds > 0) reader.seconds = static_cast<unsigned>(reading.readerSeconds);
  Kelta_CAssimpLoader::SetReaderProcessByDefault(reader);
#else
  (void)reading;
#endif
}

}  // namespace showing
