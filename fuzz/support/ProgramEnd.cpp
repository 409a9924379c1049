// ProgramEnd: exit() as an exception inside RunUntilExit.
#include "ProgramEnd.h"

#include <cstdio>

extern "C" [[noreturn]] void __real_exit(int status);

namespace {

struct ProgramEnded {
  int status;
};

bool catching = false;

}  // namespace

extern "C" void __wrap_exit(int status) {
  if (!catching) __real_exit(status);
  std::fflush(stdout);
  throw ProgramEnded{status};
}

namespace kelta_fuzz {

int RunUntilExit(const std::function<void()>& fn) {
  catching = true;
  int status = -1;
  try {
    fn();
  } catch (const ProgramEnded& ended) {
    status = ended.status;
  }
  catching = false;
  return status;
}

}  // namespace kelta_fuzz

// What a reader allocated on its way to ending the program stays allocated
// when the ending becomes a return: the scene reader's new loader and
// object of the entry that failed, which the ended program would never have
// freed. LeakSanitizer is told so for allocations made below ReadObject,
// and for those inside lib3ds (the loader's file), whose stacks end in
// lib3ds for want of frame pointers there. The loader's own leaks are looked
// for by the lib3ds harness, which loads and destroys loaders directly.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:Kelta_Scene::ReadObject\nleak:lib3ds-1.so\n";
}
