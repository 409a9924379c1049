// GLTexture: one OpenGL 2D texture made from an image file (BMP, TGA, JPEG
// or PNG), from an image embedded in the program (BMP or TGA resource), or
// from a single colour. Every operation issues OpenGL calls and needs a
// current context. No operation returns a result: a texture that could not
// be made keeps id 0 (or, for JPEG, a bound name without an image).
//
// Texture files are opened by the name as given, else its lower-cased form,
// else a match of each path component without regard to case, so that maps
// named in capitals by 3DS files written on Windows are found on
// case-sensitive file systems.
//
// The object owns its name string and frees it when destroyed or moved
// from; it does not delete the OpenGL texture, which lives as long as the
// context and may be shared by several owners (Release deletes it on
// request). Objects are held by value in arrays, so they move but do not
// copy.
#ifndef KELTA_GLTEXTURE_H
#define KELTA_GLTEXTURE_H

class GLTexture {
public:
  GLTexture();
  virtual ~GLTexture();
  GLTexture(GLTexture&& other) noexcept;
  GLTexture& operator=(GLTexture&& other) noexcept;
  GLTexture(const GLTexture&) = delete;
  GLTexture& operator=(const GLTexture&) = delete;

  // Stores the lower-cased name (cut to its first token between double
  // quotes) and loads it by the first of ".bmp", ".tga", ".jpg", ".png"
  // found in it.
  // Any other name prints the two "3DS Loader:" messages and is read as a
  // JPEG file: the name with ".jpg" in place of the part of its file name
  // from the first '.' (or with ".jpg" added when it has none).
  void Load(char* name);
  // Loads an image embedded in the program: ".bmp" names as bitmap
  // resources, ".tga" names as "TGA" resources.
  void LoadFromResource(char* name);
  // Turns 2D texturing on and binds id.
  void Use();

  // A PNG file (any bit depth; grey becomes RGB, alpha is kept), decoded
  // as the assimp loader decodes its pictures. A file that cannot be read
  // prints one "3DS Loader:" line naming it and generates no texture.
  // Sets width and height.
  void LoadPNG(char* name);
  // A BMP file, through the platform's BMP reader. A file that cannot be
  // read prints one "3DS Loader:" line naming it and generates no texture.
  void LoadBMP(char* name);
  // An uncompressed 24- or 32-bit TGA file; anything else is refused
  // silently without generating a texture.
  void LoadTGA(char* name);
  // A JPEG file through JPEGLoad. Turns 2D texturing on and generates and
  // binds a texture name before reading, so a failed read leaves a bound
  // name without an image (and prints "Unable to open file '...'").
  void LoadJPG(char* name);
  // A 24-bit bitmap resource (a BMP file without its file header).
  void LoadBMPResource(char* name);
  // A "TGA" resource holding a TGA image, under the rules of LoadTGA.
  void LoadTGAResource(char* name);
  // A 2x2 texture of one colour; name, width and height are not touched.
  void BuildColorTexture(unsigned char r, unsigned char g, unsigned char b);
  // A texture of decoded pixels: tightly packed rows of 8-bit red, green,
  // blue (3 channels) or red, green, blue, alpha (4), the first row at
  // t = 0, filtered as the BMP and TGA textures are. Sets width and height.
  // Any other channel count, a size below 1 x 1 or no pixels generates no
  // texture. For loaders that decode images of their own (embedded ones).
  void LoadFromPixels(const unsigned char* pixels, int width, int height, int channels);

  // Deletes the OpenGL texture, if any, and sets id to 0. For owners that
  // hold the only use of the texture, as Model_3DS does for its materials'
  // textures when it loads again or is destroyed.
  void Release();

  char* name;        // lower-cased name given to Load/LoadFromResource, or null
  unsigned int id;   // OpenGL texture name; 0 while none was generated
  int width;         // image size, set by the BMP and TGA loaders
  int height;
};

#endif
