#pragma once

#include "gui/widgets/CustomDialog.h"

#include <QPixmap>

class Button;
class Edit;

// "SAVE YOUR RECORDING": asks, once a recorded broadcast has ended, under which name to keep the
// recording on the service, or whether to delete it. Return or Enter with a name ends it with 0;
// Escape acts as DELETE RECORDING. It handles neither button: its commander binds them (the
// pointers are public). A close from outside (the window manager) ends it with 0 and marks it, so
// the commander answers no name. GUI thread only.
class SaveRecordingWindow : public CustomDialog {
    Q_OBJECT
public:
    explicit SaveRecordingWindow(QWidget* parent = nullptr);
    ~SaveRecordingWindow() override;

    QRect captionRect() const override;
    QSize sizeHint() const override;
    // Ends the dialog with 0 as a close from outside.
    void reject() override;
    bool endedFromOutside() const { return m_endedFromOutside; }

    Button* btnDelete = nullptr;
    Button* btnSave = nullptr;
    Edit* editName = nullptr;

public slots:
    void onTextChanged(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPixmap background;
    bool m_endedFromOutside = false;
};
