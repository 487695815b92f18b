#pragma once

// The one-method callback through which a skinned widget reports to its owner. Widgets keep a
// plain pointer to it and never delete it; a null pointer means that nobody listens.
class HandledEvent {
public:
    virtual ~HandledEvent() = default;
    virtual void occured() = 0;
};
