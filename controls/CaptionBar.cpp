/*
 * Builds the bar from a raised frame, a palette of its own and a child label. The constructor
 * fixes the caption's place and the bar's height, and later resizes change only the room the
 * caption has.
 */
#include "CaptionBar.h"

#include <QEvent>

namespace forge {

CaptionBar::CaptionBar(const QString &caption, QColor colour, QPoint captionPos, int height, int pixelSize,
                       QWidget *parent)
    : QFrame(parent)
    , m_caption(new QLabel(caption, this))
    , m_captionPos(captionPos)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    // The edge in the classic button highlight and shadow colours.
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Dark, QColor(128, 128, 128));
    setPalette(pal);
    setAutoFillBackground(true);

    QFont font = m_caption->font();
    font.setBold(true);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    m_caption->setFont(font);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_caption->setFocusPolicy(Qt::NoFocus);
    // Measured after the font is set, since the size hint depends on it.
    m_caption->setGeometry(QRect(m_captionPos, m_caption->sizeHint()));
    resize(width(), height);
}

bool CaptionBar::event(QEvent *event)
{
    // The bar answers tooltip requests itself, with nothing, so that none
    // reaches the page behind it.
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    return QFrame::event(event);
}

void CaptionBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The caption runs from its fixed left edge to the inside of the right border: a bar 200 px
    // wide with the caption at x = 8 and a 1 px line gives 191 px. A bar too narrow for it gives
    // 0, not a negative width.
    m_caption->resize(qMax(0, width() - m_captionPos.x() - lineWidth()), m_caption->sizeHint().height());
}

} // namespace forge
