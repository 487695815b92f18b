/*
 * Creates the message boxes and hints one after another and returns them with their picture names,
 * leaving it to the caller to show them. box() picks the size, message() and hint() fill in the
 * texts, and lines() prepares each text first. Special variants are constructed directly and then
 * take the same way through message(). The returned list owns the windows, so they live as long as
 * its entries do.
 */
#include "MessagesPage.h"

#include "gui/widgets/Label.h"
#include "gui/widgets/MessageWindow.h"
#include "monitoring/suggestions/MemorySuggestionCommander.h"
#include "monitoring/suggestions/QualitySuggestionCommander.h"
#include "monitoring/suggestions/SuggestionWindow.h"

#include <QCoreApplication>

namespace {

// A box text as the root shows it: translated in its context when a translation is installed,
// "||" as a line break.
QString lines(const char* text) {
    // The lookup uses the text with its "||" marks, and the line breaks are put in afterwards, so
    // a translation has to be keyed by the marked text and may place its own marks. Without a
    // translation the source text comes back unchanged.
    return QCoreApplication::translate("GlobalCommander", text)
        .replace(QStringLiteral("||"), QStringLiteral("\n"));
}

// The box kinds as the program picks them: a text too long for the small box gets the large one.
std::unique_ptr<MessageWindow> box(int type, const QString& text) {
    return std::make_unique<MessageWindow>(nullptr, type, !MessageWindow::fitsSmallBox(text));
}

// Takes over the box and returns it as a plain QWidget, so derived boxes pass through as well.
// Each one gets the title "Error", and a caller that wants another has to set it afterwards.
std::unique_ptr<QWidget> message(std::unique_ptr<MessageWindow> window, int type, const QString& text) {
    window->Init();
    window->setTitle(lines("Error"));
    window->setText(text);
    window->setType(MessageWindowType(type));
    return window;
}

std::unique_ptr<QWidget> hint(SuggestionWindow::Type type, const char* title, const char* text) {
    auto window = std::make_unique<SuggestionWindow>(type);
    window->titleLabel->setText(lines(title));
    window->textLabel->setText(lines(text));
    window->SetCheck(true);
    // A hint that is not modal leaves the other open windows usable.
    window->setModal(false);
    return window;
}

} // namespace

std::vector<MessageShot> buildMessageWindows() {
    const QString text = lines("The service could not be reached,||so your password was not checked.||"
                               "Check the network connection and retry.");
    std::vector<MessageShot> shots;
    // The type number becomes part of the picture's name, so type 4 gives "message-4".
    for (int type : {0, 2, 3, 4, 5, 7})
        shots.push_back({QStringLiteral("message-%1").arg(type), message(box(type, text), type, text)});
    // Asks for the large box outright, without measuring the text, so type 2 appears in this size
    // whether or not the text would fit the small one.
    shots.push_back({QStringLiteral("message-2-large"),
                     message(std::make_unique<MessageWindow>(nullptr, 2, true), 2, text)});
    shots.push_back({QStringLiteral("message-simple"),
                     message(std::make_unique<SimpleMessageWindow>(nullptr, 7), 7, lines("Login failed"))});
    auto saved = std::make_unique<MessageWindow>(nullptr, 7, false);
    saved->showInformationIcon();
    std::unique_ptr<QWidget> savedLogs = message(std::move(saved), 7,
                                                 lines("Your logs has been saved to the desktop as||\"OstrivaneLogs.zip\"."));
    // Replaces the title that message() has just set. The cast is needed because message() returns
    // a QWidget, and it is valid because the object was created as a MessageWindow above.
    static_cast<MessageWindow&>(*savedLogs).setTitle(lines("Save Logs"));
    shots.push_back({QStringLiteral("message-information"), std::move(savedLogs)});
    auto check = std::make_unique<MessageCheckWindow>(nullptr, 6);
    shots.push_back({QStringLiteral("message-check-6"),
                     message(std::move(check), 6,
                             lines("Are you sure that you would like to delete||this recording on "
                                   "the Marendowle server?"))});
    shots.push_back({QStringLiteral("hint-quality"),
                     hint(SuggestionWindow::QualitySuggestion, QualitySuggestionCommander::kTitle,
                          QualitySuggestionCommander::adviceText(0, 1280, 1024, 0))});
    shots.push_back({QStringLiteral("hint-memory"),
                     hint(SuggestionWindow::MemorySuggestion, MemorySuggestionCommander::kTitle,
                          MemorySuggestionCommander::kText)});
    // The entries hold unique pointers, so the list can be moved but not copied.
    return shots;
}
