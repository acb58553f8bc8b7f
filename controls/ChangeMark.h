#pragma once

#include <QRect>
#include <QWidget>

namespace forge {

// The mark of a setting whose control differs from the file: a bar 3 px
// wide left of the control's label (ChangeBar), and a badge on the strip
// icon of a page that holds such a control (ChangeBadge). Their shape shows
// without colour; they take no focus and let every mouse event through to
// what lies under them.
class ChangeBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 3;

    explicit ChangeBar(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ChangeBadge : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSize = 12;

    // Placed over the top right corner of the picture of `picture`'s size
    // that `icon` shows in its middle, as the icon's child.
    ChangeBadge(QWidget *icon, QSize picture);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Where the bar of `control` goes, in its parent's coordinates: left of the
// label on its line or over it (a check box's caption is its own), as high
// as the label and the control together.
QRect changeBarPlace(const QWidget *control);

// The bar's place for one row of a list beside `list` (a row's top and
// height in the parent's coordinates).
QRect changeBarBeside(const QWidget *list, int top, int height);

} // namespace forge
