#pragma once

// Saves that a kill catches half-way far more often than by chance.

#include "os/SystemCalls.h"

#include <chrono>
#include <optional>
#include <thread>

namespace forge::test {

// From now on every write pauses, then moves only half of what it is given:
// a save spends most of its time with some of its bytes written.
inline void slowWrites()
{
    sys::setFaultHook([](sys::Call call) -> std::optional<sys::Fault> {
        if (call != sys::Call::Write)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        return sys::Fault{sys::Fault::Short, 0};
    });
}

} // namespace forge::test
