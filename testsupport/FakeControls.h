#pragma once

#include "settings/Catalogue.h"
#include "settings/ControlState.h"

#include <algorithm>
#include <stdexcept>

namespace forge::test {

// The window's catalogue controls as plain values (see ControlState), with
// the window's item counts: seven hook path colours, three score board styles.
class FakeControls : public ControlState
{
public:
    FakeControls()
        : ControlState({{QStringLiteral("rbHookPathColor"), 7}, {QStringLiteral("rgScoreBoardStyle"), 3}})
    {
    }
};

} // namespace forge::test
