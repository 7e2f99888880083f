#include <gtest/gtest.h>
#include "TestSupport/TempDir.h"
#include <QFileInfo>

TEST(Build, TempDirExists)
{
    moxly::test::TempDir dir;
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}
