#include "FixedScrollBox.h"

#include <QApplication>
#include <QScrollBar>

namespace forge {

namespace {

// The new position of one axis that shows [start, start + length) in a
// visible stretch [position, position + visible).
int leastScroll(int position, int visible, int start, int length)
{
    if (length > visible || start < position)
        return start;
    if (start + length > position + visible)
        return start + length - visible;
    return position;
}

// The widgets a control is shown with, kept by the control.
class ShownWith : public QObject
{
public:
    explicit ShownWith(QWidget *control)
        : QObject(control)
    {
        setObjectName(name());
    }
    static QString name() { return QStringLiteral("forgeShownWith"); }
    static ShownWith *of(const QWidget *control)
    {
        return dynamic_cast<ShownWith *>(control->findChild<QObject *>(name(), Qt::FindDirectChildrenOnly));
    }

    QList<QPointer<QWidget>> widgets;
};

} // namespace

FixedScrollBox::FixedScrollBox(QWidget *parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
{
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(m_content);
    verticalScrollBar()->setTracking(true);
    horizontalScrollBar()->setTracking(true);
    // Along an axis that does not scroll the bar stays at 0, whatever range
    // QScrollArea works out for it.
    for (const Qt::Orientation axis : {Qt::Vertical, Qt::Horizontal}) {
        QScrollBar *bar = axis == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar, axis] {
            if (!scrollsAlong(axis) && bar->maximum() != 0)
                bar->setRange(0, 0);
        });
    }
    setBorder(true);
    applyBars();
    connect(qApp, &QApplication::focusChanged, this, &FixedScrollBox::onFocusChanged);
}

QWidget *FixedScrollBox::content() const
{
    return m_content;
}

void FixedScrollBox::setRange(int width, int height)
{
    m_rangeWidth = width;
    m_rangeHeight = qMax(0, height);
    fitContent();
}

void FixedScrollBox::setBars(bool vertical, bool horizontal)
{
    m_vertical = vertical;
    m_horizontal = horizontal;
    applyBars();
}

void FixedScrollBox::setScrollable(bool scrollable)
{
    m_scrollable = scrollable;
    applyBars();
}

bool FixedScrollBox::isScrollable() const
{
    return m_scrollable;
}

void FixedScrollBox::setBorder(bool sunken)
{
    if (sunken)
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken); // a 2 px sunken edge
    else
        setFrameStyle(QFrame::NoFrame);
}

int FixedScrollBox::verticalPosition() const
{
    return verticalScrollBar()->value();
}

void FixedScrollBox::setVerticalPosition(int position)
{
    verticalScrollBar()->setValue(position);
}

int FixedScrollBox::horizontalPosition() const
{
    return horizontalScrollBar()->value();
}

void FixedScrollBox::setHorizontalPosition(int position)
{
    horizontalScrollBar()->setValue(position);
}

void FixedScrollBox::showControl(QWidget *control)
{
    if (!control || !m_content->isAncestorOf(control))
        return;
    showArea(inContent(control));
}

void FixedScrollBox::setShownWith(QWidget *control, const QList<QWidget *> &companions)
{
    ShownWith *with = ShownWith::of(control);
    if (!with)
        with = new ShownWith(control);
    with->widgets.clear();
    for (QWidget *companion : companions) {
        if (companion)
            with->widgets << companion;
    }
}

QRect FixedScrollBox::inContent(const QWidget *widget) const
{
    return QRect(widget->mapTo(m_content, QPoint(0, 0)), widget->size());
}

void FixedScrollBox::showArea(const QRect &area)
{
    const QSize visible = viewport()->size();
    setHorizontalPosition(leastScroll(horizontalPosition(), visible.width(), area.left(), area.width()));
    setVerticalPosition(leastScroll(verticalPosition(), visible.height(), area.top(), area.height()));
}

bool FixedScrollBox::focusNextPrevChild(bool next)
{
    // QScrollArea scrolls here itself, with a 50 px margin and only as far as
    // a field's text cursor; onFocusChanged does it for every way focus can
    // arrive.
    return QWidget::focusNextPrevChild(next);
}

bool FixedScrollBox::viewportEvent(QEvent *event)
{
    // The visible part narrows when the vertical bar shows.
    if (event->type() == QEvent::Resize && m_rangeWidth <= 0)
        fitContent();
    return QScrollArea::viewportEvent(event);
}

void FixedScrollBox::onFocusChanged(QWidget *old, QWidget *now)
{
    if (!now || !m_content->isAncestorOf(now))
        return;
    // Focus coming back to the same control with its window is no reason to
    // undo the user's scrolling.
    const bool returning = !old && now == m_lastFocused;
    m_lastFocused = now;
    if (returning)
        return;
    // A control that hands its focus to an inner part (setFocusProxy) is
    // shown whole.
    QWidget *control = now;
    while (control->parentWidget() != m_content
           && control->parentWidget()->focusProxy() == control)
        control = control->parentWidget();
    // The most of its surroundings that fits: with what it stands in and
    // what it is shown with, with what it stands in, or alone.
    const QRect alone = inContent(control);
    QRect within = alone;
    QRect with = alone;
    for (QWidget *w = control; w && w != m_content; w = w->parentWidget()) {
        within |= inContent(w);
        if (const ShownWith *shown = ShownWith::of(w)) {
            for (const QPointer<QWidget> &companion : shown->widgets) {
                if (companion && m_content->isAncestorOf(companion))
                    with |= inContent(companion);
            }
        }
    }
    with |= within;
    const QSize visible = viewport()->size();
    const auto fits = [&visible](const QRect &r) { return r.height() <= visible.height() && r.width() <= visible.width(); };
    showArea(fits(with) ? with : fits(within) ? within : alone);
}

bool FixedScrollBox::scrollsAlong(Qt::Orientation axis) const
{
    return m_scrollable && (axis == Qt::Vertical ? m_vertical : m_horizontal);
}

void FixedScrollBox::applyBars()
{
    const auto policy = [this](Qt::Orientation axis) {
        return scrollsAlong(axis) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    };
    setVerticalScrollBarPolicy(policy(Qt::Vertical));
    setHorizontalScrollBarPolicy(policy(Qt::Horizontal));
    if (!scrollsAlong(Qt::Vertical))
        verticalScrollBar()->setRange(0, 0);
    if (!scrollsAlong(Qt::Horizontal))
        horizontalScrollBar()->setRange(0, 0);
    // QScrollArea works out the ranges of the others again on a layout request.
    QEvent request(QEvent::LayoutRequest);
    QApplication::sendEvent(this, &request);
}

void FixedScrollBox::fitContent()
{
    const int width = m_rangeWidth > 0 ? m_rangeWidth : viewport()->width();
    m_content->setFixedSize(width, m_rangeHeight);
}

} // namespace forge
