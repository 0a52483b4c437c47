// A one-way message channel from the backend to the page: JSON texts, delivered in posted order.
#pragma once

#include <string_view>

namespace corvane::desktop {

class Channel {
public:
    virtual ~Channel() = default;
    // Posts one message. May block while the receiver is too far behind (the walk then moves at
    // the pace the page takes messages). Returns false when the message cannot be delivered,
    // for instance because the page is gone; the caller carries on regardless.
    virtual bool post(std::string_view json_text) = 0;
};

}  // namespace corvane::desktop
