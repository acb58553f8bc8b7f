#pragma once

#include <QStyledItemDelegate>

namespace forge {

// Draws each entry of a DirectoryList indented by its depth (the item's
// kLevelRole times kIndent pixels), the way a folder tree is drawn, on rows
// kRowHeight pixels high.
class DirectoryItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kLevelRole = Qt::UserRole + 1;
    static constexpr int kIndent = 8;
    static constexpr int kRowHeight = 16;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace forge
