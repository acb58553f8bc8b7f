#pragma once

#include <QFrame>
#include <QLabel>

namespace forge {

// The teal panel across the top of every page, 33 px high with a 1 px raised
// edge, its title in bold 16 px type at (7, 7). It takes no focus and shows no
// tooltip.
class HeaderBar : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kHeight = 33;

    HeaderBar(const QString &title, QWidget *parent);

    QLabel *titleLabel() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_title;
};

} // namespace forge
