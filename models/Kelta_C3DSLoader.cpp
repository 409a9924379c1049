// Kelta_C3DSLoader: forwarding to the model, which saves the colour and the
// texturing switch around drawing.
#include "Kelta_C3DSLoader.h"

Kelta_C3DSLoader::Kelta_C3DSLoader() = default;

Kelta_C3DSLoader::~Kelta_C3DSLoader() = default;

int Kelta_C3DSLoader::Load(char* name) { return model.Load(name); }

void Kelta_C3DSLoader::Render() { model.DrawInWhite(); }
