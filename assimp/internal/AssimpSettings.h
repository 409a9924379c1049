// AssimpSettings: the importer properties and post-processing steps the
// loader reads with, in one place, so that the benchmarks run assimp's own
// ReadFile with exactly the same ones.
#ifndef KELTA_ASSIMP_SETTINGS_H
#define KELTA_ASSIMP_SETTINGS_H

#include "internal/AssimpFormat.h"

namespace Assimp {
class Importer;
}

namespace kelta {

struct AssimpSteps {
  unsigned int reading;  // the steps of ReadFile
};

// Sets the importer's properties for a file of `format` (no skeleton meshes, STL's facet normals removed) and gives the steps.
AssimpSteps ConfigureImporter(Assimp::Importer& importer, ModelFormat format);

}  // namespace kelta

#endif
