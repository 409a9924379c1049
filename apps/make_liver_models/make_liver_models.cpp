// make_liver_models: writes the liver viewer's two models into a folder,
//   SomenteParenquima.3ds   the parenchyma
//   SomenteVeiasLight.3ds   the veins
// and the four of the example scene assets/family.scene beside them,
//   table.3ds, book.3ds, vase.3ds, lamp.3ds.
// The same bytes on every run.
//
//   make_liver_models OUTPUT_FOLDER
#include "FamilyGeometry.h"
#include "LiverGeometry.h"
#include "Writer3ds.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteModel(const std::string& path, const liver::Mesh3ds& mesh) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!liver::Write3ds({mesh}, &bytes, &error)) {
    std::fprintf(stderr, "make_liver_models: [%s] %s\n", path.c_str(), error.c_str());
    return false;
  }
  if (!WriteFile(path, bytes)) {
    std::fprintf(stderr, "make_liver_models: [%s] cannot write the file\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_liver_models OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  try {
    const bool ok = WriteModel(folder + "/SomenteParenquima.3ds", liver::MakeParenchyma()) &&
                    WriteModel(folder + "/SomenteVeiasLight.3ds", liver::MakeVeins()) &&
                    WriteModel(folder + "/table.3ds", liver::MakeTable()) &&
                    WriteModel(folder + "/book.3ds", liver::MakeBook()) &&
                    WriteModel(folder + "/vase.3ds", liver::MakeVase()) &&
                    WriteModel(folder + "/lamp.3ds", liver::MakeLamp());
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_liver_models: %s\n", e.what());
    return 1;
  }
}
