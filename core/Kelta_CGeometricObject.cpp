// The scene-graph node: construction, the guard, building and changing the
// tree, searching, printing and drawing it, and toolkit start-up.
#include "Kelta_CGeometricObject.h"

#include "Kelta_CObjFromFile.h"
#include "internal/Kelta_CoreInternal.h"

#include <GL/gl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

Kelta_CGeometricObject* KELTA_ROOT_GRAPH = nullptr;

namespace kelta_core {

void GraphMessage(const char* operation, const char* format, ...) {
  std::printf("%s: ", operation);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

}  // namespace kelta_core

using kelta_core::GraphMessage;

namespace {

const char kRootName[] = "KELTA_ROOT_GRAPH";

char* CopyName(const char* name) {
  const size_t n = std::strlen(name);
  char* copy = new char[n + 1];
  std::memcpy(copy, name, n + 1);
  return copy;
}

// --- Tests made before the tree changes.

// True when target is obj itself or one of the objects its Parent links
// lead to.
bool OnParentChain(const Kelta_CGeometricObject* obj, const Kelta_CGeometricObject* target) {
  for (; obj; obj = obj->Parent)
    if (obj == target) return true;
  return false;
}

// True when target is one of top's descendants (by the lists of children).
bool SubtreeContains(const Kelta_CGeometricObject* top, const Kelta_CGeometricObject* target) {
  for (const Kelta_CGeometricObject* c = top->FirstChild; c; c = c->Brother)
    if (c == target || SubtreeContains(c, target)) return true;
  return false;
}

// AddChild's tests on the pair, in their order: prints the refusal message
// and returns false when parent cannot take child.
bool AcceptsChild(Kelta_CGeometricObject* parent, Kelta_CGeometricObject* child) {
  if (!child) {
    GraphMessage("AddChild", "NULL object to add.\n");
    return false;
  }
  if (child == KELTA_ROOT_GRAPH) {
    GraphMessage("AddChild", "Trying to add the Root object as a child.\n");
    return false;
  }
  if (child == parent) {
    GraphMessage("AddChild", "Parent and child are the same.\n");
    return false;
  }
  // The documented test compares names. The identity test on the parent's
  // own chain also catches a parent that is a detached descendant of the
  // child, which no list shows and which would otherwise make the Parent
  // links circular (and every global-matrix computation endless).
  if (child->FindChildObject(parent->Name) || OnParentChain(parent, child)) {
    GraphMessage("AddChild", "Circular reference ! %s is a child of %s.\n", parent->Name, child->Name);
    return false;
  }
  if (!child->Parent) {
    GraphMessage("AddChild", "The object to be added has a NULL parent!\n");
    return false;
  }
  return true;
}

// inverse := the inverse of parent's freshly computed global matrix. A
// singular parent refuses the child: with no inverse there is no local
// matrix that keeps the child's placement, so the tree stays as it was.
// The inversion reports the singular matrix on standard error as always;
// the refusal itself is printed here.
bool ParentInverse(Kelta_CGeometricObject* parent, Kelta_CGeometricObject* child, float inverse[4][4]) {
  parent->CalculateGlobalTransformationMatrix();
  if (kelta_core::AffineInverse(parent->GlobalTransformationMatrix, inverse)) return true;
  GraphMessage("AddChild", "The new parent's transformation is singular; %s not added.\n", child->Name);
  return false;
}

}  // namespace

// --- Links ---------------------------------------------------------------------

void Kelta_CGeometricObject::Links::Unlink(Kelta_CGeometricObject* obj) {
  if (obj->Brother) obj->Brother->PreviousBrother = obj->PreviousBrother;
  if (obj->PreviousBrother) obj->PreviousBrother->Brother = obj->Brother;
  if (obj->Parent && obj->Parent->FirstChild == obj) obj->Parent->FirstChild = obj->Brother;
}

void Kelta_CGeometricObject::Links::LinkAsFirstChild(Kelta_CGeometricObject* parent, Kelta_CGeometricObject* child) {
  MakeLoose(child, nullptr);
  child->Parent = parent;
  child->Brother = parent->FirstChild;
  child->PreviousBrother = nullptr;
  if (parent->FirstChild) parent->FirstChild->PreviousBrother = child;
  parent->FirstChild = child;
}

void Kelta_CGeometricObject::Links::MoveToHead(Kelta_CGeometricObject* child) {
  Unlink(child);
  LinkAsFirstChild(child->Parent, child);
}

void Kelta_CGeometricObject::Links::MakeLoose(Kelta_CGeometricObject* obj, Kelta_CGeometricObject* owner) {
  if (Kelta_CGeometricObject* was = obj->LooseOf_) {
    if (obj->PreviousLoose_)
      obj->PreviousLoose_->NextLoose_ = obj->NextLoose_;
    else
      was->FirstLoose_ = obj->NextLoose_;
    if (obj->NextLoose_) obj->NextLoose_->PreviousLoose_ = obj->PreviousLoose_;
  }
  obj->LooseOf_ = owner;
  obj->PreviousLoose_ = nullptr;
  obj->NextLoose_ = owner ? owner->FirstLoose_ : nullptr;
  if (!owner) return;
  if (owner->FirstLoose_) owner->FirstLoose_->PreviousLoose_ = obj;
  owner->FirstLoose_ = obj;
}

void Kelta_CGeometricObject::Links::TakeOutOfTheGraph(Kelta_CGeometricObject* obj) {
  Unlink(obj);
  MakeLoose(obj, nullptr);
  // The children keep their subtrees; they and the loose objects now hang,
  // detached, in the frame of the nearest object that remains.
  Kelta_CGeometricObject* heir = obj->Parent;
  while (Kelta_CGeometricObject* child = obj->FirstChild) {
    obj->FirstChild = child->Brother;
    child->Parent = heir;
    child->Brother = nullptr;
    child->PreviousBrother = nullptr;
    MakeLoose(child, heir);
  }
  while (Kelta_CGeometricObject* loose = obj->FirstLoose_) {
    // An application may have set Parent itself; only a link to obj moves.
    if (loose->Parent == obj) loose->Parent = heir;
    MakeLoose(loose, loose->Parent);
  }
  obj->Parent = nullptr;
  obj->Brother = nullptr;
  obj->PreviousBrother = nullptr;
  if (KELTA_ROOT_GRAPH == obj) KELTA_ROOT_GRAPH = nullptr;
}

// --- Construction -------------------------------------------------------------

Kelta_CGeometricObject::Kelta_CGeometricObject(char* name)
    : Kelta_CGeometricObject(name, static_cast<Kelta_CObjFromFile*>(nullptr)) {}

Kelta_CGeometricObject::Kelta_CGeometricObject(char* name, int (*fn)(void*))
    : Kelta_CGeometricObject(name, static_cast<Kelta_CObjFromFile*>(nullptr)) {
  RenderFunction = fn;
}

Kelta_CGeometricObject::Kelta_CGeometricObject(char* name, Kelta_CObjFromFile* obj)
    : ObjFromFile(nullptr) {
  Init(name);
  ObjFromFile = obj;
}

Kelta_CGeometricObject::Kelta_CGeometricObject(const char* name)
    : Kelta_CGeometricObject(const_cast<char*>(name)) {}

Kelta_CGeometricObject::Kelta_CGeometricObject(const char* name, int (*fn)(void*))
    : Kelta_CGeometricObject(const_cast<char*>(name), fn) {}

Kelta_CGeometricObject::Kelta_CGeometricObject(const char* name, Kelta_CObjFromFile* obj)
    : Kelta_CGeometricObject(const_cast<char*>(name), obj) {}

Kelta_CGeometricObject::~Kelta_CGeometricObject() {
  Links::TakeOutOfTheGraph(this);
  delete[] Name;
}

void Kelta_CGeometricObject::Init(char* name) {
  // The root is created before it exists, so only its name skips the guard.
  if (std::strcmp(name, kRootName) != 0) TestNullSceneGraph(this);
  // An object initialised again first leaves the graph it was part of.
  Links::TakeOutOfTheGraph(this);
  Parent = KELTA_ROOT_GRAPH;
  Links::MakeLoose(this, Parent);
  RenderFunction = nullptr;
  RenderFunctionData = nullptr;
  RenderFunctionReturnValue = 0;
  Visible = 1;
  // Every object owns a copy of its name; an empty name is kept as an empty
  // string so that printing and searching need no special case.
  char* copy = CopyName(name);
  delete[] Name;
  Name = copy;
  Kelta_SetIdentityMatrix(LocalTransformationMatrix);
  Kelta_SetIdentityMatrix(GlobalTransformationMatrix);
}

void Kelta_CGeometricObject::TestNullSceneGraph(Kelta_CGeometricObject* obj) {
  if (!KELTA_ROOT_GRAPH) {
    std::printf(">>>>>>NULL SCENE GRAPH!!\n");
    std::exit(1);
  }
  if (!obj) {
    std::printf("NULL object being manipulated.\n");
    std::printf("Press ENTER to finish.\n");
    std::fflush(stdout);
    std::getchar();  // returns at once on end of input
    std::exit(1);
  }
}

// --- Tree -------------------------------------------------------------------------

int Kelta_CGeometricObject::AddChild(Kelta_CGeometricObject* child) {
  TestNullSceneGraph(this);
  float inverse[4][4];
  if (!AcceptsChild(this, child) || !ParentInverse(this, child, inverse)) return 0;
  child->CalculateGlobalTransformationMatrix();
  Links::Unlink(child);
  Links::LinkAsFirstChild(this, child);
  // Keep the child's world placement: local := parent's inverse x global.
  Kelta_MultMatrix(child->GlobalTransformationMatrix, inverse, child->LocalTransformationMatrix);
  return 1;
}

int Kelta_CGeometricObject::Remove(Kelta_CGeometricObject* NewParentForChildren) {
  TestNullSceneGraph(this);
  Kelta_CGeometricObject* newParent = NewParentForChildren;
  if (newParent == this) {
    GraphMessage("Remove", "\"Myself\" and \"NewParentForChildren\" are the same.\n");
    return 0;
  }
  if (FirstChild && newParent) {
    // A new parent inside the subtree cannot take the children that hold it.
    if (SubtreeContains(this, newParent)) {
      GraphMessage("Remove", "%s lies inside the subtree of %s; nothing removed.\n", newParent->Name, Name);
      return 0;
    }
    // Every child must be accepted before the first one moves, so that a
    // refusal never leaves the children half handed over.
    bool accepted = true;
    for (Kelta_CGeometricObject* c = FirstChild; c && accepted; c = c->Brother)
      accepted = AcceptsChild(newParent, c);
    float inverse[4][4];
    if (!accepted || !ParentInverse(newParent, FirstChild, inverse)) {
      GraphMessage("Remove", "%s cannot take the children of %s; nothing removed.\n", newParent->Name, Name);
      return 0;
    }
    while (FirstChild->Brother) newParent->AddChild(FirstChild->Brother);
    newParent->AddChild(FirstChild);
  } else if (FirstChild) {
    while (FirstChild->Brother) FirstChild->Brother->Remove(nullptr);
    FirstChild->Remove(nullptr);
  }
  Links::Unlink(this);
  // Parent still names the former parent, so the object can be attached
  // again and its global matrix is still computed in that frame.
  Brother = nullptr;
  PreviousBrother = nullptr;
  Links::MakeLoose(this, Parent);
  return 1;
}

// --- Search -------------------------------------------------------------------------

Kelta_CGeometricObject* Kelta_CGeometricObject::FindChildObject(char* name) {
  TestNullSceneGraph(this);
  return FirstChild ? FirstChild->FindObjectAux(name) : nullptr;
}

Kelta_CGeometricObject* Kelta_CGeometricObject::FindObjectAux(char* name) {
  // Depth first: an object, its descendants, then its later brothers.
  for (Kelta_CGeometricObject* obj = this; obj; obj = obj->Brother) {
    TestNullSceneGraph(obj);
    if (std::strcmp(name, obj->Name) == 0) return obj;
    if (obj->FirstChild)
      if (Kelta_CGeometricObject* found = obj->FirstChild->FindObjectAux(name)) return found;
  }
  return nullptr;
}

Kelta_CGeometricObject* Kelta_CGeometricObject::GetParent() { return Parent; }
Kelta_CGeometricObject* Kelta_CGeometricObject::GetFirstChild() { return FirstChild; }
Kelta_CGeometricObject* Kelta_CGeometricObject::GetBrother() { return Brother; }
Kelta_CGeometricObject* Kelta_CGeometricObject::GetPreviousBrother() { return PreviousBrother; }

// --- Printing and drawing ----------------------------------------------------------

void Kelta_CGeometricObject::Print() {
  for (Kelta_CGeometricObject* obj = this; obj; obj = obj->Brother) {
    TestNullSceneGraph(obj);
    std::printf("Name: %s\n", obj->Name);
    if (obj->Parent) std::printf("\tParent: %s\n", obj->Parent->Name);
    if (obj->FirstChild) {
      std::printf("CHILD:\n");
      obj->FirstChild->Print();
    }
  }
}

void Kelta_CGeometricObject::Render() {
  // Brothers are drawn in the parent's frame; each tree level adds one entry
  // to the current matrix stack.
  for (Kelta_CGeometricObject* obj = this; obj; obj = obj->Brother) {
    TestNullSceneGraph(obj);
    glPushMatrix();
    glMultMatrixf(&obj->LocalTransformationMatrix[0][0]);
    if (obj->Visible) {
      // A render callback wins over a file object.
      if (obj->RenderFunction)
        obj->RenderFunctionReturnValue = obj->RenderFunction(obj->RenderFunctionData);
      else if (obj->ObjFromFile)
        obj->ObjFromFile->Render();
    }
    if (obj->FirstChild) obj->FirstChild->Render();
    glPopMatrix();
  }
}

// --- Drawing source and visibility ------------------------------------------------

int Kelta_CGeometricObject::IsVisible() { return Visible; }
void Kelta_CGeometricObject::SetVisibility(int v) { Visible = v; }
void Kelta_CGeometricObject::SetRenderFunction(int (*fn)(void*)) { RenderFunction = fn; }
int (*Kelta_CGeometricObject::GetRenderFunction())(void*) { return RenderFunction; }

void Kelta_CGeometricObject::SetRenderFunctionData(void* data) {
  TestNullSceneGraph(this);
  RenderFunctionData = data;
}

int Kelta_CGeometricObject::GetRenderFunctionReturnValue() {
  TestNullSceneGraph(this);
  return RenderFunctionReturnValue;
}

void Kelta_CGeometricObject::CopyRenderFunctionFromObject(Kelta_CGeometricObject* src) {
  RenderFunction = src->RenderFunction;
  ObjFromFile = src->ObjFromFile;
}

// --- Start-up ---------------------------------------------------------------------

Kelta_CGeometricObject* Kelta_CreateSceneGraph() {
  static const char kRule[] = "***********************************************";
  static_assert(sizeof kRule - 1 == 47, "the banner is 47 characters wide");
  std::printf("%s\n*%16sKelta Toolkit%16s*\n%s\n", kRule, "", "", kRule);
  KELTA_ROOT_GRAPH = new (std::nothrow) Kelta_CGeometricObject(kRootName);
  if (!KELTA_ROOT_GRAPH) {
    std::printf("Unable to initialize Kelta\n");
    std::exit(1);
  }
  return KELTA_ROOT_GRAPH;
}
