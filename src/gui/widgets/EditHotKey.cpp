/*
 * Feeds pressed keys into a HotKeyData and shows that value's label in the field. Key presses,
 * both menu actions and setHotKeyData() change the value first and then call updateText().
 * setHotKeyCode() and setHotKeyMod() change the value alone, so the field shows the old label
 * until updateText() is called.
 */
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/HotKeyData.h"
#include "platform/desktop/HotKeyCodes.h"
#include "settings/ShortCutParameters.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

EditHotKey::EditHotKey(QWidget* parent)
    : Edit(parent), hotKeyData(std::make_unique<HotKeyData>(0, Qt::NoModifier, 0, Qt::NoModifier)) {
}

EditHotKey::~EditHotKey() = default;

// Overwrites the value in place, so a pointer got from getHotKeyData() stays valid.
void EditHotKey::setHotKeyData(const settings::ShortCutParameters& stored) {
    *hotKeyData = HotKeyData(stored);
    updateText();
}

void EditHotKey::setHotKeyCode(int keyCode) {
    hotKeyData->setKeyCode(keyCode);
}

void EditHotKey::setHotKeyMod(Qt::KeyboardModifiers modifiers) {
    hotKeyData->setKeyModif(modifiers);
}

void EditHotKey::updateText() {
    const QString text = hotKeyData->getVisStr();
    setText(text.isEmpty() ? tr("No shortcut") : text);
}

void EditHotKey::keyPressEvent(QKeyEvent* event) {
    // Every key is captured, Backspace and the arrows included; nothing is typed.
    hotKeyData->setKeyCode(hotkeycodes::codeFromKeysym(event->nativeVirtualKey()));
    // Only held keys count: the keypad flag says where a key sits, not what is held.
    constexpr Qt::KeyboardModifiers held =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    hotKeyData->setKeyModif(event->modifiers() & held);
    updateText();
}

void EditHotKey::keyReleaseEvent(QKeyEvent*) {
    // Modifiers without a key: the field empties, the captured pair stays.
    if (text().endsWith(QLatin1Char('+')))
        setText(QString());
}

void EditHotKey::contextMenuEvent(QContextMenuEvent* event) {
    // exec() returns only once the menu has closed, so a local menu lives long enough here.
    QMenu menu;
    menu.setStyleSheet(MenuStyleSheet);
    connect(menu.addAction(tr("Disable shortcut key")), &QAction::triggered, this,
            &EditHotKey::onContextMenuActionClear);
    connect(menu.addAction(tr("Reset to default")), &QAction::triggered, this,
            &EditHotKey::onContextMenuActionDefault);
    menu.exec(event->globalPos());
}

void EditHotKey::onContextMenuActionClear() {
    // Code -1 without modifiers has an empty label, which updateText() shows as "No shortcut". The
    // default pair is untouched, so a later reset still finds it.
    hotKeyData->setKeyCode(-1);
    hotKeyData->setKeyModif(Qt::NoModifier);
    updateText();
}

void EditHotKey::onContextMenuActionDefault() {
    hotKeyData->setKeyCode(hotKeyData->getDefaultKeyCode());
    hotKeyData->setKeyModif(hotKeyData->getDefaultKeyModif());
    updateText();
}
