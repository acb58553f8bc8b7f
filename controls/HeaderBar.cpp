#include "HeaderBar.h"

#include "AppStyle.h"

#include <QEvent>
#include <QLabel>

namespace forge {

namespace {
constexpr QPoint kTitlePos(7, 7);
constexpr int kTitlePixelSize = 16;
} // namespace

HeaderBar::HeaderBar(const QString &title, QWidget *parent)
    : QFrame(parent)
    , m_title(new QLabel(title, this))
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kTeal);
    // The edge in the classic button highlight and shadow colours.
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Dark, kGrey);
    setPalette(pal);
    setAutoFillBackground(true);

    QFont font = m_title->font();
    font.setBold(true);
    font.setPixelSize(kTitlePixelSize);
    m_title->setFont(font);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_title->setFocusPolicy(Qt::NoFocus);
    m_title->setGeometry(QRect(kTitlePos, m_title->sizeHint()));
    resize(width(), kHeight);
}

QLabel *HeaderBar::titleLabel() const
{
    return m_title;
}

bool HeaderBar::event(QEvent *event)
{
    // The bar answers tooltip requests itself, with nothing, so that none
    // reaches the page behind it.
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    return QFrame::event(event);
}

void HeaderBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_title->resize(qMax(0, width() - kTitlePos.x() - lineWidth()),
                    m_title->sizeHint().height());
}

} // namespace forge
