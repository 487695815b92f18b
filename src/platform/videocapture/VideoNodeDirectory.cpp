/*
 * Lists the machine's video capture nodes from sysfs and gives each a class string built from its
 * USB ids. A scan filters directory entries by name, reads both id files of each match through
 * parseUsbId and sorts by node number. deviceClassOf then works on a returned Node alone.
 */
#include "platform/videocapture/VideoNodeDirectory.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace {

std::optional<unsigned> readId(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::string text;
    std::getline(in, text);
    return VideoNodeDirectory::parseUsbId(text);
}

class SystemVideoNodeDirectory final : public VideoNodeDirectory {
public:
    std::vector<Node> nodes() override {
        std::vector<std::pair<int, Node>> found;
        const std::string root = "/sys/class/video4linux";
        DIR* folder = ::opendir(root.c_str());
        if (!folder)
            return {};
        while (dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            // Accepts "video" followed by at least one digit, so stoi below has a number to parse;
            // "video" alone or "video0a" is skipped.
            if (name.rfind("video", 0) != 0 || name.size() == 5 ||
                !std::all_of(name.begin() + 5, name.end(), [](char c) { return std::isdigit(uint8_t(c)); }))
                continue;
            Node node;
            node.path = "/dev/" + name;
            // The interface's parent is the USB device that carries the ids.
            const std::string device = root + "/" + name + "/device/../";
            // The kernel follows the device link before it applies "..", so this is the parent of
            // the link's target. A node without these files is still listed, with empty ids.
            node.vendor = readId(device + "idVendor");
            node.product = readId(device + "idProduct");
            found.emplace_back(std::stoi(name.substr(5)), node);
        }
        ::closedir(folder);
        // readdir gives no set order, and comparing numbers puts video2 before video10, which a
        // text sort would not.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Node> result;
        for (auto& entry : found)
            result.push_back(std::move(entry.second));
        return result;
    }
};

} // namespace

VideoNodeDirectory& VideoNodeDirectory::system() {
    static SystemVideoNodeDirectory directory;
    return directory;
}

std::string VideoNodeDirectory::deviceClassOf(const Node& node) {
    if (!node.vendor || !node.product)
        return "my_empty";
    return "UVC Camera VendorID_" + std::to_string(*node.vendor) + " ProductID_" + std::to_string(*node.product);
}

std::optional<unsigned> VideoNodeDirectory::parseUsbId(const std::string& text) {
    std::string digits = text;
    while (!digits.empty() && std::isspace(uint8_t(digits.back())))
        digits.pop_back();
    // At most four hexadecimal digits keep the value within 65535, so stoul cannot throw; "046d"
    // gives 1133. Only trailing blanks were trimmed, so leading ones are refused.
    if (digits.empty() || digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uint8_t(c)); }))
        return std::nullopt;
    return unsigned(std::stoul(digits, nullptr, 16));
}
