#include "ImageControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace forge {

ImageControl::ImageControl(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ImageControl::setPicture(const QPixmap &picture)
{
    m_svgPath.clear();
    m_svgSize = QSize();
    m_picture = picture;
    update();
}

bool ImageControl::setSvgPicture(const QString &resourcePath, QSize pictureSize)
{
    m_svgPath = resourcePath;
    m_svgSize = pictureSize;
    renderSvg(devicePixelRatioF());
    update();
    return !m_picture.isNull();
}

QPixmap ImageControl::picture() const
{
    return m_picture;
}

void ImageControl::renderSvg(qreal ratio)
{
    m_picture = QPixmap();
    QSvgRenderer renderer(m_svgPath);
    if (!renderer.isValid() || m_svgSize.isEmpty())
        return;
    QPixmap pixmap(m_svgSize * ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }
    pixmap.setDevicePixelRatio(ratio);
    m_picture = pixmap;
}

void ImageControl::paintEvent(QPaintEvent *)
{
    if (!m_svgPath.isEmpty() && !m_picture.isNull()
        && !qFuzzyCompare(m_picture.devicePixelRatio(), devicePixelRatioF()))
        renderSvg(devicePixelRatioF());
    if (m_picture.isNull())
        return;
    const QSize size = m_picture.deviceIndependentSize().toSize();
    const QPoint topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
    QPainter painter(this);
    painter.drawPixmap(topLeft, m_picture);
}

void ImageControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ImageControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace forge
