#pragma once

#include "settings/QuorvinSettings.h"

namespace settings {

// The largest value of a section getter over the levels [first, last); a value replaces the kept
// one only when strictly larger, so an empty range gives the initial value. For bool from false the
// result is true when any level's getter is.
template <typename Section, typename T, typename It, typename SectionOf>
T SectionSettingMax(SectionOf sectionOf, T (Section::*getter)(), It first, It last, T initial) {
    T kept = initial;
    for (; first != last; ++first) {
        const T value = (sectionOf(*first).get()->*getter)();
        if (value > kept)
            kept = value;
    }
    return kept;
}

template <typename T, typename It>
T GeneralSettingMax(const QuorvinSettings& root, T (GeneralSettings::*getter)(), It first, It last,
                    T initial) {
    return SectionSettingMax([&root](int type) { return root.GetGeneralLevel(type); }, getter, first, last,
                             initial);
}

template <typename T, typename It>
T H264SettingMax(const QuorvinSettings& root, T (H264Settings::*getter)(), It first, It last, T initial) {
    return SectionSettingMax([&root](int type) { return root.GetH264Level(type); }, getter, first, last,
                             initial);
}

} // namespace settings
