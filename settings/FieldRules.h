#pragma once

#include <QChar>
#include <QStringView>

namespace forge {

// What an operator can type into a numeric field: the digits 0 to 9 and the
// decimal point. Nothing else converts or range-checks the text.
bool numericFieldTakes(QChar typed);

// Whether every character of `text` could have been typed into a numeric
// field.
bool numericFieldTakes(QStringView text);

} // namespace forge
