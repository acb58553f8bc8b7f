#include "controls/ChangeMark.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace forge {

namespace {

// A dark orange that stands out on the window's grey, on the group bars and
// on the teal header; the bar's shape says the same without it.
const QColor MarkColour(0xd0, 0x5a, 0x00);
const QColor MarkEdge(0x5a, 0x24, 0x00);

constexpr int Gap = 2;         // between the bar and the label
constexpr int NearLabel = 170; // a row label ends at most this far left of its control
constexpr int AboveGap = 8;    // a label over its control ends at most this far above it

void passThrough(QWidget *mark)
{
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setFocusPolicy(Qt::NoFocus);
}

} // namespace

ChangeBar::ChangeBar(QWidget *parent) : QWidget(parent)
{
    passThrough(this);
}

void ChangeBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), MarkEdge);
    painter.fillRect(rect().adjusted(0, 1, -1, -1), MarkColour);
}

ChangeBadge::ChangeBadge(QWidget *icon, QSize picture) : QWidget(icon)
{
    passThrough(this);
    const QRect shown(QPoint((icon->width() - picture.width()) / 2, (icon->height() - picture.height()) / 2), picture);
    const int x = std::clamp(shown.right() - kSize + 2, 0, icon->width() - kSize);
    const int y = std::clamp(shown.top() - 2, 0, icon->height() - kSize);
    setGeometry(x, y, kSize, kSize);
}

void ChangeBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A white ring keeps the dot apart from any picture under it.
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(MarkColour);
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

QRect changeBarPlace(const QWidget *control)
{
    const QRect box = control->geometry();
    QRect span = box;
    const QLabel *best = nullptr;
    int bestDistance = 0;
    for (const QObject *child : control->parentWidget()->children()) {
        const auto *label = qobject_cast<const QLabel *>(child);
        if (!label || label->isHidden() || label->text().isEmpty())
            continue;
        const QRect l = label->geometry();
        int distance = -1;
        if (l.center().y() >= box.top() - 2 && l.center().y() <= box.bottom() + 2 && l.right() < box.left()
            && box.left() - l.right() <= NearLabel)
            distance = box.left() - l.right();
        else if (l.bottom() < box.top() && box.top() - l.bottom() <= AboveGap && l.left() <= box.left() + 8
                 && l.right() > box.left())
            distance = box.top() - l.bottom();
        if (distance >= 0 && (!best || distance < bestDistance)) {
            best = label;
            bestDistance = distance;
        }
    }
    if (best)
        span = span.united(best->geometry());
    const int left = std::max(0, span.left() - Gap - ChangeBar::kWidth);
    return QRect(left, span.top(), ChangeBar::kWidth, span.height());
}

QRect changeBarBeside(const QWidget *list, int top, int height)
{
    return QRect(std::max(0, list->x() - Gap - ChangeBar::kWidth), top, ChangeBar::kWidth, height);
}

} // namespace forge
