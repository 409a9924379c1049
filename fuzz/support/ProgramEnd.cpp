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
