#include "MessagesPage.h"

#include "gui/widgets/Label.h"
#include "gui/widgets/MessageWindow.h"
#include "monitoring/suggestions/MemorySuggestionCommander.h"
#include "monitoring/suggestions/QualitySuggestionCommander.h"
#include "monitoring/suggestions/SuggestionWindow.h"

namespace {

QString lines(const char* text) {
    return QString::fromUtf8(text).replace(QStringLiteral("||"), QStringLiteral("\n"));
}

std::unique_ptr<QWidget> message(std::unique_ptr<MessageWindow> window, int type, const QString& text) {
    window->Init();
    window->setTitle(QStringLiteral("Connection problem"));
    window->textLabel->setText(text);
    window->setType(MessageWindowType(type));
    return window;
}

std::unique_ptr<QWidget> hint(SuggestionWindow::Type type, const char* title, const char* text) {
    auto window = std::make_unique<SuggestionWindow>(type);
    window->titleLabel->setText(lines(title));
    window->textLabel->setText(lines(text));
    window->SetCheck(true);
    window->setModal(false);
    return window;
}

} // namespace

std::vector<MessageShot> buildMessageWindows() {
    const QString text =
        QStringLiteral("The connection to the server was lost.\nThe broadcast will try again.");
    std::vector<MessageShot> shots;
    for (int type : {0, 2, 3, 4, 5, 7})
        shots.push_back({QStringLiteral("message-%1").arg(type),
                         message(std::make_unique<MessageWindow>(nullptr, type, false), type, text)});
    shots.push_back({QStringLiteral("message-2-large"),
                     message(std::make_unique<MessageWindow>(nullptr, 2, true), 2, text)});
    shots.push_back(
        {QStringLiteral("message-simple"),
         message(std::make_unique<SimpleMessageWindow>(nullptr, 7), 7, QStringLiteral("Recording saved."))});
    auto saved = std::make_unique<MessageWindow>(nullptr, 7, false);
    saved->showInformationIcon();
    std::unique_ptr<QWidget> savedLogs = message(std::move(saved), 7,
                                                 lines("Your logs has been saved to the desktop as||\"OstrivaneLogs.zip\"."));
    static_cast<MessageWindow&>(*savedLogs).setTitle(QStringLiteral("Save Logs"));
    shots.push_back({QStringLiteral("message-information"), std::move(savedLogs)});
    auto check = std::make_unique<MessageCheckWindow>(nullptr, 6);
    shots.push_back({QStringLiteral("message-check-6"), message(std::move(check), 6, text)});
    shots.push_back({QStringLiteral("hint-quality"),
                     hint(SuggestionWindow::QualitySuggestion, QualitySuggestionCommander::kTitle,
                          QualitySuggestionCommander::adviceText(0, 1280, 1024, 0))});
    shots.push_back({QStringLiteral("hint-memory"),
                     hint(SuggestionWindow::MemorySuggestion, MemorySuggestionCommander::kTitle,
                          MemorySuggestionCommander::kText)});
    return shots;
}
