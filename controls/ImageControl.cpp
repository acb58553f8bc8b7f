/*
 * Paints a picture centred in its box, taken either from a ready pixmap or from an SVG path and
 * size. Setting an SVG only records it; the first paint or picture() call renders it into
 * m_picture, and a later paint at another pixel ratio renders it anew. Press and release are
 * paired through m_pressed to raise clicked().
 */
#include "ImageControl.h"
#include "Resources.h"

#include <QFile>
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
    // Forgetting the path too keeps a later change of pixel ratio from replacing this picture with
    // the old SVG.
    m_svgPending = false;
    m_svgPath.clear();
    m_svgSize = QSize();
    m_picture = picture;
    update();
}

bool ImageControl::setSvgPicture(const QString &resourcePath, QSize pictureSize)
{
    m_svgPath = resourcePath;
    m_svgSize = pictureSize;
    m_picture = QPixmap();
    // Drawn when first shown or asked for: a picture scrolled out of sight,
    // or on a page not shown yet, costs nothing at start-up.
    m_svgPending = true;
    update();
    return QFile::exists(resourcePath) && !pictureSize.isEmpty();
}

QPixmap ImageControl::picture() const
{
    if (m_svgPending)
        const_cast<ImageControl *>(this)->renderSvg(devicePixelRatioF());
    return m_picture;
}

void ImageControl::renderSvg(qreal ratio)
{
    // Cleared before the attempt, so a file that fails to load is not read again at every paint.
    m_svgPending = false;
    m_picture = prerenderedPicture(m_svgPath, m_svgSize, ratio);
    if (!m_picture.isNull())
        return;
    QSvgRenderer renderer(m_svgPath);
    if (!renderer.isValid() || m_svgSize.isEmpty())
        return;
    QPixmap pixmap(m_svgSize * ratio);
    pixmap.fill(Qt::transparent);
    {
        // This painter works in device pixels and must end before the ratio is set: 100 x 50 at
        // ratio 1.5 fills 150 x 75.
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }
    pixmap.setDevicePixelRatio(ratio);
    m_picture = pixmap;
}

void ImageControl::paintEvent(QPaintEvent *)
{
    if (m_svgPending
        || (!m_svgPath.isEmpty() && !m_picture.isNull()
            && !qFuzzyCompare(m_picture.devicePixelRatio(), devicePixelRatioF())))
        renderSvg(devicePixelRatioF());
    if (m_picture.isNull())
        return;
    const QSize size = m_picture.deviceIndependentSize().toSize();
    // Negative for a picture larger than the box: 100 px in 60 starts at -20, cutting 20 px off
    // either side.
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
        // A release outside the box ends the press without a click.
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace forge
