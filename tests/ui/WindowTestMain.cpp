// The window tests run in the application a user starts: made once per
// process, before any window, with the program's title.
#include <gtest/gtest.h>

#include "ui/toolkit/Application.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    tamberlin::ui::Application application(argc, argv);
    tamberlin::ui::Application::SetTitle("Tamberlin");
    return RUN_ALL_TESTS();
}
