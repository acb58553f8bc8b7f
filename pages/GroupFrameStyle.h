#pragma once

#include <QProxyStyle>

namespace forge {

// The frame of the pages' group boxes and choice groups: an etched line whose
// top runs through the middle of the title, which stands at (8, 0) and breaks
// the line. The rows inside are placed in pixels from the box's top left, the
// first of them just under the title, so the frame must not take more room
// than the title's own line.
class GroupFrameStyle : public QProxyStyle
{
public:
    // One instance serves every group box; it lives as long as the application.
    static GroupFrameStyle *instance();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override;

private:
    GroupFrameStyle();
};

} // namespace forge
