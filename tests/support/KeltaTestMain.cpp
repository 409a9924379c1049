// Test main: gtest with unbuffered-free stdout so captured output is exact.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests re-run the test binary instead of forking a process that
  // may hold an OpenGL driver's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
