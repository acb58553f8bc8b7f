#pragma once

#include <QStringList>
#include <QTableWidget>

namespace forge {

// The message-of-the-day grid: 16 rows of a fixed number column and a text
// column. The text cells are edited in place; the number cells never are.
// Dragging a number cell to another row moves the whole row there (its
// number with it), so the rows hold the new order from top to bottom.
//
// Each row also keeps where its text came from: the number it was given with
// by setRows(), which moves with the row. origins() gives it while the row
// shows that text (again after an edit back to it), else -1.
class MotdGrid : public QTableWidget
{
    Q_OBJECT

public:
    static constexpr int kRows = 16;

    explicit MotdGrid(QWidget *parent = nullptr);

    // Text column 240 px wide, rows numbered 1 to 16 from the top. Rows are
    // 22 px apart: 21 px of cell and the grid line.
    void prepare();

    // Row 1 to 16, from the top; empty for any other row.
    QString line(int row) const;
    QStringList lines() const;
    // Fills the text column from the top, as typing does; missing lines are
    // empty.
    void setLines(const QStringList &lines);
    // Empties the text column; the numbers stay.
    void clearLines();
    // Per row from the top, the number its text came with, or -1.
    QList<int> origins() const;
    // Fills the text column from the top, each row with where its text came
    // from (-1 or missing: nowhere). A row that already shows its line with
    // that number stays as it is.
    void setRows(const QStringList &lines, const QList<int> &origins);
    // Ends the edit of a row in progress, keeping what was typed.
    void commitEdit();

signals:
    // A row was dragged from one position to another (both from 0).
    void rowMoved(int from, int to);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTableWidgetItem *numberItem() const;
    QTableWidgetItem *textItem() const;
    int dropRow(int y) const;
    void moveRow(int from, int to);

    int m_dragRow = -1;
    int m_dropRow = -1;
};

} // namespace forge
