#pragma once

#include <QFrame>
#include <QLabel>

namespace forge {

// The grey bar over a group of settings, 19 px high with a 1 px raised edge,
// its caption in the window font in bold at (8, 3). It takes no focus and
// shows no tooltip.
class GroupBar : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kHeight = 19;

    GroupBar(const QString &caption, QWidget *parent);

    QLabel *captionLabel() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_caption;
};

} // namespace forge
