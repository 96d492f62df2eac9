#pragma once

namespace app {

// Registers the pictures compiled into the core library (a static library drops them otherwise).
void initResources();

}  // namespace app
