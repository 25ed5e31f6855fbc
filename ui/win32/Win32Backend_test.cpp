#include "ui/win32/Win32Backend.h"

#include <gtest/gtest.h>

TEST(Win32Backend, Placeholder) { EXPECT_TRUE(true); }
