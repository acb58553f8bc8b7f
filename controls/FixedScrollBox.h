#pragma once

#include <QPointer>
#include <QScrollArea>

namespace forge {

// A scroll box whose scroll range is set by the page and does not follow its
// content. Page controls are placed on content() in content coordinates; the
// content is as large as the range, so the box scrolls until the bottom of
// the range meets the bottom of the visible part.
//
// A control inside that gets keyboard focus is scrolled into view by the
// least amount that shows it whole, however the focus arrives (Tab, Backtab,
// a mnemonic, a click, the program); focus that only comes back with the
// window leaves the box where the user scrolled it. What the control stands
// in (a group box, a bar) and the widgets given with setShownWith (its label,
// the bar over its group) are shown along with it where the visible part has
// room for them.
//
// The box itself takes no focus.
class FixedScrollBox : public QScrollArea
{
    Q_OBJECT

public:
    explicit FixedScrollBox(QWidget *parent = nullptr);

    // The widget the page controls are placed on.
    QWidget *content() const;

    // The size of the content. A width of 0 or less makes the content as wide
    // as the visible part (the box then only scrolls vertically).
    void setRange(int width, int height);

    // Whether each bar shows when the range needs it. With its bar off the
    // box does not scroll along that axis at all, as a hidden bar leaves
    // nothing to scroll back with.
    void setBars(bool vertical, bool horizontal);

    // A box that never scrolls shows the top left of its content and clips
    // the rest: no bars, no wheel, no scrolling to a focused control.
    void setScrollable(bool scrollable);
    bool isScrollable() const;

    // A sunken edge, or no edge at all.
    void setBorder(bool sunken);

    int verticalPosition() const;
    void setVerticalPosition(int position);
    int horizontalPosition() const;
    void setHorizontalPosition(int position);

    // Scrolls by the least amount that shows the whole of a control inside
    // the box (its top left, when it is larger than the visible part).
    void showControl(QWidget *control);

    // Scrolls by the least amount that shows an area of the content (its top
    // left, when it is larger than the visible part).
    void showArea(const QRect &area);

    // The widgets to show along with `control` when it takes the focus.
    static void setShownWith(QWidget *control, const QList<QWidget *> &companions);

protected:
    bool focusNextPrevChild(bool next) override;
    bool viewportEvent(QEvent *event) override;

private:
    void onFocusChanged(QWidget *old, QWidget *now);
    QRect inContent(const QWidget *widget) const;
    bool scrollsAlong(Qt::Orientation axis) const;
    void applyBars();
    void fitContent();

    QWidget *m_content;
    QPointer<QWidget> m_lastFocused;
    int m_rangeWidth = 0;
    int m_rangeHeight = 0;
    bool m_vertical = true;
    bool m_horizontal = true;
    bool m_scrollable = true;
};

} // namespace forge
