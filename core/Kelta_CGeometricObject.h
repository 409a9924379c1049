// Kelta_CGeometricObject: the scene-graph node.
//
// Every object has a name, a local matrix (its placement in its parent's
// frame, Kelta_Matrix.h element order) and a global matrix (its placement in
// the root's frame, recomputed only when an operation asks for it). It is
// drawn by a render callback or, failing that, by a file object.
//
// Children form a doubly linked list: the parent's FirstChild, then each
// child's Brother, PreviousBrother running back. New children enter at the
// head, so the most recently added child is always FirstChild.
//
// Misuse ends the program: a guarded operation before Kelta_Init prints
// ">>>>>>NULL SCENE GRAPH!!\n", on a null object
// "NULL object being manipulated.\n" and "Press ENTER to finish.\n", reads
// one character of standard input, and exits with status 1.
//
// The toolkit never destroys objects; whoever creates one owns it. An object
// owns its name, never its file object or its callback data. Destroying an
// object takes it out of the graph first (see the destructor), so no other
// object is left pointing at it.
#ifndef KELTA_CGEOMETRICOBJECT_H
#define KELTA_CGEOMETRICOBJECT_H

#include "Kelta_Matrix.h"

class Kelta_CObjFromFile;

class Kelta_CGeometricObject {
public:
  // --- Construction. Each runs Init(name) first; a name other than
  // "KELTA_ROOT_GRAPH" before Kelta_Init ends the program.
  explicit Kelta_CGeometricObject(char* name);
  Kelta_CGeometricObject(char* name, int (*fn)(void*));
  Kelta_CGeometricObject(char* name, Kelta_CObjFromFile* obj);
  // The same for string literals.
  explicit Kelta_CGeometricObject(const char* name);
  Kelta_CGeometricObject(const char* name, int (*fn)(void*));
  Kelta_CGeometricObject(const char* name, Kelta_CObjFromFile* obj);
  // Takes the object out of the graph, then releases its name (the file
  // object and the callback data are the application's). Its parent and
  // brothers close the gap, as Remove leaves them. Its children leave the
  // graph with it but stay whole, each with its own subtree: detached
  // objects whose Parent names this object's parent, local matrices
  // unchanged, ready to be attached again. Detached objects that still name
  // this object as their parent (Remove keeps Parent) name its parent too.
  // Destroying the root also clears KELTA_ROOT_GRAPH. No OpenGL call is
  // made, so objects may be destroyed without a current context.
  ~Kelta_CGeometricObject();
  Kelta_CGeometricObject(const Kelta_CGeometricObject&) = delete;
  Kelta_CGeometricObject& operator=(const Kelta_CGeometricObject&) = delete;

  // Resets links, drawing source, visibility and matrices; the parent becomes
  // the current root. An empty name is stored as an empty string.
  void Init(char* name);

  // Returns only when the root exists and obj is not null; otherwise ends
  // the program with status 1 (see the file comment).
  static void TestNullSceneGraph(Kelta_CGeometricObject* obj);

  // --- Tree and search (guarded).
  // Makes child the first child of this object, keeping its world placement.
  // Returns 1, or 0 with a message "AddChild: ..." and the graph unchanged
  // when child is null, the root, this object, holds an object named like
  // this one in its subtree or lies on this object's chain of parents, has
  // no parent, or when this object's global matrix is singular (then the
  // inversion also reports the singular matrix on standard error).
  int AddChild(Kelta_CGeometricObject* child);
  // Detaches this object. Its children move to NewParentForChildren (each
  // keeping its world placement) or, with null, are removed as well. Returns
  // 1, or 0 with a message "Remove: ..." and the graph unchanged when the new
  // parent is this object, lies inside its subtree, or would refuse one of
  // the children (AddChild's message comes first). Parent keeps naming the
  // former parent.
  int Remove(Kelta_CGeometricObject* NewParentForChildren);
  // First object named `name` among this object's descendants, or null.
  Kelta_CGeometricObject* FindChildObject(char* name);
  // First object named `name` among this object, its descendants, its later
  // brothers and their descendants (depth first), or null.
  Kelta_CGeometricObject* FindObjectAux(char* name);
  Kelta_CGeometricObject* GetParent();
  Kelta_CGeometricObject* GetFirstChild();
  Kelta_CGeometricObject* GetBrother();
  Kelta_CGeometricObject* GetPreviousBrother();
  // Prints this object, its descendants and its later brothers.
  void Print();
  // Draws this object, its descendants and its later brothers on the current
  // matrix stack, which it leaves as found.
  void Render();

  // --- Drawing source and visibility.
  int IsVisible();
  void SetVisibility(int v);
  void SetRenderFunction(int (*fn)(void*));
  int (*GetRenderFunction())(void*);
  void SetRenderFunctionData(void* data);         // guarded
  int GetRenderFunctionReturnValue();             // guarded
  // Copies src's render callback and file object (not data or last result).
  void CopyRenderFunctionFromObject(Kelta_CGeometricObject* src);

