/*
 * Draws group boxes with a sunken line that is interrupted by the title, and passes every other
 * control on to the style beneath. Drawing and layout use the same geometry: drawComplexControl
 * asks subControlRect for the title and the frame, so both follow the font. The single instance is
 * built on the first call of instance(), which needs an existing QApplication.
 */
#include "pages/GroupFrameStyle.h"

#include "controls/AppStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <qdrawutil.h>

namespace forge {

namespace {
constexpr int TitleLeft = 8;
constexpr int Edge = 2;       // the etched line is two pixels wide
constexpr int ContentLeft = 4; // option buttons stand clear of the left line
} // namespace

// A fresh style is created by name because QProxyStyle takes ownership of its base; handing it the
// application's own style would take that away from the application.
GroupFrameStyle::GroupFrameStyle()
    : QProxyStyle(QStyleFactory::create(underlyingStyle(QApplication::style())->name()))
{
    // QWidget::setStyle takes no ownership, so the application object is made the owner.
    setParent(qApp);
}

GroupFrameStyle *GroupFrameStyle::instance()
{
    static GroupFrameStyle *style = new GroupFrameStyle;
    return style;
}

void GroupFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                         QPainter *painter, const QWidget *widget) const
{
    const auto *group = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !group) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect title = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
    const QRect frame = subControlRect(CC_GroupBox, option, SC_GroupBoxFrame, widget);
    painter->save();
    // Cutting the title out of the clip is what breaks the line. Without a text the title's
    // rectangle is still 1 px wide and would leave a gap, so nothing is cut then. The clip must be
    // undone before the title is drawn, or the title would be clipped away.
    if (!group->text.isEmpty())
        painter->setClipRegion(QRegion(option->rect).subtracted(title));
    qDrawShadeRect(painter, frame, option->palette, true, 1, 0);
    painter->restore();
    drawItemText(painter, title, Qt::AlignCenter | Qt::TextShowMnemonic, option->palette,
                 option->state & State_Enabled, group->text, QPalette::WindowText);
}

QRect GroupFrameStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                      SubControl part, const QWidget *widget) const
{
    const auto *group = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !group)
        return QProxyStyle::subControlRect(control, option, part, widget);
    const QFontMetrics &metrics = option->fontMetrics;
    const QRect box = option->rect;
    // With a font 16 px high, the title fills rows 0 to 15, the line starts at 16 / 2 = 8 and the
    // contents at 16.
    switch (part) {
    case SC_GroupBoxLabel:
        return QRect(box.left() + TitleLeft, box.top(), metrics.horizontalAdvance(group->text) + 1, metrics.height());
    case SC_GroupBoxFrame:
        return box.adjusted(0, metrics.height() / 2, 0, 0);
    case SC_GroupBoxContents:
        return box.adjusted(ContentLeft, metrics.height(), -1, -Edge);
    default:
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
}

} // namespace forge
