#pragma once

#include "gui/widgets/HandledEvent.h"

// A HandledEvent bound to one member function of its owner. Owners hold one by value per control
// and event, construct it with themselves, and hand its address to the control's setter; it must
// live as long as any control can still fire it. The method may be virtual: the call dispatches to
// the most derived override.
template <typename T> class EventHandler : public HandledEvent {
public:
    using Method = void (T::*)();

    EventHandler(T* owner, Method method) : owner(owner), method(method) {}

    void occured() override { (owner->*method)(); }

private:
    T* owner;
    Method method;
};
