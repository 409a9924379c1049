// Kelta_C3DSLoader: forwarding to the model, with the colour and texturing
// switch saved around drawing.
#include "Kelta_C3DSLoader.h"

#include <GL/gl.h>  // Required for: the current colour and the GL_TEXTURE_2D switch

Kelta_C3DSLoader::Kelta_C3DSLoader() = default;

Kelta_C3DSLoader::~Kelta_C3DSLoader() = default;

int Kelta_C3DSLoader::Load(char* name) { return model.Load(name); }

void Kelta_C3DSLoader::Render() {
  const GLboolean textured = glIsEnabled(GL_TEXTURE_2D);
  GLfloat color[4];
  glGetFloatv(GL_CURRENT_COLOR, color);
  glColor3f(1, 1, 1);  // the colour that textures modulate when lighting is off
  model.Draw();
  glColor3f(color[0], color[1], color[2]);
  if (textured)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}
