/*
 * Starts GoogleTest without a QApplication; the temporary home must exist before any test runs.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/temp_home.h"

int main(int argc, char** argv) {
  // The last argument 0 keeps a driver already set in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ::testing::InitGoogleTest(&argc, argv);
  velkin::test::SetUpTempHome();
  return RUN_ALL_TESTS();
}
