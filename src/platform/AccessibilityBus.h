#pragma once

#include <chrono>

namespace platform {

// Qt 6.4's accessibility bridge is made with the first control and decides then, once, how it serves: it
// reads the desktop's status only as it starts (a screen reader started later would never hear the
// client), and it connects to the accessibility bus and registers with the bus's registry by calls that
// wait on the main thread for as long as the bus or the registry stays silent. So, before the first
// control: the bridge is told to serve always, and it is handed the bus's connection already made, once
// the bus and its registry answered, or a connection that failed at once where they kept silent past
// `bound` (that client is then heard by no screen reader until it starts again). Where the desktop has
// no accessibility bus yet, the bridge connects by itself once one comes.
enum class AccessibilityBus { absent, answering, silent };
AccessibilityBus prepareAccessibilityBus(std::chrono::milliseconds bound);

} // namespace platform
