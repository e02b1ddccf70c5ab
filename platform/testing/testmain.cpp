/*
 * Runs all cases in a temporary home from isolateHome, then removes it with removeHome.
 */
#include "casetimelimit.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  lumtest::isolateHome();
  lumtest::limitEachCase();
  int result = RUN_ALL_TESTS();
  lumtest::removeHome();
  return result;
}
