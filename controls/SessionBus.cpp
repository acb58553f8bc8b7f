/*
 * Makes Qt's shared session bus connection ahead of need; later sessionBus() calls reuse it.
 */
#include "SessionBus.h"

#ifdef FORGEBENCH_SESSION_BUS
#include <QDBusConnection>
#include <QThreadPool>
#endif

namespace forge {

void connectSessionBusEarly()
{
#ifdef FORGEBENCH_SESSION_BUS
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
#endif
}

} // namespace forge
