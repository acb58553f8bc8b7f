#include "controls/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initForgebenchResources()
{
    Q_INIT_RESOURCE(forgebench);
}

namespace forge {

void initResources()
{
    initForgebenchResources();
}

} // namespace forge
