#pragma once

#include <string>
#include <vector>

// An argument vector as main() receives it, the program path first.
struct Arguments {
    explicit Arguments(std::vector<std::string> args) : texts(std::move(args)) {
        texts.insert(texts.begin(), "ostrivane");
        for (std::string& text : texts)
            pointers.push_back(text.data());
    }
    int argc() const { return int(pointers.size()); }
    char** argv() { return pointers.data(); }

    std::vector<std::string> texts;
    std::vector<char*> pointers;
};
