// KeltaPlatform: the toolkit's own layer in place of the Windows-only
// interfaces it was designed against, and the one place for settings of the
// system it runs on. No file of the toolkit library includes window-system
// headers; outside it, the display-mode switch's X11 backend
// (viewer/display/) and the offscreen context of tests and tools
// (platform/offscreen/) do.
#ifndef KELTA_PLATFORM_H
#define KELTA_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Milliseconds of a monotonic clock (in place of GetTickCount). Only
// differences between two readings mean anything; the count wraps at 2^32.
std::uint32_t Kelta_GetTickCount();

// The signed difference later - earlier of two tick counts, correct across
// the 2^32 wrap for intervals below 2^31 ms, without signed overflow.
std::int32_t Kelta_TickDifference(std::uint32_t later, std::uint32_t earlier);

// --- Text ----------------------------------------------------------------------

// `text` (a file name, or what a file says) as it may stand inside one line
// of output: control characters escaped as C writes them ("\n", "\r",
// "\t", else "\x1b"; the UTF-8 C1 controls as "\u009b"), everything else,
// other UTF-8 included, as it is. A name holding a line break or a terminal
// escape then cannot forge or hide lines of a program's output.
std::string Kelta_PrintableText(const std::string& text);

// --- Heap ----------------------------------------------------------------------

// Makes the C library keep memory that is freed at the top of the heap for
// reuse instead of handing it back to the system at once (glibc: a trim
// threshold of 256 MiB and a top pad of 64 MiB; elsewhere nothing). For
// programs that draw through an OpenGL driver which reallocates the same
// large blocks every frame, as Mesa does when it uploads client-side vertex
// arrays: without it the heap grows and shrinks tens of times a frame, each
// growth paid again in page faults. Process-wide, so the program decides;
// returns whether the setting was made.
bool Kelta_KeepFreedHeap();

// --- Message box -------------------------------------------------------------

// Shows an error message to the user (in place of a modal MessageBox): one
// line "caption: text" on standard error.
void Kelta_MessageBox(const char* caption, const char* text);

// --- BMP reader ----------------------------------------------------------------

// A decoded BMP picture: width x height pixels of three bytes (red, green,
// blue), rows tightly packed (no padding, so upload with unpack alignment
// 1) and the bottom row of the picture first, as OpenGL takes it.
struct Kelta_BMPImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// Reads a BMP file (in place of GLAUX's auxDIBImageLoad). Returns false and
// leaves *image empty when the file cannot be opened, is not a BMP file or
// cannot be decoded.
bool Kelta_LoadBMP(const char* path, Kelta_BMPImage* image);

// --- Named resources -------------------------------------------------------------

// Blocks of bytes embedded in the program at build time, found by type and
// name (in place of FindResource/LoadResource/LockResource). CMake's
// kelta_add_resources (cmake/KeltaResources.cmake) embeds files into an
// executable and registers them before main runs. Types and names compare
// without regard to ASCII case, as Win32 resource names do.

// The type of bitmap resources (RT_BITMAP): a device-independent bitmap,
// that is a BMP file without its 14-byte file header.
constexpr const char* KELTA_RT_BITMAP = "BITMAP";

// Registers a block under (type, name); the bytes are not copied and must
// outlive the program's use of them. A later registration of the same type
// and name replaces the earlier one.
void Kelta_RegisterResource(const char* type, const char* name, const unsigned char* data,
                            std::size_t size);

// Finds the block registered under (type, name). Returns false, and leaves
// the out values alone, when there is none.
bool Kelta_FindResource(const char* type, const char* name, const unsigned char** data,
                        std::size_t* size);

#endif
