// Heap setting for drawing programs (see KeltaPlatform.h).
#include "KeltaPlatform.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

bool Kelta_KeepFreedHeap() {
#if defined(__GLIBC__)
  constexpr int kTrimThreshold = 256 << 20;   // give back only above 256 MiB free at the top
  constexpr int kTopPad = 64 << 20;           // grow the heap in steps of 64 MiB
  return mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1 && mallopt(M_TOP_PAD, kTopPad) == 1;
#else
  return false;
#endif
}
