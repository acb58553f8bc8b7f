#include "RavelinMain.h"
#include "cli/CommandLine.h"
#include "controls/AppStyle.h"
#include "platform/WindowsConsole.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // A command runs without widgets and without a display.
    if (forge::cli::wantsCommandLine(argc, argv)) {
        // A Windows GUI program prints to the console it was started from.
        forge::attachParentConsole();
        return forge::cli::run(argc, argv);
    }

    QApplication app(argc, argv);
    // Lets the desktop match the window with its installed entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.forgebench.Forgebench"));
    forge::applyAppStyle(app);
    TFormRavelin form;
    form.show();
    return app.exec();
}
