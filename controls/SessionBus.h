#pragma once

namespace forge {

// Starts connecting to the desktop's session bus on a thread of Qt's global
// pool, once the application object is made. Qt's accessibility bridge
// connects to that bus at the window's first accessibility event, before its
// first frame, and waits for the bus on the interface thread (1 to 2 ms, more
// where the bus has to be launched); connecting while the window is being
// built leaves it less to wait for. The application object waits for the
// thread when it goes. Nothing where the bridge does not use the bus.
void connectSessionBusEarly();

} // namespace forge
