// Private helpers shared by the core's sources.
#ifndef KELTA_CORE_INTERNAL_H
#define KELTA_CORE_INTERNAL_H

namespace kelta_core {

// out := affine inverse of `in` (its last column read as 0, 0, 0, 1).
// Returns false, leaving out untouched, when the 3x3 part is singular by the
// precision test of Kelta_InvertMatrix3; the singular matrix is then reported
// as "affine_matrix4_inverse: singular matrix\n" on standard error. This is
// the one place that decides whether a placement can be inverted.
bool AffineInverse(float in[4][4], float out[4][4]);

// Prints "operation: " followed by the formatted text to standard output:
// the one sink for the scene graph's refusal messages.
void GraphMessage(const char* operation, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace kelta_core

#endif
