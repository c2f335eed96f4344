#include <gtest/gtest.h>

#include "engine/platform/Log.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Tests read the log through captures; the console stays quiet unless asked.
    if (!std::getenv("CHIEFDOM_TEST_LOG")) chiefdom::SetConsoleLogging(false);
    return RUN_ALL_TESTS();
}
