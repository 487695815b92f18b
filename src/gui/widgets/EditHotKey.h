#pragma once

#include "gui/widgets/Edit.h"

#include <memory>

class HotKeyData;
namespace settings {
struct ShortCutParameters;
}

// A shortcut recorder: instead of text it captures the pressed key (its X keysym turned into the
// stored key code) and the modifiers, shows them as text, and offers a context menu to disable the
// shortcut or reset it to its default. A modifier alone, or a key the code table lacks, captures -1.
// GUI thread only.
class EditHotKey : public Edit {
    Q_OBJECT
public:
    explicit EditHotKey(QWidget* parent = nullptr);
    ~EditHotKey() override;

    void setHotKeyData(const settings::ShortCutParameters& stored);
    HotKeyData* getHotKeyData() const { return hotKeyData.get(); }
    void setHotKeyCode(int keyCode);
    void setHotKeyMod(Qt::KeyboardModifiers modifiers);
    // The key's text, or "No shortcut" when it has none.
    void updateText();

public slots:
    void onContextMenuActionDefault();
    void onContextMenuActionClear();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::unique_ptr<HotKeyData> hotKeyData;
};
