// The images that the resource test embeds with kelta_add_resources: the
// build writes them with kelta_make_resource_fixtures, and the test builds
// the same pictures again to compare.
#ifndef KELTA_EMBEDDED_FIXTURES_H
#define KELTA_EMBEDDED_FIXTURES_H

#include "KeltaImageFixtures.h"

namespace kelta_test {

inline Picture EmbeddedTgaPicture() { return PatternPicture(4, 2, 4); }
inline Picture EmbeddedBmpPicture() { return PatternPicture(4, 4); }

}  // namespace kelta_test

#endif
