// The window's least size and its place on a screen smaller than the place
// it was designed for.

#include "RavelinMain.h"

#include <QFrame>
#include <QLayout>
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
    // The frame's edges as far as they are known: none before the window
    // manager has framed the window.
    const QRect frame = frameGeometry();
    const QMargins edges(geometry().left() - frame.left(), geometry().top() - frame.top(),
                         frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
    QSize client = size();
    client.setWidth(qMax(minimumWidth(), qMin(client.width(), area.width() - edges.left() - edges.right())));
    client.setHeight(qMax(minimumHeight(), qMin(client.height(), area.height() - edges.top() - edges.bottom())));
    if (client != size())
        resize(client);
    const QSize outer = client.grownBy(edges);
    QPoint at = frame.topLeft();
    at.setX(qMax(area.left(), qMin(at.x(), area.right() + 1 - outer.width())));
    at.setY(qMax(area.top(), qMin(at.y(), area.bottom() + 1 - outer.height())));
    if (at != frame.topLeft())
        move(at);
}
