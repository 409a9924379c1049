// Private helpers shared by the core's sources.
#ifndef KELTA_CORE_INTERNAL_H
#define KELTA_CORE_INTERNAL_H

#include "Kelta_CGeometricObject.h"

// Every change of an object's links goes through these functions, each of
// which updates both ends of every link it touches. Besides the lists of
// children they keep each object's loose objects (see the class): an object
// is in its parent's list of children or among the loose objects of the
// object its Parent names, never both, so that no object outlives another
// that points at it.
struct Kelta_CGeometricObject::Links {
  // Takes obj out of its parent's list of children, joining its neighbours.
  // obj's own Parent, Brother and PreviousBrother are left as they were.
  static void Unlink(Kelta_CGeometricObject* obj);
  // Puts child, detached or loose, at the head of parent's list of children.
  static void LinkAsFirstChild(Kelta_CGeometricObject* parent, Kelta_CGeometricObject* child);
  // Moves a child of its parent to the head of the list.
  static void MoveToHead(Kelta_CGeometricObject* child);
  // obj, in no list of children, becomes one of owner's loose objects (of
  // none when owner is null), leaving those it was among.
  static void MakeLoose(Kelta_CGeometricObject* obj, Kelta_CGeometricObject* owner);
  // What the destructor does before the name goes (see the class).
  static void TakeOutOfTheGraph(Kelta_CGeometricObject* obj);
};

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
