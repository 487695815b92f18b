#pragma once

#include <string>

// One channel of the signed-in account, as the sign-in service lists it; the login commander hands
// a list of these to the main window. Copied by value.
struct ChannelInfo {
    int id = 0;
    // The name the main window lists and stores as the chosen channel.
    std::string shortName;
    // The display title; may be empty.
    std::string fullName;
    bool isOwner = false;
    // The user's role in the channel, as the service sends it.
    std::string role;
    bool isPro = false;
    // Every required attribute was present.
    bool valid = false;
};
