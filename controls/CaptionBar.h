#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>

namespace forge {

// A coloured panel with a 1 px raised edge and a bold caption at a fixed
// place: the common form of the pages' header bars and group bars. It takes
// no focus and shows no tooltip.
class CaptionBar : public QFrame
{
    Q_OBJECT

public:
    QLabel *captionLabel() const { return m_caption; }

protected:
    // `pixelSize` 0 keeps the window font's size.
    CaptionBar(const QString &caption, QColor colour, QPoint captionPos, int height, int pixelSize,
               QWidget *parent);

    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_caption;
    QPoint m_captionPos;
};

} // namespace forge
