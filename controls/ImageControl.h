#pragma once

#include <QPixmap>
#include <QWidget>

namespace forge {

// A picture drawn unscaled in the middle of the control's box and cut off at
// its edges, on a transparent background. A left click (press and release
// inside) raises clicked(). It never takes focus.
class ImageControl : public QWidget
{
    Q_OBJECT

public:
    explicit ImageControl(QWidget *parent = nullptr);

    void setPicture(const QPixmap &picture);

    // Renders an SVG file (a resource path such as ":/art/hook.svg" or a file
    // path) at pictureSize, in device pixels for the screen the control is on,
    // and draws it again when the control moves to a screen with another
    // pixel ratio. Returns false, and shows no picture, when the file does not
    // load.
    bool setSvgPicture(const QString &resourcePath, QSize pictureSize);

    QPixmap picture() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void renderSvg(qreal ratio);

    QPixmap m_picture;
    QString m_svgPath;
    QSize m_svgSize;
    bool m_pressed = false;
};

} // namespace forge
