#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QTextLayout;

namespace forge {

// Multi-line text the user reads but does not edit: no border, the button-face
// colour behind it, and no place in the tab order. Each line is wrapped at
// the box's width between words (or within a word longer than the box), as
// a borderless read-only memo shows it; text beyond the box is cut. Its
// context menu copies the whole text.
class ReadOnlyText : public QWidget
{
    Q_OBJECT

public:
    explicit ReadOnlyText(QWidget *parent = nullptr);
    ~ReadOnlyText() override;

    // One line each, leading blanks kept as they are.
    void setLines(const QStringList &lines);
    const QStringList &lines() const { return m_lines; }
    QString text() const { return m_lines.join(u'\n'); }

    // The space between the text and the box's edges.
    static constexpr int kMargin = 1;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layOut();

    QStringList m_lines;
    std::vector<std::unique_ptr<QTextLayout>> m_layouts; // a line each, as far as the box reaches
    int m_laidOutWidth = -1;                             // -1: to be laid out
};

} // namespace forge
