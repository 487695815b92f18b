#pragma once

#include <QStringList>

#include <memory>
#include <vector>

class MediaTypeBase;
class QComboBox;

// A device's media types grouped by colour space (their source format name), as the camera
// dialog and the card's input rows offer them: one list of colour spaces in the order of their
// first occurrence, and for the chosen one its media types in input order, duplicates included.
// Each colour space keeps its own choice, so going back to one shows the size chosen there before.
// The current media type given to init is preselected where both its texts match an entry (the last
// such entry wins); else the first media type of the first colour space is.
class MediaTypeGroups {
public:
    using Types = std::vector<std::shared_ptr<MediaTypeBase>>;

    void init(const Types& types, const std::shared_ptr<MediaTypeBase>& current);

    // The chosen colour space; -1 when there are no media types.
    int videoFormatIndex() const { return m_videoFormatIndex; }
    // The choice within a colour space.
    int mediaTypeIndexOf(int group) const { return m_mediaTypeIndex.at(group); }
    int groupCount() const { return static_cast<int>(m_mediaTypes.size()); }
    QStringList formatNames() const;
    // The names of the chosen colour space's media types.
    QStringList typeNames() const;
    // The media type the two choices designate; empty without media types.
    std::shared_ptr<MediaTypeBase> GetMediaType() const;

    // The user chose a colour space (negative: none); false when there is none to show.
    bool chooseFormat(int index);
    // The user chose a size in the chosen colour space; false when it changes nothing.
    bool chooseType(int index);

    // Fills the colour-space list and selects the chosen one.
    void fillFormats(QComboBox& combo) const;
    // Fills the size list of the chosen colour space and selects its choice; clears it without one.
    void fillTypes(QComboBox& combo) const;

private:
    std::vector<Types> m_mediaTypes;
    std::vector<int> m_mediaTypeIndex;
    QStringList m_formats;
    int m_videoFormatIndex = -1;
};
