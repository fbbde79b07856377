#include "platform/UserAction.h"

namespace platform {

thread_local int UserAction::s_depth = 0;

UserAction::UserAction() {
    ++s_depth;
}

UserAction::~UserAction() {
    --s_depth;
}

bool UserAction::isUnderWay() {
    return s_depth > 0;
}

std::function<void()> UserAction::carried(std::function<void()> task) {
    if (!isUnderWay()) {
        return task;
    }
    return [task = std::move(task)] {
        const UserAction action;
        task();
    };
}

} // namespace platform
