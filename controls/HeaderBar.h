#pragma once

#include "CaptionBar.h"

namespace forge {

// The teal panel across the top of every page, 33 px high, its title in bold
// 16 px type at (7, 7).
class HeaderBar : public CaptionBar
{
    Q_OBJECT

public:
    static constexpr int kHeight = 33;

    HeaderBar(const QString &title, QWidget *parent);

    QLabel *titleLabel() const { return captionLabel(); }
};

} // namespace forge
