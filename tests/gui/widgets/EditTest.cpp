/*
 * Sends key, focus and context menu events straight into line-edit widgets and checks the text,
 * hook counts, captured key codes and painted pixels that result. QApplication::sendEvent returns
 * once the widget has handled the event, so a check can follow at once without an event loop. The
 * numeric and hot key tests build a fresh field per table row, so no state leaks from one row to
 * the next. The look tests set a field beside a style-sheet twin and compare grabbed images, which
 * means that both must be brought into the same state first.
 */
#include "gui/widgets/Edit.h"
#include "EventCounter.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/HotKeyData.h"
#include "settings/ShortCutParameters.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace {

// The keysym travels in the event's native virtual key field, and the scan code and native
// modifiers stay 0. The numeric cases leave the keysym at 0 too and work through the key, text and
// modifiers alone.
void press(QWidget& widget, int key, const QString& text, Qt::KeyboardModifiers modifiers = {},
           quint32 keysym = 0) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, 0, keysym, 0, text);
    QApplication::sendEvent(&widget, &event);
}

// A release carries no text; it repeats the key, modifiers and keysym of the press it ends.
void release(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, quint32 keysym) {
    QKeyEvent event(QEvent::KeyRelease, key, modifiers, 0, keysym, 0, QString());
    QApplication::sendEvent(&widget, &event);
}

// One bit per option, so that a row can combine them: Digits | Minus is 5, which turns on the
// digit filter and the minus and leaves the decimal point and the zero rule off.
enum Mode { Digits = 1, Float = 2, Minus = 4, NoZero = 8 };

