// The test program registers the component types as the game program does.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game_components.h"
#include "scene/registry.h"

int main(int argc, char** argv) {
    // Run by hand as well as by ctest, the connectivity check stays on this
    // machine: a closed local port unless the caller chose another.
    setenv("TRACKDRAW_NET_CHECK_URL", "http://127.0.0.1:9/", 0);
    testing::InitGoogleTest(&argc, argv);
    td::RegisterEngineComponents();
    td::RegisterGameComponents();
    return RUN_ALL_TESTS();
}
