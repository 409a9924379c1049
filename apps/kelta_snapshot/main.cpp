// kelta_snapshot: draws a model (3DS, or any format of the assimp loader) or
// a scene file offscreen in the liver viewer's stereo and writes the picture as a JPEG or PNG file. See --help and
// docs/SNAPSHOT.md.
#include "OptionValues.h"
#include "Snapshot.h"
#include "SnapshotOptions.h"

#if KELTA_SNAPSHOT_ASSIMP
#include "Kelta_CAssimpLoader.h"
#endif

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
#if KELTA_SNAPSHOT_ASSIMP
  Kelta_RegisterAssimpLoader();  // models in the formats assimp reads, beside 3DS
#endif
  snapshot::Options options;
  std::string problem;
  if (!snapshot::ParseArguments(argc, argv, &options, &problem)) {
    std::fputs(snapshot::CommandLineError(problem).c_str(), stderr);
    return snapshot::kFailure;
  }
  showing::UseModelReading(options.reading);
  if (options.help || options.version) {
    std::fputs(options.help ? snapshot::HelpText().c_str() : ::options::VersionLine("kelta_snapshot").c_str(), stdout);
    return 0;
  }
  return snapshot::Run(options);
}
