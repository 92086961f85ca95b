// The main function of every GoogleTest program of the project.
#include <gtest/gtest.h>

#include "own_temporary_folder.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!zep::test::UseOwnTemporaryFolder()) return 2;
    return RUN_ALL_TESTS();
}
