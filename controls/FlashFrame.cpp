/*
 * Outlines a control with a sibling widget that its timer closes, unless another flash in the same
 * window deletes it first.
 */
#include "controls/FlashFrame.h"

#include <QPainter>
#include <QTimer>

namespace forge {

const char *const FlashFrame::kName = "FlashFrame";

namespace {
constexpr int Margin = 3;
constexpr int Pen = 2;
} // namespace

FlashFrame::FlashFrame(QWidget *control) : QWidget(control->parentWidget())
{
    setObjectName(QLatin1String(kName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    // Both share a parent and its coordinates: a control at (10, 10) gets its frame at (7, 7).
    setGeometry(control->geometry().adjusted(-Margin, -Margin, Margin, Margin));
}

void FlashFrame::flash(QWidget *control, int milliseconds)
{
    if (!control || !control->parentWidget())
        return;
    qDeleteAll(control->window()->findChildren<FlashFrame *>());
    auto *frame = new FlashFrame(control);
    frame->show();
    frame->raise();
    // The frame is the context, so deleting it early cancels this call.
    QTimer::singleShot(milliseconds, frame, &QWidget::close);
}

void FlashFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), Pen);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // Inset by half the pen, 1 px, to keep the stroke inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(Pen / 2.0, Pen / 2.0, -Pen / 2.0, -Pen / 2.0));
}

} // namespace forge
