// GLTexture: one OpenGL 2D texture made from an image file (BMP, TGA or
// JPEG), from an image embedded in the program (BMP or TGA resource), or
// from a single colour. Every operation issues OpenGL calls and needs a
// current context. No operation returns a result: a texture that could not
// be made keeps id 0 (or, for JPEG, a bound name without an image).
//
// The destructor releases nothing: neither the name string nor the OpenGL
// texture, which lives as long as the context.
#ifndef GLTEXTURE_H
#define GLTEXTURE_H

class GLTexture {
public:
  GLTexture();
  virtual ~GLTexture();

  // Stores the lower-cased name (cut to its first token between double
  // quotes) and loads it by the first of ".bmp", ".tga", ".jpg" found in it.
  // Any other name prints the two "3DS Loader:" messages and is read as the
  // same name with ".jpg" in place of its part from the first '.'.
  void Load(char* name);
  // Loads an image embedded in the program: ".bmp" names as bitmap
  // resources, ".tga" names as "TGA" resources.
  void LoadFromResource(char* name);
  // Turns 2D texturing on and binds id.
  void Use();

  void LoadBMP(char* name);
  void LoadTGA(char* name);
  void LoadJPG(char* name);
  void LoadBMPResource(char* name);
  void LoadTGAResource(char* name);
  // A 2x2 texture of one colour; name, width and height are not touched.
  void BuildColorTexture(unsigned char r, unsigned char g, unsigned char b);

  char* name;        // lower-cased name given to Load/LoadFromResource, or null
  unsigned int id;   // OpenGL texture name; 0 while none was generated
  int width;         // image size, set by the BMP and TGA loaders
  int height;
};

#endif
