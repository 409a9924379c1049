// Writes the images that the resource test embeds: logo.tga, picture.bmp and
// an empty file, into the folder given as the only argument.
#include "EmbeddedFixtures.h"

#include <cstdio>
#include <string>
#include <vector>

static bool Write(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = Write(dir + "/logo.tga", kelta_test::TgaBytes(kelta_test::EmbeddedTgaPicture())) &&
                  Write(dir + "/picture.bmp", kelta_test::BmpFileBytes(kelta_test::EmbeddedBmpPicture())) &&
                  Write(dir + "/empty.bin", {});
  if (!ok) std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], dir.c_str());
  return ok ? 0 : 1;
}
