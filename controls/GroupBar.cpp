#include "GroupBar.h"

#include "AppStyle.h"

#include <QEvent>
#include <QLabel>

namespace forge {

namespace {
constexpr QPoint kCaptionPos(8, 3);
}

GroupBar::GroupBar(const QString &caption, QWidget *parent)
    : QFrame(parent)
    , m_caption(new QLabel(caption, this))
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kGrey);
    // The edge in the classic button highlight and shadow colours.
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Dark, kGrey);
    setPalette(pal);
    setAutoFillBackground(true);

    QFont font = m_caption->font();
    font.setBold(true);
    m_caption->setFont(font);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_caption->setFocusPolicy(Qt::NoFocus);
    m_caption->setGeometry(QRect(kCaptionPos, m_caption->sizeHint()));
    resize(width(), kHeight);
}

QLabel *GroupBar::captionLabel() const
{
    return m_caption;
}

bool GroupBar::event(QEvent *event)
{
    // The bar answers tooltip requests itself, with nothing, so that none
    // reaches the page behind it.
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    return QFrame::event(event);
}

void GroupBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_caption->resize(qMax(0, width() - kCaptionPos.x() - lineWidth()),
                      m_caption->sizeHint().height());
}

} // namespace forge
