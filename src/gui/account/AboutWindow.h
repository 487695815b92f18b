#pragma once

#include "gui/widgets/CustomDialog.h"

#include <QPixmap>

class Button;
class Label;

// The about box: the program version, the "powered by" line and two links (release details, the
// maker's home page) on a frameless skinned dialog that stays on top. It handles none of its
// buttons; AboutDialogCommander binds them (the pointers are public), and the keys that close it
// press OK. GUI thread only.
class AboutWindow : public CustomDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
    ~AboutWindow() override;

    void SetVersion(const QString& version);
    // The home link shows the address it opens.
    void setHomeAddress(const QString& address);
    QPoint buttonClosePos() const { return QPoint(340, 35); }
    QRect captionRect() const override;
    QSize sizeHint() const override;

    Button* btnClose = nullptr;
    Button* btnOK = nullptr;
    Label* labelVersion = nullptr;
    Label* labelPoweredBy = nullptr;
    Button* btnMarendowleLink = nullptr;
    Button* btnLinkDetails = nullptr;

public slots:
    void RepaintAllWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Return, Enter and Escape are OK, wherever the focus is in the box.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap background;
};