TEST(Edit, NumericKeyFilter) {
    struct Case {
        const char* name;
        int mode;
        const char* before;
        int cursor; // -1: at the end
        int key;
        const char* text;
        Qt::KeyboardModifiers modifiers;
        const char* after;
    } cases[] = {
        {"digit taken", Digits, "1", -1, Qt::Key_7, "7", {}, "17"},
        {"letter refused", Digits, "1", -1, Qt::Key_A, "a", {}, "1"},
        {"point refused in integers", Digits, "1", -1, Qt::Key_Period, ".", {}, "1"},
        {"plus refused", Digits, "1", -1, Qt::Key_Plus, "+", {}, "1"},
        {"backspace passes", Digits, "12", -1, Qt::Key_Backspace, "\b", {}, "1"},
        {"delete passes", Digits, "12", 0, Qt::Key_Delete, "\x7f", {}, "2"},
        {"paste shortcut refused", Digits, "1", -1, Qt::Key_V, "\x16", Qt::ControlModifier, "1"},
        {"select-all shortcut refused", Digits, "12", -1, Qt::Key_A, "\x01", Qt::ControlModifier, "12"},
        {"minus at the start", Digits | Minus, "25", 0, Qt::Key_Minus, "-", {}, "-25"},
        {"minus after a digit", Digits | Minus, "25", 1, Qt::Key_Minus, "-", {}, "25"},
        {"second minus", Digits | Minus, "-25", 0, Qt::Key_Minus, "-", {}, "-25"},
        {"minus not allowed", Digits, "25", 0, Qt::Key_Minus, "-", {}, "25"},
        {"point after 12", Digits | Float, "12", -1, Qt::Key_Period, ".", {}, "12."},
        {"second point", Digits | Float, "1.5", -1, Qt::Key_Period, ".", {}, "1.5"},
        {"point in an empty field", Digits | Float, "", -1, Qt::Key_Period, ".", {}, ""},
        {"point after a lone minus", Digits | Float | Minus, "-", -1, Qt::Key_Period, ".", {}, "-"},
        {"zero refused after 1", Digits | NoZero, "1", -1, Qt::Key_0, "0", {}, "1"},
        {"other digit with zero refused", Digits | NoZero, "1", -1, Qt::Key_5, "5", {}, "15"},
        {"no filter types anything", 0, "1", -1, Qt::Key_A, "a", {}, "1a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edit edit;
        edit.setOnlyDigital(c.mode & Digits)
            ->SetFloatPointMode(c.mode & Float)
            ->allowMinus(c.mode & Minus)
            ->disableZero(c.mode & NoZero);
        edit.setText(QString::fromUtf8(c.before));
        // A row with the text "25" and cursor 1 types between the two digits, which is how a minus
        // after a digit is tried. A cursor of -1 becomes the text length, 2 for "12", so the key
        // is typed at the end.
        edit.setCursorPosition(c.cursor < 0 ? edit.text().size() : c.cursor);
        press(edit, c.key, QString::fromLatin1(c.text), c.modifiers);
        EXPECT_EQ(edit.text().toStdString(), c.after);
    }
}

TEST(Edit, HooksHearKeysChangesAndFocus) {
    Edit edit;
    EventCounter keys, changed, edited;
    edit.keyPressedEvent = &keys;
    edit.textChangedEvent = &changed;
    edit.textEditedEvent = &edited;
    edit.setOnlyDigital(true);
    // Text set by code counts as a change but not as an edit. Together with the accepted 2 that
    // makes two changes, one edit and one key press.
    edit.setText("1");
    press(edit, Qt::Key_2, "2");
    press(edit, Qt::Key_A, "a"); // dropped before the hook
    EXPECT_EQ(keys.count, 1);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(edited.count, 1);

    EventCounter focus;
    edit.focusLostEvent = &focus;
    // The focus loss is delivered as a plain event, so the field needs neither a visible window
    // nor real focus.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(focus.count, 1);
}

TEST(Edit, BackgroundImagesFollowTheEnabledState) {
    Edit edit;
    edit.move(5, 6);
    // The second picture is the one for the disabled state. The two differ in width and in height,
    // so a size that fails to switch shows in either direction, and the position given by move
    // must survive the switch.
    edit.setBackgroundImage(QImage(77, 20, QImage::Format_ARGB32), QImage(60, 18, QImage::Format_ARGB32));
    EXPECT_EQ(edit.geometry(), QRect(5, 6, 77, 20));
    EXPECT_EQ(edit.sizeHint(), QSize(77, 20));
    edit.setEnabled(false);
    EXPECT_EQ(edit.geometry(), QRect(5, 6, 60, 18));
    edit.setEnabled(true);
    EXPECT_EQ(edit.size(), QSize(77, 20));
}

// The look the edits had from a style sheet: what the shared look must paint pixel for pixel.
constexpr const char* kSheetLook = "QLineEdit {border: none;background-color: transparent;color: #D0D0D0;}"
                                   "QLineEdit:disabled {color: grey;}"
                                   "QMenu {border: none;background-color: black;}"
                                   "QMenu::item {background-color: transparent;color: white;}"
                                   "QMenu::item:selected:!disabled {color: #316AC5;}"
                                   "QMenu::item:disabled {color: gray;}"
                                   "QMenu::separator {background: white;height: 1px;}";

// An edit and a sheet-skinned line edit over the same dark parent, in the same state.
struct LookPair {
    // Declared before the two fields because they take it as their parent. Members are destroyed
    // in reverse order, so the fields leave the window before it goes; in the other order the
    // window would try to delete children that are not on the heap.
    QWidget window;
    Edit edit{&window};
    QLineEdit sheet{&window};

    LookPair() {
        QPalette dark = window.palette();
        dark.setColor(QPalette::Window, QColor(40, 40, 44));
        window.setPalette(dark);
        // Without this the window would not be sure to paint its dark palette colour, which has to
        // show through the transparent fields in the grabbed pictures.
        window.setAutoFillBackground(true);
        window.resize(200, 40);
        sheet.setStyleSheet(QString::fromLatin1(kSheetLook));
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(10);
        font.setWeight(QFont::Bold);
        // The cast gives both list elements the type QLineEdit*; with an Edit* beside a QLineEdit*
        // the list would have no common type to deduce.
        for (QLineEdit* field : {static_cast<QLineEdit*>(&edit), &sheet}) {
            field->setFont(font);
            field->setAlignment(Qt::AlignCenter);
        }
        // Both fields are 90 by 16 and differ in x alone, so their crops can be compared pixel by
        // pixel. The second ends at x 190, inside the 200 wide window.
        edit.setGeometry(0, 0, 90, 16);
        sheet.setGeometry(100, 0, 90, 16);
    }
    // Grabs the field's rectangle out of the window, not the field itself, so the parent's
    // background is part of the picture.
    QImage shot(const QLineEdit& field) { return window.grab(field.geometry()).toImage(); }
};

TEST(Edit, SharedLookPaintsAsTheStyleSheetItReplaces) {
    struct Case {
        const char* name;
        // Takes the base class so that one function can put both the edit and its twin into the
        // same state.
        void (*state)(QLineEdit&);
    };
    const Case cases[] = {
        {"empty", [](QLineEdit&) {}},
        {"text", [](QLineEdit& e) { e.setText(QStringLiteral("1280 Wg")); }},
        {"selection",
         [](QLineEdit& e) {
             e.setText(QStringLiteral("1280"));
             // Start 1 and length 2 select the "28" of "1280", leaving unselected text on both
             // sides to compare.
             e.setSelection(1, 2);
         }},
        {"disabled",
         [](QLineEdit& e) {
             e.setText(QStringLiteral("720"));
             e.setEnabled(false);
         }},
        {"placeholder", [](QLineEdit& e) { e.setPlaceholderText(QStringLiteral("name")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LookPair pair;
        c.state(pair.edit);
        c.state(pair.sheet);
        pair.window.show();
        const QImage edit = pair.shot(pair.edit);
        EXPECT_EQ(edit, pair.shot(pair.sheet));
        // Shows that the matching pixels do not come from a style sheet set on the edit itself.
        EXPECT_TRUE(pair.edit.styleSheet().isEmpty());
    }
}

// The menu a right click opens, grabbed and closed.
QImage contextMenuOf(QLineEdit& field) {
    // The event needs the same point twice, in the field's coordinates and on the screen. The menu
    // is looked up right after sendEvent, so this works for a menu that opens without blocking;
    // one with its own event loop would hold the call until it closed.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), field.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&field, &event);
    QWidget* shown = QApplication::activePopupWidget();
    if (!shown)
        return {};
    // The picture has to be taken before the menu closes, and closing it here keeps it from being
    // found as the active popup when the next field is asked.
    const QImage opened = shown->grab().toImage();
    shown->close();
    return opened;
}

TEST(Edit, ContextMenuLooksAsUnderTheStyleSheet) {
    LookPair pair;
    pair.window.show();
    // Both fields hold the same text because a line edit enables menu entries such as Select All
    // depending on its content.
    pair.edit.setText(QStringLiteral("text"));
    pair.sheet.setText(QStringLiteral("text"));
    const QImage opened = contextMenuOf(pair.edit);
    // Two menus that failed to open would give two null images, which compare equal, so that case
    // is ruled out first.
    ASSERT_FALSE(opened.isNull());
    EXPECT_EQ(opened, contextMenuOf(pair.sheet));
    // Black, as the sheet says, so the comparison means something.
    EXPECT_EQ(opened.pixel(2, 2), 0xFF000000u);
}

// Code 0 is a real key, the letter A, so "no key" is -1 and a check against zero would lose that
// letter. The code names the key and not the character: an exclamation mark typed with Shift is
// stored as 18 and shown as "Shift+1", and the keypad's 7 and Home both give 89. A press that
// yields modifiers but no known key shows them while held, and the release empties the text.
TEST(EditHotKey, CapturesKeysymsAsStoredCodes) {
    const Qt::KeyboardModifiers shiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 keysym;
        int code;
        const char* shown;
        const char* afterRelease;
    } cases[] = {
        {"shift ctrl F5", Qt::Key_F5, shiftCtrl, XK_F5, 96, "Shift+Ctrl+F5", "Shift+Ctrl+F5"},
        {"super a", Qt::Key_A, Qt::MetaModifier, XK_a, 0, "Super+A", "Super+A"},
        {"shift A upper case", Qt::Key_A, Qt::ShiftModifier, XK_A, 0, "Shift+A", "Shift+A"},
        {"shifted digit", Qt::Key_Exclam, Qt::ShiftModifier, XK_exclam, 18, "Shift+1", "Shift+1"},
        {"keypad 7", Qt::Key_7, Qt::KeypadModifier, XK_KP_7, 89, "Num 7", "Num 7"},
        {"keypad home", Qt::Key_Home, Qt::KeypadModifier, XK_KP_Home, 89, "Num 7", "Num 7"},
        {"backspace is captured", Qt::Key_Backspace, {}, XK_BackSpace, 51, "Backspace", "Backspace"},
        // X reports a modifier's own press without its flag; Qt adds it.
        {"ctrl alone", Qt::Key_Control, {}, XK_Control_L, -1, "Ctrl+", ""},
        {"key the table lacks", Qt::Key_F13, Qt::AltModifier, XK_F13, -1, "Alt+", ""},
        {"nothing at all", Qt::Key_unknown, {}, 0, -1, "No shortcut", "No shortcut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditHotKey edit;
        press(edit, c.key, QString(), c.modifiers, c.keysym);
        EXPECT_EQ(edit.getHotKeyData()->getKeyCode(), c.code);
        // The Ctrl row sends its press without modifiers, yet the stored modifiers must contain
        // Ctrl. The keypad flag is masked out of the expectation because it is not kept as part of
        // a shortcut.
        const Qt::KeyboardModifiers held = c.key == Qt::Key_Control ? Qt::ControlModifier : c.modifiers;
        EXPECT_EQ(edit.getHotKeyData()->getKeyModif(), held & ~Qt::KeypadModifier);
        EXPECT_EQ(edit.text().toStdString(), c.shown);
        release(edit, c.key, c.modifiers, c.keysym);
        EXPECT_EQ(edit.text().toStdString(), c.afterRelease);
        // The release may change the shown text but not the stored code, which stays -1 for a lone
        // modifier.
        EXPECT_EQ(edit.getHotKeyData()->getKeyCode(), c.code);
    }
}

TEST(EditHotKey, ContextMenuClearsAndRestoresTheDefault) {
    settings::ShortCutParameters stored;
    stored.keyCode = 0;
    stored.modifiers = uint32_t(Qt::MetaModifier);
    stored.defaultKeyCode = 96;
    // Combining modifiers gives a QFlags value, which goes through toInt before the cast, while
    // the single enumerator above converts directly.
    stored.defaultModifiers = uint32_t((Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier).toInt());
    EditHotKey edit;
    edit.setHotKeyData(stored);
    EXPECT_EQ(edit.text().toStdString(), "Super+A");
    // The menu action's handler is called directly, so no menu has to be opened. Clearing must
    // leave the default intact, because the next step restores it.
    edit.onContextMenuActionClear();
    EXPECT_EQ(edit.text().toStdString(), "No shortcut");
    EXPECT_EQ(edit.getHotKeyData()->getKeyCode(), -1);
    EXPECT_EQ(edit.getHotKeyData()->getKeyModif(), Qt::NoModifier);
    edit.onContextMenuActionDefault();
    EXPECT_EQ(edit.text().toStdString(), "Shift+Ctrl+Alt+F5");
    EXPECT_EQ(edit.getHotKeyData()->getKeyCode(), 96);

    // A stored code the table lacks reads "Unknown" and stays as stored.
    stored.keyCode = 52;
    // The local settings still hold the Super modifier from the start of the test, hence the
    // prefix in front of the unknown key.
    edit.setHotKeyData(stored);
    EXPECT_EQ(edit.text().toStdString(), "Super+Unknown");
    EXPECT_EQ(edit.getHotKeyData()->getKeyCode(), 52);
}

} // namespace
