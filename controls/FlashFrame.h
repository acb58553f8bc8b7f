#pragma once

#include <QWidget>

namespace forge {

// A frame drawn for a moment around a control, to show where the eye should
// go: a 2 px outline in the highlight colour, 3 px outside the control, over
// its siblings. It takes no focus and no mouse input, and goes away by
// itself. Only one shows at a time in a window.
class FlashFrame : public QWidget
{
    Q_OBJECT

public:
    static const char *const kName;
    static constexpr int kDurationMs = 1500;

    // Outlines `control` for `milliseconds`.
    static void flash(QWidget *control, int milliseconds = kDurationMs);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit FlashFrame(QWidget *control);
};

} // namespace forge
