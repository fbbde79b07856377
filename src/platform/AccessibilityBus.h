#pragma once

#include <chrono>

namespace platform {

// Qt 6.4's accessibility bridge decides once, as it is made, how it serves: it reads the desktop's status
// only then (a screen reader started later would never hear the client), and it connects to the
// accessibility bus and registers with the bus's registry by calls that wait on the main thread for as long
// as the bus or the registry stays silent. So the bridge is told to serve always, and it is handed the bus's
// connection already made, once the bus and its registry answered, or a connection that failed at once
// where they kept silent past `bound` (that client is then heard by no screen reader until it starts again).
// The bus is looked for on a thread of its own while the start goes on; the bridge waits for it: Qt makes it
// once the bus is found, or at the first accessibility query before that, which waits for what is left of
// `bound`. Where the desktop has no accessibility bus yet, the bridge connects by itself once one comes.
// Nothing is done where Qt has no such bridge (the offscreen platform).
void prepareAccessibilityBus(std::chrono::milliseconds bound);

enum class AccessibilityBus { absent, answering, silent };
// What was found, waited for as long as the bound allows (at once after the first time); `absent` where
// nothing was prepared.
AccessibilityBus settleAccessibilityBus();

} // namespace platform
