// ProgramEnd: runs a function once when the program ends, however it ends
// short of SIGKILL and crashes: return from main, exit() with any status, or
// SIGINT, SIGTERM, SIGHUP or SIGQUIT.
//
// The signal handler only writes the signal's number into a pipe; a watcher
// thread reads it, runs the function outside the handler (so it may call
// libraries that are not async-signal-safe, such as Xlib), then ends the
// process by the same signal with its default action. A signal that was
// ignored when the first function was registered stays ignored.
#ifndef KELTA_PROGRAM_END_H
#define KELTA_PROGRAM_END_H

// Registers fn. Every registered function runs once, in reverse order of
// registration, on whichever of the paths comes first. Returns false when
// the signal watcher cannot be set up (exit paths are still covered).
bool RunAtProgramEnd(void (*fn)());

#endif
