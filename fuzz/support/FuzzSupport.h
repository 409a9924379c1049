// FuzzSupport: what every harness needs around the reader it drives.
//
// Harnesses are libFuzzer targets (LLVMFuzzerTestOneInput). The same sources
// build two ways: with clang's libFuzzer for fuzzing, and with ReplayMain.cpp
// for any compiler, which feeds the files named on its command line to the
// target so that ctest replays the kept inputs in every build.
#ifndef KELTA_FUZZ_SUPPORT_H
#define KELTA_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelta_fuzz {

// Makes the process's offscreen OpenGL context current, creating it on the
// first call. It is never destroyed: tearing it down unloads the driver,
// and LeakSanitizer would then report the driver's own allocations. Aborts
// when no context can be made, since no input could be judged without one.
void EnsureContext();

// A scratch folder of this process (under /dev/shm when there is one),
// created on first use and removed when the process ends normally.
const std::string& ScratchDir();

// Writes the bytes to ScratchDir()/name, replacing what was there, and
// returns the path. Aborts when the file cannot be written.
std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// Little-endian fields of the input, 0 where the input is too short; for
// the harnesses' size caps, which look at a header before decoding.
std::uint32_t U16At(const std::uint8_t* data, std::size_t size, std::size_t at);
std::uint32_t U32At(const std::uint8_t* data, std::size_t size, std::size_t at);

// The largest picture a harness hands to a decoder, in pixels. Bigger
// pictures only cost time and memory without reaching other code, and a
// header may announce them in a few bytes.
constexpr std::uint64_t kMaxPixels = 1u << 20;

// True when a picture of width x height stays within kMaxPixels.
inline bool PictureFits(std::uint64_t width, std::uint64_t height) {
  return width <= kMaxPixels && height <= kMaxPixels && width * height <= kMaxPixels;
}

// Stops the run with a message on standard error when a property that the
// reader promises does not hold, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* harness, const char* what);

}  // namespace kelta_fuzz

#define KELTA_FUZZ_CHECK(harness, condition) \
  do {                                       \
    if (!(condition)) ::kelta_fuzz::Fail(harness, #condition); \
  } while (0)

#endif
