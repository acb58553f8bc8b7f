#include "RavelinMain.h"
#include "cli/CommandLine.h"
#include "controls/AppStyle.h"
#include "controls/Prompts.h"
#include "controls/SessionBus.h"
#include "os/AppTitle.h"
#include "os/ConfigLocationStore.h"
#include "os/WindowsConsole.h"

#include <QApplication>
#include <cstdio>
#include <stdexcept>

int main(int argc, char *argv[])
{
    // A command runs without widgets and without a display.
    if (forge::cli::wantsCommandLine(argc, argv)) {
        // A Windows GUI program prints to the console it was started from.
        forge::attachParentConsole();
        return forge::cli::run(argc, argv);
    }

    forge::prepareFonts();
    QApplication app(argc, argv);
    forge::connectSessionBusEarly();
    // Lets the desktop match the window with its installed entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.forgebench.Forgebench"));
    forge::applyAppStyle(app);
    // The store of the remembered location, when the environment names one:
    // a value that names none stops the program rather than use the user's.
    try {
        forge::ConfigLocationStore::useParentFromEnvironment();
    } catch (const std::invalid_argument &error) {
        std::fprintf(stderr, "forgebench: %s\n", error.what());
        forge::Prompts().error(nullptr, forge::applicationTitle(QCoreApplication::applicationFilePath()),
                               forge::errorBoxText(QString::fromUtf8(error.what())));
        return 2;
    }
    TFormRavelin form;
    form.show();
    return app.exec();
}
