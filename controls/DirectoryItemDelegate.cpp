/*
 * Shifts the standard item painting right by the entry's level and widens the size hint to match,
 * so that indented names keep their full width.
 */
#include "DirectoryItemDelegate.h"

namespace forge {

void DirectoryItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem indented = option;
    // Level 3 starts 24 px in; an item without a level counts as 0.
    indented.rect.setLeft(option.rect.left() + index.data(kLevelRole).toInt() * kIndent);
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize DirectoryItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    return {size.width() + index.data(kLevelRole).toInt() * kIndent, kRowHeight};
}

} // namespace forge
