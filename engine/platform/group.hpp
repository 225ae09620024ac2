// A counting group: work enters before it starts and leaves when done; wait() blocks
// until the count is back to zero.
#pragma once

namespace zephrane::platform {

class Group {
public:
    virtual ~Group() = default;
    virtual void enter() = 0;
    virtual void leave() = 0;
    // Returns at once when nobody is inside.
    virtual void wait() = 0;
};

}  // namespace zephrane::platform
