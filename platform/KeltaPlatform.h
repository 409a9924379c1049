// KeltaPlatform: the toolkit's own layer in place of the Windows-only
// interfaces it was designed against. Nothing else in Kelta includes
// window-system headers.
#ifndef KELTA_PLATFORM_H
#define KELTA_PLATFORM_H

#include <cstdint>

// Milliseconds of a monotonic clock (in place of GetTickCount). Only
// differences between two readings mean anything; the count wraps at 2^32.
std::uint32_t Kelta_GetTickCount();

// The signed difference later - earlier of two tick counts, correct across
// the 2^32 wrap for intervals below 2^31 ms, without signed overflow.
std::int32_t Kelta_TickDifference(std::uint32_t later, std::uint32_t earlier);

#endif
