// Snapshot: one run of kelta_snapshot, from the parsed command line to the
// picture file.
#ifndef KELTA_SNAPSHOT_H
#define KELTA_SNAPSHOT_H

#include "SnapshotOptions.h"

namespace snapshot {

// Exit status of a run that failed: bad arguments, an input that cannot be
// read or loaded, or a picture that cannot be made or written.
constexpr int kFailure = 2;

// Makes an offscreen context of the frame's size, builds the graph from the
// input, draws the viewer's stereo frame, and writes the picture the view
// asks for to options.output (through a temporary file in the same folder,
// renamed into place only once complete). Returns 0, or kFailure after
// writing ErrorLine(problem) to standard error, in which case no output
// file was written or changed. An error in a scene file is such a problem,
// naming its line.
int Run(const Options& options);

}  // namespace snapshot

#endif
