/*
 * Draws lines of text, each through a QTextLayout of its own. New lines, a resize or a font change
 * only mark the layouts stale by setting m_laidOutWidth to -1; the next paint has layOut() rebuild
 * them before drawing. Copying reads m_lines instead, so it includes text cut off by the box.
 */
#include "ReadOnlyText.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace forge {

ReadOnlyText::ReadOnlyText(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    auto *copy = new QAction(tr("&Copy"), this);
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(text()); });
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Defined here because destroying the layouts needs the complete QTextLayout, which the header
// only declares.
ReadOnlyText::~ReadOnlyText() = default;

void ReadOnlyText::setLines(const QStringList &lines)
{
    m_lines = lines;
    m_layouts.clear();
    m_laidOutWidth = -1;
    // A screen reader reads the text as it reads a label's.
    setAccessibleName(text());
    update();
}

void ReadOnlyText::layOut()
{
    // Comparing widths is enough, as resizeEvent() resets the mark when only the height changes.
    if (m_laidOutWidth == width())
        return;
    m_layouts.clear();
    m_laidOutWidth = width();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(80);
    // A box 200 px wide leaves 198 for text; one narrower than both margins gives 0, not a
    // negative width.
    const qreal lineWidth = qMax<qreal>(0, width() - 2 * kMargin);
    qreal top = kMargin;
    for (const QString &line : m_lines) {
        if (top >= height())
            break; // the rest is beyond the box
        auto layout = std::make_unique<QTextLayout>(line, font(), this);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        // Each line of the text is a paragraph, its rows one under the
        // other, each as high as the font's line spacing.
        qreal height = 0;
        layout->beginLayout();
        // The first row is valid even for an empty string, so a blank line keeps its height.
        for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
            row.setLeadingIncluded(true);
            row.setLineWidth(lineWidth);
            row.setPosition(QPointF(kMargin, height));
            height += row.height();
            // The row's height counts only positive leading, so negative leading is taken off
            // here: -1.5 rounds up to -1 and draws the next row 1 px closer.
            if (row.leading() < 0)
                height += std::ceil(row.leading());
        }
        layout->endLayout();
        // Rows are placed relative to their layout; this moves the whole paragraph below the ones
        // before it.
        layout->setPosition(QPointF(0, top));
        top += height;
        m_layouts.push_back(std::move(layout));
    }
}

void ReadOnlyText::paintEvent(QPaintEvent *)
{
    layOut();
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    for (const auto &layout : m_layouts)
        layout->draw(&painter, QPointF(0, 0));
}

void ReadOnlyText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_laidOutWidth = -1;
}

void ReadOnlyText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_laidOutWidth = -1;
}

} // namespace forge
