#pragma once

#include <functional>

namespace platform {

// The person's own action in the client, under way on the GUI thread while its handling runs: a click or
// key in the client's windows (Application marks them), a click on the tray icon or in its menu, a later
// start, a notification's action. A window shown meanwhile takes the keyboard; one the client shows by
// itself (at start, from the SDK or a timer) leaves it where it is, in another program as in the client.
class UserAction {
public:
    UserAction();
    ~UserAction();
    UserAction(const UserAction&) = delete;
    UserAction& operator=(const UserAction&) = delete;

    static bool isUnderWay();
    // `task`, to run later as part of the action under way now (a step it sets going after a delay); as it
    // is when none is.
    static std::function<void()> carried(std::function<void()> task);

private:
    static thread_local int s_depth;
};

} // namespace platform
