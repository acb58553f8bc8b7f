#pragma once

#include "settings/ControlState.h"

namespace forge::test {

// The window's catalogue controls as plain values (see ControlState), with
// the item counts of the settings' rows.
class FakeControls : public ControlState
{
};

} // namespace forge::test
