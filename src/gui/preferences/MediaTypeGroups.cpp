/*
 * Keeps parallel lists with one slot per colour space: its media types, the choice among them and
 * its name. init rebuilds them, chooseFormat and chooseType move the two indexes, and the getters
 * and fill methods read through those. A group is created together with its first type, so it is
 * never left empty and its stored choice stays in range.
 */
#include "gui/preferences/MediaTypeGroups.h"

#include "capture/MediaTypeBase.h"

#include <QComboBox>

#include <map>
#include <string>

void MediaTypeGroups::init(const Types& types, const std::shared_ptr<MediaTypeBase>& current) {
    m_mediaTypes.clear();
    m_mediaTypeIndex.clear();
    m_formats.clear();
    if (types.empty()) {
        m_videoFormatIndex = -1;
        return;
    }
    m_videoFormatIndex = 0;
    const std::string currentFormat = current ? current->GetSrcFormatName() : std::string();
    const std::string currentName = current ? current->GetName() : std::string();
    std::map<std::string, int> groupOf;
    for (const std::shared_ptr<MediaTypeBase>& type : types) {
        const std::string format = type->GetSrcFormatName();
        // groupCount() is read before the new slot is appended, so it equals that slot's index;
        // for a known format try_emplace keeps the earlier number.
        auto [entry, added] = groupOf.try_emplace(format, groupCount());
        if (added) {
            m_formats << QString::fromStdString(format);
            m_mediaTypeIndex.push_back(0);
            m_mediaTypes.emplace_back();
        }
        const int group = entry->second;
        if (current && format == currentFormat && type->GetName() == currentName) {
            m_videoFormatIndex = group;
            // Taken before the push_back below, so the size is the index this type is about to
            // get: with YUY2 a, UYVY b, YUY2 c and c current, group 0 gets choice 1.
            m_mediaTypeIndex[group] = static_cast<int>(m_mediaTypes[group].size());
        }
        m_mediaTypes[group].push_back(type);
    }
}

QStringList MediaTypeGroups::formatNames() const { return m_formats; }

QStringList MediaTypeGroups::typeNames() const {
    QStringList names;
    if (m_videoFormatIndex < 0 || m_videoFormatIndex >= groupCount())
        return names;
    for (const std::shared_ptr<MediaTypeBase>& type : m_mediaTypes[m_videoFormatIndex])
        names << QString::fromStdString(type->GetName());
    return names;
}

std::shared_ptr<MediaTypeBase> MediaTypeGroups::GetMediaType() const {
    if (m_videoFormatIndex < 0 || m_videoFormatIndex >= groupCount())
        return nullptr;
    return m_mediaTypes[m_videoFormatIndex][m_mediaTypeIndex[m_videoFormatIndex]];
}

bool MediaTypeGroups::chooseFormat(int index) {
    // A negative index is kept as it is and one past the end becomes -1; the readers treat both as
    // no choice.
    m_videoFormatIndex = index < groupCount() ? index : -1;
    return m_videoFormatIndex >= 0;
}

bool MediaTypeGroups::chooseType(int index) {
    if (m_videoFormatIndex < 0 || index < 0 || index >= static_cast<int>(m_mediaTypes[m_videoFormatIndex].size()))
        return false;
    m_mediaTypeIndex[m_videoFormatIndex] = index;
    return true;
}

void MediaTypeGroups::fillFormats(QComboBox& combo) const {
    combo.clear();
    combo.addItems(m_formats);
    combo.setCurrentIndex(m_videoFormatIndex);
}

void MediaTypeGroups::fillTypes(QComboBox& combo) const {
    combo.clear();
    if (m_videoFormatIndex < 0)
        return;
    combo.addItems(typeNames());
    // QComboBox signals index changes during the refill, so a slot that passes them to chooseType
    // would overwrite the stored choice.
    combo.setCurrentIndex(m_mediaTypeIndex[m_videoFormatIndex]);
}
