#pragma once

#include <mutex>
#include <utility>

// States the order that Qt's event queue already gives between the thread that posts an event and
// the GUI thread that receives it. Qt's queue lock is a futex of its own, which ThreadSanitizer
// cannot see, so without this it reports the posted data as racing. Posters post inside post();
// the receiver calls afterReceive before it touches what was posted. Everything the poster wrote
// before post() returned is then visible to the receiver, even when the event was delivered before
// the posting call itself returned.
class PostedEventOrder {
public:
    template <typename Post> static void post(Post&& doPost) {
        std::lock_guard<std::mutex> guard(lock());
        std::forward<Post>(doPost)();
    }
    static void afterReceive() { std::lock_guard<std::mutex> guard(lock()); }

private:
    static std::mutex& lock() {
        static std::mutex order;
        return order;
    }
};
