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

    // Shows an SVG file (a resource path such as ":/art/hook.svg" or a file
    // path) rendered at pictureSize, in device pixels for the screen the
    // control is on, and renders it again when the control moves to a screen
    // with another pixel ratio. The file is read when the picture is first
    // painted or asked for; a resource rendered when the program was built
    // (controls/Resources.h) is shown as it was rendered then. Returns false
    // when there is no such file; a file that does not load shows no picture.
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
    bool m_svgPending = false; // set, not rendered yet
};

} // namespace forge
