#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

#include "tests/support/temp_home.h"

// Tests that need widgets, timers or socket notifiers get one QApplication for the process.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ::testing::InitGoogleTest(&argc, argv);
  velkin::test::SetUpTempHome();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
