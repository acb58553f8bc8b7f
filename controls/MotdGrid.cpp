#include "MotdGrid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace forge {

namespace {
constexpr int kDefaultColumnWidth = 20;
// A row is 21 px of cell and the 1 px grid line under it, which the view
// draws inside the row's section: five rows fill the grid's 110 px inside
// its 2 px edge exactly.
constexpr int kRowHeight = 21;
constexpr int kGridLine = 1;
constexpr int kTextColumnWidth = 240;
// Kept in each text cell, so that they move with it.
constexpr int kOriginRole = Qt::UserRole;     // the number the cell's text came with
constexpr int kGivenTextRole = Qt::UserRole + 1; // the text it came with
} // namespace

MotdGrid::MotdGrid(QWidget *parent)
    : QTableWidget(kRows, 2, parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowHeight + kGridLine);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(true);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken); // a 2 px sunken edge
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false);
    setDragEnabled(false);
    setAcceptDrops(false);
    verticalScrollBar()->setTracking(true);
    horizontalScrollBar()->setTracking(true);

    for (int row = 0; row < kRows; ++row) {
        setItem(row, 0, numberItem());
        setItem(row, 1, textItem());
    }
    setCurrentCell(0, 1);
}

QTableWidgetItem *MotdGrid::numberItem() const
{
    auto *item = new QTableWidgetItem;
    // Shown, never chosen or edited: a fixed cell in the button-face colour.
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(palette().brush(QPalette::Button));
    item->setForeground(palette().brush(QPalette::ButtonText));
    return item;
}

QTableWidgetItem *MotdGrid::textItem() const
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    return item;
}

void MotdGrid::prepare()
{
    // Only the text column is widened; the number column keeps the default 20 pixels. Numbering
    // again after a drag restores 1 to 16 from the top without moving any text.
    setColumnWidth(1, kTextColumnWidth);
    for (int row = 0; row < kRows; ++row)
        item(row, 0)->setText(QString::number(row + 1));
}

QString MotdGrid::line(int row) const
{
    if (row < 1 || row > kRows)
        return {};
    // A row being moved has no cell for a moment.
    const QTableWidgetItem *cell = item(row - 1, 1);
    return cell ? cell->text() : QString();
}

QStringList MotdGrid::lines() const
{
    QStringList all;
    all.reserve(kRows);
    for (int row = 1; row <= kRows; ++row)
        all << line(row);
    return all;
}

void MotdGrid::setLines(const QStringList &lines)
{
    // value() gives an empty string past the end of the list, so a short list also clears the rows
    // below it; entries after the sixteenth are ignored.
    for (int row = 0; row < kRows; ++row)
        item(row, 1)->setText(lines.value(row));
}

void MotdGrid::clearLines()
{
    setLines({});
}

QList<int> MotdGrid::origins() const
{
    QList<int> all(kRows, -1);
    for (int row = 0; row < kRows; ++row) {
        const QTableWidgetItem *cell = item(row, 1);
        if (!cell)
            continue;
        const QVariant origin = cell->data(kOriginRole);
        if (origin.isValid() && cell->text() == cell->data(kGivenTextRole).toString())
            all[row] = origin.toInt();
    }
    return all;
}

void MotdGrid::setRows(const QStringList &lines, const QList<int> &origins)
{
    const QList<int> shown = this->origins();
    for (int row = 0; row < kRows; ++row) {
        QTableWidgetItem *cell = item(row, 1);
        const QString text = lines.value(row);
        const int origin = origins.value(row, -1);
        if (cell->text() == text && shown[row] == std::max(origin, -1))
            continue;
        // Where the text came from is set before the text: whoever hears of
        // the new text finds it there.
        cell->setData(kOriginRole, origin >= 0 ? QVariant(origin) : QVariant());
        cell->setData(kGivenTextRole, origin >= 0 ? QVariant(text) : QVariant());
        cell->setText(text);
    }
}

void MotdGrid::commitEdit()
{
    if (state() != EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

QModelIndex MotdGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // The keyboard stays in the text column.
    const QModelIndex next = QTableWidget::moveCursor(cursorAction, modifiers);
    // Left from the text column would land on the number beside it; the text cell of the same row
    // is returned instead, so the current cell stays put.
    if (next.isValid() && next.column() == 0)
        return model()->index(next.row(), 1);
    return next;
}

void MotdGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.column() == 0) {
        // A number cell is a handle for moving its row; it is never chosen.
        m_dragRow = index.row();
        // Starting on the dragged row itself means no line is drawn until the mouse reaches
        // another row.
        m_dropRow = index.row();
        event->accept();
        return;
    }
    QTableWidget::mousePressEvent(event);
}

void MotdGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragRow >= 0) {
        const int row = dropRow(event->position().toPoint().y());
        if (row != m_dropRow) {
            m_dropRow = row;
            viewport()->update();
        }
        event->accept();
        return;
    }
    QTableWidget::mouseMoveEvent(event);
}

void MotdGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragRow >= 0) {
        const int from = m_dragRow;
        // Releasing any other button calls the drag off: the target becomes the starting row and
        // nothing moves.
        const int to = event->button() == Qt::LeftButton
            ? dropRow(event->position().toPoint().y())
            : from;
        // The drag ends before the row moves, so a repaint or a rowMoved() listener no longer
        // finds one in progress.
        m_dragRow = m_dropRow = -1;
        viewport()->update();
        event->accept();
        if (to != from)
            moveRow(from, to);
        return;
    }
    QTableWidget::mouseReleaseEvent(event);
}

int MotdGrid::dropRow(int y) const
{
    // rowAt() gives -1 where there is no row; a point above the grid then counts as the first row
    // and one below the last row as the last.
    const int row = rowAt(y);
    if (row >= 0)
        return row;
    return y < 0 ? 0 : kRows - 1;
}

void MotdGrid::moveRow(int from, int to)
{
    // removeRow() deletes the items still in the row, so both are taken out first and put back
    // after. `to` is the final position: moving row 2 to 5 shifts rows 3 to 5 up by one, and
    // inserting at 5 puts the row right after them.
    QTableWidgetItem *number = takeItem(from, 0);
    QTableWidgetItem *text = takeItem(from, 1);
    removeRow(from);
    insertRow(to);
    setItem(to, 0, number);
    setItem(to, 1, text);
    setCurrentCell(to, 1);
    emit rowMoved(from, to);
}

void MotdGrid::paintEvent(QPaintEvent *event)
{
    QTableWidget::paintEvent(event);
    // The base class paints first so that the line lies on top of the cells. Unscrolled, with rows
    // 21 pixels high, dragging row 2 to 5 draws at 105 + 21 - 1 = 125, the bottom of row 5;
    // dragging 5 to 2 draws at 42, the top of row 2.
    if (m_dragRow < 0 || m_dropRow == m_dragRow)
        return;
    // Where the dragged row will go: a line along the edge it will take.
    const int y = m_dropRow > m_dragRow ? rowViewportPosition(m_dropRow) + rowHeight(m_dropRow) - 1
                                        : rowViewportPosition(m_dropRow);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}

} // namespace forge
