// AssimpMessage: the one way the assimp loader writes its lines,
// "Assimp Loader: FILE: text", to standard output, the toolkit's console.
#ifndef KELTA_ASSIMP_MESSAGE_H
#define KELTA_ASSIMP_MESSAGE_H

#include <string>

namespace kelta {

// Prints "Assimp Loader: <file>: <text>\n"; the text's line breaks become
// spaces, so that every message is one line.
void AssimpMessage(const std::string& file, const std::string& text);

}  // namespace kelta

#endif
