// The base of drawable objects loaded from files: each operation only says
// that the base version ran, so a missing override shows at run time.
#include "Kelta_CObjFromFile.h"

#include <cstdio>

Kelta_CObjFromFile::Kelta_CObjFromFile() = default;

Kelta_CObjFromFile::~Kelta_CObjFromFile() { std::printf("'Destructor' from base (virtual) class.\n"); }

int Kelta_CObjFromFile::Load(char* /*fileName*/) {
  std::printf("'Load' method from base (virtual) class.\n");
  return 1;
}

void Kelta_CObjFromFile::Render() { std::printf("'Render' method from base (virtual) class....\n"); }

// No file object computes boundaries, so the base leaves both corners as
// the caller set them; a subclass that does may put the smallest x, y, z in
// the first point and the largest in the second.
void Kelta_CObjFromFile::GetBoundaries(Kelta_CPoint* /*min*/, Kelta_CPoint* /*max*/) {
  std::printf("'GetBoundaries' from base (virtual) class.\n");
}
