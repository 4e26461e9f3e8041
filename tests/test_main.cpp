#include <gtest/gtest.h>

#include <cstdio>

#include "base/digest.h"

// The tests hash from the first case on; a system digest library that
// cannot be loaded is said once, not as a wrong digest in every case.
int runTests() {
  if (corvane::Error err = corvane::startDigests()) {
    std::fprintf(stderr, "%s\n", err.message().c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  return runTests();
}
#else
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return runTests();
}
#endif
