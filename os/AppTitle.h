#pragma once

#include <QString>

namespace forge {

// The application's title, shown on error boxes: the executable's file name
// without its folder, cut at its first full stop, with every letter after the
// first in lower case.
QString applicationTitle(const QString &executablePath);

// An error text as an error box shows it: a full stop is appended when the
// last character sorts after the full stop.
QString errorBoxText(const QString &message);

} // namespace forge
