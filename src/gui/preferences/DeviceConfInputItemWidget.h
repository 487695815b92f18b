#pragma once

#include "gui/preferences/MediaTypeGroups.h"

#include "Control/CaptureInputInfo.h"

#include <QPixmap>
#include <QWidget>

#include <cstdint>

class Label;
class QComboBox;
struct DeviceConfInputLamp;

// One input of a capture card in the device configuration window: the picture of its kind (a lamp,
// lit while the row is selected), its name, and for a video input the colour-space and size lists (see MediaTypeGroups), for an
// embedded, SDI or HDMI audio input the left and right channel lists. A left press on a row that
// is not selected selects it and emits checked; a choice in the lists of the selected row emits
// checked too, one on another row only updates that row. The lists react to the user's choices
// only (activated), never to the window's own selection. GUI thread only.
class DeviceConfInputItemWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 313;
    static constexpr int kHeight = 83;

    explicit DeviceConfInputItemWidget(QWidget* parent = nullptr);
    ~DeviceConfInputItemWidget() override;

    void SetInputInfo(const SVideoInputInfo& input);
    void SetInputInfo(const SAudioInputInfo& input);
    void SelectItem(bool on);
    bool IsSelected() const { return selected; }
    int64_t inputIdOf() const { return inputId; }

    void InitMediaTypes(const MediaTypeGroups::Types& types, const std::shared_ptr<MediaTypeBase>& current);
    void FillComboMediaType();
    std::shared_ptr<MediaTypeBase> GetMediaType() const { return groups.GetMediaType(); }
    // Fills both channel lists with 1 to count and selects left and right, or 1 and 2 when they
    // are out of range.
    void InitAudioSettings(int count, int left, int right);
    // False unless both channel lists are shown and both read as numbers.
    bool GetAudioChannels(int& left, int& right) const;

    Label* labelImage = nullptr;
    Label* labelName = nullptr;
    QComboBox* comboMediaType = nullptr;
    QComboBox* comboVideoFormat = nullptr;
    Label* labelLeft = nullptr;
    Label* labelRight = nullptr;
    QComboBox* comboLeft = nullptr;
    QComboBox* comboRight = nullptr;

signals:
    void checked(DeviceConfInputItemWidget* item);

public slots:
    void comboVideoFormatChanged(int index);
    void comboMediaTypeChanged(int index);
    void comboRightChanged(int index);
    void comboLeftChanged(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Shows the lamp of that kind (the row's own when null) lit or unlit as the row's selection.
    void showLamp(const DeviceConfInputLamp* kind);
    void showChannelLists(bool shown);

    QPixmap background;
    const DeviceConfInputLamp* lamp = nullptr;
    MediaTypeGroups groups;
    bool selected = false;
    int64_t inputId = 0;
};

// The contents of one scrolling list of input rows: the list's background picture, stretched to
// hold its rows.
class DeviceConfScrollWidgetContents : public QWidget {
    Q_OBJECT
public:
    explicit DeviceConfScrollWidgetContents(QWidget* parent = nullptr);

    // Loads the picture; one lower than minHeight is stretched to it. The widget takes its size.
    void setBackground(const QString& path, int minHeight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap background;
};
