// InputFile: what the programs make of a file that no model loader reads:
// a scene file, a model of a format Kelta has no loader for, or neither.
// kelta_snapshot and kelta_view refuse the last two alike, with one line
// that names the file and what it is.
#ifndef SHOWING_INPUT_FILE_H
#define SHOWING_INPUT_FILE_H

#include <cstddef>
#include <string>

namespace showing {

// How many of a file's first bytes the judgement looks at.
constexpr std::size_t kInputHeadBytes = 4096;

enum class UnreadKind {
  Scene,       // text that opens as a scene file does: its reader says what it makes of it
  OtherModel,  // a model format that nothing here reads
  Unknown,     // anything else
};

// Judges a file from its first bytes head[0, size) (at most
// kInputHeadBytes). A scene file is text whose first line that is not
// blank, a comment ("#") or a brace starts with one of the entry keywords
// (NAME, FILE, POS, ROT, ESC); text that holds no other line at all is one
// too (an empty scene). Other models are known by their signatures (MD2,
// FBX, Blender, ...); their format's name goes into *format.
UnreadKind JudgeUnreadFile(const unsigned char* head, std::size_t size, std::string* format);

// The reason a file of that kind is refused, to follow its name and ": ":
// "not a model format Kelta reads (MD2)", "not a model or scene file Kelta
// reads"; "" for a scene file.
std::string UnreadRefusal(UnreadKind kind, const std::string& format);

}  // namespace showing

#endif
