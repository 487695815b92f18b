#pragma once

#include <cstring>

// One row of a static name table; the tables are sorted by name in byte order.
template <typename T> struct SDictionaryStaticItem {
    const char* name;
    T value;
};

// The value of the row named exactly `name` (case-sensitive), found by bisection; `fallback`
// when no row has that name or the name is null.
template <typename T>
T GetDictionaryStaticValue(const SDictionaryStaticItem<T>* table, int count, const char* name, T fallback) {
    if (!name)
        return fallback;
    int lower = -1;
    int upper = count;
    while (upper - lower > 1) {
        const int middle = (lower + upper) / 2;
        const int order = std::strcmp(name, table[middle].name);
        if (order == 0)
            return table[middle].value;
        if (order < 0)
            upper = middle;
        else
            lower = middle;
    }
    return fallback;
}
