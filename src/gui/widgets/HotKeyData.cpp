/*
 * Turns a stored key code and its modifier flags into the text shown for a shortcut. A table built
 * at compile time maps codes to labels, and getVisStr() puts the held modifiers in front of the
 * label that printableCharacter() finds there. The static overload does the work, so a text can be
 * had without an object.
 */
#include "gui/widgets/HotKeyData.h"

#include <array>
#include <utility>

namespace {

// Labels of the stored key codes, indexed by code 0..126; null where the keyboard has no such key.
constexpr std::array<const char*, 127> kKeyLabels = [] {
    // Starts as all null pointers, so codes without a row, such as 10 and 52, stay null and are
    // later shown as "Unknown".
    std::array<const char*, 127> labels{};
    // Codes must stay within 0 to 126. The table is a constant expression, so a larger one stops
    // the build instead of writing past the array.
    const std::pair<int, const char*> rows[] = {
        {0, "A"},          {1, "S"},        {2, "D"},           {3, "F"},          {4, "H"},
        {5, "G"},          {6, "Z"},        {7, "X"},           {8, "C"},          {9, "V"},
        {11, "B"},         {12, "Q"},       {13, "W"},          {14, "E"},         {15, "R"},
        {16, "Y"},         {17, "T"},       {18, "1"},          {19, "2"},         {20, "3"},
        {21, "4"},         {22, "6"},       {23, "5"},          {24, "="},         {25, "9"},
        {26, "7"},         {27, "-"},       {28, "8"},          {29, "0"},         {30, "]"},
        {31, "O"},         {32, "U"},       {33, "["},          {34, "I"},         {35, "P"},
        {36, "Enter"},     {37, "L"},       {38, "J"},          {39, "'"},         {40, "K"},
        {41, ";"},         {42, "\\"},      {43, ","},          {44, "/"},         {45, "N"},
        {46, "M"},         {47, "."},       {48, "Tab"},        {49, "Space"},     {50, "`"},
        {51, "Backspace"}, {53, "Esc"},     {65, "Num ."},      {67, "Num *"},     {69, "Num +"},
        {71, "NumLock"},   {75, "Num /"},   {76, "Num Enter"},  {78, "Num -"},     {82, "Num 0"},
        {83, "Num 1"},     {84, "Num 2"},   {85, "Num 3"},      {86, "Num 4"},     {87, "Num 5"},
        {88, "Num 6"},     {89, "Num 7"},   {91, "Num 8"},      {92, "Num 9"},     {96, "F5"},
        {97, "F6"},        {98, "F7"},      {99, "F3"},         {100, "F8"},       {101, "F9"},
        {103, "F11"},      {105, "PrtScr"}, {107, "ScrolLock"}, {109, "F10"},      {111, "F12"},
        {113, "Pause"},    {114, "Insert"}, {115, "Home"},      {116, "PageUp"},   {117, "Delete"},
        {118, "F4"},       {119, "End"},    {120, "F2"},        {121, "PageDown"}, {122, "F1"},
        {123, "Left"},     {124, "Right"},  {125, "Down"},      {126, "Up"},
    };
    for (const auto& [code, label] : rows)
        labels[size_t(code)] = label;
    return labels;
}();

} // namespace

namespace {
// Takes the bits over unchanged: the stored number uses Qt's own flag values.
Qt::KeyboardModifiers storedModifiers(uint32_t flags) {
    return Qt::KeyboardModifiers::fromInt(static_cast<Qt::KeyboardModifiers::Int>(flags));
}
} // namespace

HotKeyData::HotKeyData(const settings::ShortCutParameters& stored)
    : HotKeyData(stored.keyCode, storedModifiers(stored.modifiers), stored.defaultKeyCode,
                 storedModifiers(stored.defaultModifiers)) {
}

HotKeyData::HotKeyData(int keyCode, Qt::KeyboardModifiers modifiers, int defaultKeyCode,
                       Qt::KeyboardModifiers defaultModifiers)
    : m_keyCode(keyCode), m_modifiers(modifiers), m_defaultKeyCode(defaultKeyCode),
      m_defaultModifiers(defaultModifiers) {
}

QString HotKeyData::getVisStr() const {
    return getVisStr(m_keyCode, m_modifiers);
}

QString HotKeyData::getVisStr(int keyCode, Qt::KeyboardModifiers modifiers) {
    // On X11 Qt's Control flag is the Ctrl key and its Meta flag the Super (logo) key.
    QString text;
    // The order is fixed, whichever key went down first. Code 0 with Alt and Control gives
    // "Ctrl+Alt+A"; code -1 with the same flags gives "Ctrl+Alt+".
    if (modifiers & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    if (modifiers & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (modifiers & Qt::MetaModifier)
        text += QStringLiteral("Super+");
    if (modifiers & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    return text + printableCharacter(keyCode);
}

QString HotKeyData::printableCharacter(int keyCode) {
    // Has to come before the range check, which would call -1 "Unknown".
    if (keyCode == -1)
        return QString();
    // The range is tested before the table is read: 200 fails the range, 10 passes it but finds a
    // null label.
    if (keyCode < 0 || size_t(keyCode) >= kKeyLabels.size() || !kKeyLabels[size_t(keyCode)])
        return QStringLiteral("Unknown");
    return QString::fromLatin1(kKeyLabels[size_t(keyCode)]);
}
