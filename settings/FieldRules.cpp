/*
 * Tests characters one by one, so "1.2.3" and empty text pass while "-1" does not.
 */
#include "settings/FieldRules.h"

#include <algorithm>

namespace forge {

bool numericFieldTakes(QChar typed)
{
    return (typed >= u'0' && typed <= u'9') || typed == u'.';
}

bool numericFieldTakes(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return numericFieldTakes(c); });
}

} // namespace forge
