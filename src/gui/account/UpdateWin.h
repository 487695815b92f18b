#pragma once

#include "gui/widgets/CustomDialog.h"

#include <QPixmap>

class Button;
class Label;

// The box in which the user answers an update: the message, the current version, the release
// notes and either "Install Update" alone (forced) or "Skip This Version", "Remind Me Later" and
// "Install Update" (suggested), with a close cross. It handles none of its buttons; the commander
// binds them. Escape and a close from outside end it with 3, as the cross does. GUI thread only.
class UpdateWin : public CustomDialog {
    Q_OBJECT
public:
    enum UpdateWindowType { Forced = 0, Suggested = 1 };
    static constexpr int kClosed = 3;

    // `releaseNotes` becomes the box's child at its place (40, 170, 470 x 240); may be null.
    UpdateWin(QWidget* parent, UpdateWindowType type, QWidget* releaseNotes = nullptr);
    ~UpdateWin() override;

    void setType(UpdateWindowType type);
    UpdateWindowType type() const { return m_type; }
    QPoint buttonClosePos() const { return QPoint(500, 35); }
    QRect captionRect() const override;
    QSize sizeHint() const override;
    void setBackgroundImage(const QString& path);

    Label* labelNewVersion = nullptr;
    Label* labelReleaseNotes = nullptr;
    Label* labelMessage = nullptr;
    Label* labelVersionText = nullptr;
    Button* btnClose = nullptr;
    Button* btnOk = nullptr;
    Button* btnNo = nullptr;
    Button* btnCancel = nullptr;
    QWidget* webReleaseNotes = nullptr;

public slots:
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UpdateWindowType m_type = Suggested;
    QPixmap background;
};
