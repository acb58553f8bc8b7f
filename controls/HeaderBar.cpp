/*
 * Fixes CaptionBar's colour, title position, height and type size for headers.
 */
#include "HeaderBar.h"

#include "AppStyle.h"

namespace forge {

HeaderBar::HeaderBar(const QString &title, QWidget *parent)
    : CaptionBar(title, kTeal, QPoint(7, 7), kHeight, 16, parent)
{
}

} // namespace forge
