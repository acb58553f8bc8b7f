// The window's least size and its place on a screen smaller than the place
// it was designed for.

#include "RavelinMain.h"

#include <QPushButton>
#include <QScreen>

void TFormRavelin::keepButtonsWhole()
{
    // "Save and Exit" ends furthest right; the bar keeps 5 px beyond it, as
    // above the buttons.
    constexpr int margin = 5;
    setMinimumWidth(ButtonSave->geometry().right() + 1 + margin);
}

void TFormRavelin::fitOnScreen()
{
    const QScreen *shown = screen();
    if (!shown)
        return;
    const QRect area = shown->availableGeometry();
    // The frame as far as it is known: no edges before the window manager
    // has framed the window. On a screen too small for the whole frame its
    // top left stays in the area.
    const QRect frame = frameGeometry();
    QPoint at = frame.topLeft();
    at.setX(qMax(area.left(), qMin(at.x(), area.right() + 1 - frame.width())));
    at.setY(qMax(area.top(), qMin(at.y(), area.bottom() + 1 - frame.height())));
    if (at != frame.topLeft())
        move(at);
}
