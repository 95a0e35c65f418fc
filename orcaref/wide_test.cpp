#include <gtest/gtest.h>
#include "exports_wide.h"
TEST(Wide, Opens) { OrcaHandle h = PBORCA_SessionOpen(); EXPECT_NE(h, 0); PBORCA_SessionClose(h); }
