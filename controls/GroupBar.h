#pragma once

#include "CaptionBar.h"

namespace forge {

// The grey bar over a group of settings, 19 px high, its caption in the
// window font in bold at (8, 3).
class GroupBar : public CaptionBar
{
    Q_OBJECT

public:
    static constexpr int kHeight = 19;

    GroupBar(const QString &caption, QWidget *parent);
};

} // namespace forge
