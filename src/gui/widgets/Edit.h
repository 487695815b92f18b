#pragma once

#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPoint>

class HandledEvent;

// The single-line text field of every window: one shared look (transparent, borderless, light grey
// text, black menus), a key filter for numeric fields, optional skin images behind the text and
// four hooks through which the owner hears of typed keys, text changes and the loss of focus.
// GUI thread only.
class Edit : public QLineEdit {
    Q_OBJECT
public:
    // The context menus' sheet: black, white items, blue under the mouse.
    static const QString MenuStyleSheet;
    // Gives any line edit the shared look: no frame, a transparent base, #D0D0D0 text (grey when
    // disabled). The application's style draws it from these colours; a style sheet would be
    // consulted at every paint, which costs more than the edit's own drawing.
    static void applySharedLook(QLineEdit& edit);
    // Opens edit's standard context menu in the menus' sheet at globalPos; it deletes itself.
    static void showContextMenu(QLineEdit& edit, const QPoint& globalPos);

    explicit Edit(QWidget* parent = nullptr);
    ~Edit() override;

    // The numeric modes; each answers the edit.
    Edit* setOnlyDigital(bool on);
    Edit* SetFloatPointMode(bool on);
    Edit* allowMinus(bool on);
    Edit* disableZero(bool on);

    // The skins behind the text when enabled and when disabled; the edit takes the size of the one
    // shown, at its current position.
    void setBackgroundImage(const QImage& normal, const QImage& disabled);
    void setBackgroundImage(const QString& normalPath, const QString& disabledPath);

    QSize sizeHint() const override;

    // Drawn over the background skin at overlayPos; not owned.
    QImage* overlayImage = nullptr;
    QPoint overlayPos;

    // Hooks set by the owner; not owned, null when nobody listens.
    HandledEvent* keyPressedEvent = nullptr;
    HandledEvent* textChangedEvent = nullptr;
    HandledEvent* textEditedEvent = nullptr;
    HandledEvent* focusLostEvent = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onTextChanged();
    void onTextEdited();

private:
    // Whether a character key may reach the text in the numeric modes.
    bool keyAllowed(const QKeyEvent& event) const;
    void showBackground(const QImage* image);

    QImage bgImage;
    QImage bgImageDisabled;
    const QImage* currentBg = nullptr;
    QPalette basePalette;
    bool onlyDigital = false;
    bool floatPointMode = false;
    bool minusAllowed = false;
    bool zeroDisabled = false;
};
