#include "RavelinMain.h"
#include "controls/AppStyle.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    forge::applyAppStyle(app);
    TFormRavelin form;
    form.show();
    return app.exec();
}
