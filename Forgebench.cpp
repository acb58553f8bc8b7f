#include "RavelinMain.h"
#include "controls/AppStyle.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Lets the desktop match the window with its installed entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.forgebench.Forgebench"));
    forge::applyAppStyle(app);
    TFormRavelin form;
    form.show();
    return app.exec();
}
