// ProgramEnd: lets a harness run code whose answer to bad input is ending
// the program (the scene file reader's errors), and take that ending as one
// more outcome instead of the end of the run.
//
// The harness is linked with -Wl,--wrap=exit, so every call of exit() in
// the program reaches __wrap_exit. Inside RunUntilExit it throws
// ProgramEnded, which unwinds to RunUntilExit (running the destructors on
// the way, so nothing is lost that the unwinding can free); anywhere else
// it is the real exit. The code that calls exit() must hold no objects with
// destructors in the frame of that call, which holds for the reader's two
// fatal helpers.
#ifndef KELTA_FUZZ_PROGRAM_END_H
#define KELTA_FUZZ_PROGRAM_END_H

#include <functional>

namespace kelta_fuzz {

// Runs fn; returns -1 when it returned, else the status it passed to exit().
int RunUntilExit(const std::function<void()>& fn);

}  // namespace kelta_fuzz

#endif
