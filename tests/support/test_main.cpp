#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  velkin::test::SetUpTempHome();
  return RUN_ALL_TESTS();
}
