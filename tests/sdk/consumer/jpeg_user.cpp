// Part of the user's program written as libjpeg's own example is: an error
// exit of its own named my_error_exit, and include guards of its own headers
// that happen to bear the names of the toolkit's files. The toolkit's header
// must neither clash with the one nor be skipped because of the others.
#define GLTEXTURE_H        // the user's own gltexture.h, model_3ds.h, ...
#define MODEL_3DS_H
#define JPEGFILE_H
#define STEREO_IGLASSES_H
#include "Kelta.h"

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace {

struct my_error_mgr {
  jpeg_error_mgr pub;
  std::jmp_buf setjmp_buffer;
};

}  // namespace

static void my_error_exit(j_common_ptr cinfo) {
  my_error_mgr* err = reinterpret_cast<my_error_mgr*>(cinfo->err);
  std::longjmp(err->setjmp_buffer, 1);
}

// Reads the header of `file` with the user's own error handling: the width,
// or -1 when libjpeg gives up on the file through my_error_exit.
int UserJpegWidth(const char* file) {
  std::FILE* f = std::fopen(file, "rb");
  if (!f) return -2;
  jpeg_decompress_struct cinfo;
  my_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = my_error_exit;
  if (setjmp(jerr.setjmp_buffer)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return -1;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  const int width = static_cast<int>(cinfo.image_width);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return width;
}

// The toolkit's classes and the stereo camera of the headers whose guard
// names the user took: all there.
std::string ToolkitHeadersSeen() {
  static_assert(sizeof(GLTexture) > 0 && sizeof(Model_3DS) > 0 && sizeof(JpegFile) > 0, "headers skipped");
  const XYZ* up = &camera.viewUp;
  return up ? "GLTexture, Model_3DS, JpegFile and camera" : "";
}
