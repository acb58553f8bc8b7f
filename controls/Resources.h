#pragma once

namespace forge {

// Registers the program's artwork (":/nav-main.svg" and so on). The resources
// live in a static library, where nothing else would pull them in.
void initResources();

} // namespace forge
