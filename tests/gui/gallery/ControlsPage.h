#pragma once

#include <QWidget>

#include <memory>

class CheckBox;
class ComboBox;
class DeviceListModel;
class Edit;
class EditHotKey;
class QComboBox;
class QListView;
class Slider;
class UvMeter;

// The gallery's "controls" page: the drop-down open over enough rows to show its skinned scroll
// bar, a vertical slider, horizontal and vertical level meters, check boxes, edits with the hot-key
// recorder, the style-sheet combo boxes and a device list in a plain list view.
class ControlsPage : public QWidget {
public:
    explicit ControlsPage(QWidget* parent = nullptr);
    ~ControlsPage() override;

    ComboBox* dropDown = nullptr;
    Slider* slider = nullptr;
    UvMeter* horizontalMeter = nullptr;
    UvMeter* verticalMeter = nullptr;
    CheckBox* checked = nullptr;
    CheckBox* unchecked = nullptr;
    Edit* digits = nullptr;
    EditHotKey* hotKey = nullptr;
    QComboBox* editableCombo = nullptr;
    QComboBox* readOnlyCombo = nullptr;
    QComboBox* bigRightCombo = nullptr;
    std::unique_ptr<DeviceListModel> devices; // the model takes no parent
    QListView* deviceList = nullptr;

    // Opens the drop-down; its panel only stays open while the page's window is active.
    void openDropDown();
};
