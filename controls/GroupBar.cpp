/*
 * Fixes CaptionBar's colour, caption position and height for group bars.
 */
#include "GroupBar.h"

#include "AppStyle.h"

namespace forge {

GroupBar::GroupBar(const QString &caption, QWidget *parent)
    : CaptionBar(caption, kGrey, QPoint(8, 3), kHeight, 0, parent)
{
}

} // namespace forge
