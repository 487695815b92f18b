#pragma once

#include <optional>
#include <string>
#include <vector>

// Where the video capture nodes are and which USB device each belongs to. The product reads
// /dev and sysfs; tests script both.
class VideoNodeDirectory {
public:
    struct Node {
        std::string path;              // "/dev/video0"
        std::optional<unsigned> vendor;  // sysfs idVendor, when the node sits on a USB device
        std::optional<unsigned> product; // sysfs idProduct
    };
    virtual ~VideoNodeDirectory() = default;
    // The nodes in ascending number order.
    virtual std::vector<Node> nodes() = 0;

    // The system's nodes from /sys/class/video4linux.
    static VideoNodeDirectory& system();

    // "UVC Camera VendorID_<decimal> ProductID_<decimal>", or "my_empty" without both ids.
    static std::string deviceClassOf(const Node& node);
    // A sysfs id file's hexadecimal text ("046d\n"); nothing for anything else.
    static std::optional<unsigned> parseUsbId(const std::string& text);
};
