#include "RavelinMain.h"

TFormRavelin::TFormRavelin(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Forgebench"));
    resize(466, 452);
}
