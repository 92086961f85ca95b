/*
 * Opening a file in a directory that does not exist must return the HRESULT form of
 * ERROR_PATH_NOT_FOUND.
 */
#include <gtest/gtest.h>
#include "container/movie_file.h"
TEST(Smoke, Missing) { zep::MovieFile m; EXPECT_EQ(m.Open("/nonexistent/x.mov"), static_cast<HRESULT>(0x80070003)); }
