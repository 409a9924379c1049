// Tick count on the C++ steady clock.
#include "KeltaPlatform.h"

#include <chrono>

std::uint32_t Kelta_GetTickCount() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<std::uint32_t>(ms);   // modulo 2^32, like the Win32 count
}

std::int32_t Kelta_TickDifference(std::uint32_t later, std::uint32_t earlier) {
  const std::uint32_t diff = later - earlier;   // unsigned: wraps, never overflows
  // Two's-complement reinterpretation without implementation-defined casts.
  return diff <= 0x7FFFFFFFu ? static_cast<std::int32_t>(diff)
                             : -static_cast<std::int32_t>(~diff) - 1;
}
