// The scenes of the stereo-mode benchmarks, the same for the toolkit and its
// OpenSceneGraph peer: each in the liver viewer's placements above the floor
// slab. No OpenGL or toolkit code.
//
//   liver       both liver models, as the viewer shows them
//   sphere30k   a generated sphere of 30,000 triangles, radius 200
//   test1       the textured real model test1.3ds (../shared/models/3ds),
//               about 20 units across, enlarged 15 times to the liver's size
#ifndef KELTA_BENCH_STEREO_SCENES_H
#define KELTA_BENCH_STEREO_SCENES_H

#include "Bench3DS.h"
#include "BenchPaths.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kelta_bench {

struct StereoScene {
  std::string name;
  std::vector<std::string> files;
  double scale;  // of the first model, in its own frame
};

// The scenes whose files are there; a missing one is named on stderr.
inline std::vector<StereoScene> StereoScenes() {
  std::vector<StereoScene> scenes;
  const std::string veins = LiverModel("SomenteVeiasLight.3ds");
  const std::string parenchyma = LiverModel("SomenteParenquima.3ds");
  if (veins.empty() || parenchyma.empty())
    std::fprintf(stderr, "stereo benchmarks: liver models not found: build the liver_models target first\n");
  else
    scenes.push_back({"liver", {veins, parenchyma}, 1.0});
  scenes.push_back({"sphere30k", {ScratchFile("sphere30k", SphereModel())}, 1.0});
  const std::string shared = SharedModelsDir();
  if (shared.empty())
    std::fprintf(stderr, "stereo benchmarks: real-world models not found (../shared/models/3ds)\n");
  else
    scenes.push_back({"test1", {shared + "/test1.3ds"}, 15.0});
  return scenes;
}

}  // namespace kelta_bench

#endif