  // --- Matrices. Operations that multiply on the OpenGL stack need a current
  // context and leave the stacks and the matrix mode as found; ScaleBy,
  // RotateBy, the OnOBJCS scale and rotation and the two UpdateAll
  // operations also need the modelview matrix mode.
  // Global := root.local x ... x parent.local x local (column-vector terms).
  void CalculateGlobalTransformationMatrix();

  // Moves the object along its parent's axes (no OpenGL call).
  void TranslateBy(float x, float y, float z);
  void TranslateBy(Kelta_CPoint v);
  // Scales the object along its own axes about its own origin.
  void ScaleBy(float x, float y, float z);
  void ScaleBy(Kelta_CPoint s);
  // Rotates by `angle` degrees about an axis of its own frame.
  void RotateBy(float angle, float x, float y, float z);
  void RotateBy(float angle, Kelta_CPoint axis);
  // The same three in obj's coordinate system (about obj's origin, along
  // obj's axes), keeping the object below its parent: the new world
  // placement is G x X x G^-1 x W (G obj's global matrix, W the object's,
  // X the change), and afterwards the object is the first child of its
  // parent. With obj being this object all three act in its own frame: the
  // translation then moves it along its own axes, in its own units.
  // Refused with a message "<operation>: ..." and nothing changed when obj's
  // or the parent's global matrix is singular (the inversion also reports
  // the singular matrix on standard error). Applied to the root, which has
  // no parent, they print "AddChild: Trying to add the Root object as a
  // child.\n" and end the program as an operation on a null object.
  void TranslateByOnOBJCS(float x, float y, float z, Kelta_CGeometricObject* obj);
  void TranslateByOnOBJCS(Kelta_CPoint v, Kelta_CGeometricObject* obj);
  void ScaleByOnOBJCS(float x, float y, float z, Kelta_CGeometricObject* obj);
  void ScaleByOnOBJCS(Kelta_CPoint s, Kelta_CGeometricObject* obj);
  void RotateByOnOBJCS(float angle, float x, float y, float z, Kelta_CGeometricObject* obj);
  void RotateByOnOBJCS(float angle, Kelta_CPoint axis, Kelta_CGeometricObject* obj);
  // Moves the object by the point (x, y, z) of obj's coordinate system taken
  // into this object's own coordinate system, along its parent's axes.
  void TranslateToOnOBJCS(float x, float y, float z, Kelta_CGeometricObject* obj);
  void TranslateToOnOBJCS(Kelta_CPoint p, Kelta_CGeometricObject* obj);
  // result := the point p of this object's frame, in other's frame. When
  // other's global matrix is singular, result is left unchanged (and the
  // singular matrix is reported on standard error).
  void GetPointInOCS(Kelta_CPoint p, Kelta_CPoint* result, Kelta_CGeometricObject* other);
  void GetLocalTransformationMatrix(float m[4][4]);
  // Recomputes the global matrix, then copies it.
  void GetGlobalTransformationMatrix(float m[4][4]);
  void SetLocalTransformationMatrixToIdentity();
  // Resets rotation and scale of the local matrix, keeping the translation.
  void SetRotationMatrixToIdent();
  // Global matrices of this object, its descendants and later brothers from
  // the current modelview matrix.
  void UpdateAllMatrices();
  // Global matrix of every object attached below the root (nothing before
  // Kelta_Init).
  void UpdateAllGlobalTransformationMatrix();

  // --- Data, in the documented order.
  char* Name = nullptr;
  Kelta_CGeometricObject* Parent = nullptr;
  Kelta_CGeometricObject* FirstChild = nullptr;
  Kelta_CGeometricObject* Brother = nullptr;
  Kelta_CGeometricObject* PreviousBrother = nullptr;
  float LocalTransformationMatrix[4][4];
  float GlobalTransformationMatrix[4][4];
  int (*RenderFunction)(void*);
  void* RenderFunctionData;
  int RenderFunctionReturnValue;
  Kelta_CObjFromFile* ObjFromFile;
  int Visible;

private:
  // The changes of links, for the core's sources (core/internal).
  struct Links;

  // The loose objects of this object: those whose Parent names it while no
  // list of children holds them (new objects name the root, Remove keeps the
  // former parent). Destroying this object points them at its own parent.
  Kelta_CGeometricObject* FirstLoose_ = nullptr;
  Kelta_CGeometricObject* NextLoose_ = nullptr;
  Kelta_CGeometricObject* PreviousLoose_ = nullptr;
  Kelta_CGeometricObject* LooseOf_ = nullptr;  // whose loose objects this one is among
};

// The root object "KELTA_ROOT_GRAPH"; null until Kelta_Init has run.
extern Kelta_CGeometricObject* KELTA_ROOT_GRAPH;

// Steps of Kelta_Init that belong to the graph itself: prints the banner and
// creates the root (or prints "Unable to initialize Kelta" and exits with 1).
// Kelta_Init (Kelta_Init.h) calls it, then reads a scene file if given one.
Kelta_CGeometricObject* Kelta_CreateSceneGraph();

#endif
