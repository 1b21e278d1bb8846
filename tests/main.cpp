// The test program registers the component types as the game program does.
#include <gtest/gtest.h>

#include "engine/registry.h"
#include "play/components.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    td::RegisterEngineComponents();
    td::RegisterGameComponents();
    return RUN_ALL_TESTS();
}
