// The GUI tests need one application object for the whole run: the program's own.
#include "app/application.h"
#include "print/fontsetup.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemFontsOffscreen();
    VelmaroApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
