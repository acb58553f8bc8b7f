#pragma once

#include <QByteArray>

namespace forge {

// Asks the system to back the untouched pages of a large buffer that is
// about to be filled with huge pages, where it offers them (Linux): filling
// 100 MiB of fresh memory then takes fifty page faults instead of some
// twenty-five thousand. Small buffers and other systems are left alone.
void preferHugePages(QByteArray &buffer);

} // namespace forge
