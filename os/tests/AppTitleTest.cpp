/*
 * Pins down, by example, how an executable's path becomes the application's title and when an
 * error text gains a full stop.
 */
#include "QtPrinters.h"
#include "os/AppTitle.h"

#include <gtest/gtest.h>

using namespace forge;

TEST(AppTitle, ExecutableNameCutAtFirstDotWithLettersAfterTheFirstInLowerCase)
{
    EXPECT_EQ(applicationTitle("/usr/bin/forgebench"), "forgebench");
    EXPECT_EQ(applicationTitle("/usr/bin/forgebench-gui"), "forgebench") << "the window program beside the command";
    EXPECT_EQ(applicationTitle("C:/Tools/FORGEBENCH.EXE"), "Forgebench");
    EXPECT_EQ(applicationTitle("/opt/x/RaveLin.Config.tool"), "Ravelin");
    EXPECT_EQ(applicationTitle("/opt/x/.hidden"), "");
}

// A full stop is 0x2E: the apostrophe (0x27) sorts before it and gets none, while the slash (0x2F)
// sorts after it and does. An empty text stays empty.
TEST(AppTitle, FullStopAppendedOnlyAfterCharactersSortingAfterIt)
{
    EXPECT_EQ(errorBoxText("Unable to write to /srv/Config.txt"), "Unable to write to /srv/Config.txt.");
    EXPECT_EQ(errorBoxText("Failed to create key Ravelin"), "Failed to create key Ravelin.");
    EXPECT_EQ(errorBoxText("Invalid data type for 'Config Location'"), "Invalid data type for 'Config Location'");
    EXPECT_EQ(errorBoxText("Done."), "Done.");
    EXPECT_EQ(errorBoxText("Path /srv/"), "Path /srv/.");
    EXPECT_EQ(errorBoxText(""), "");
}
