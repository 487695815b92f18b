/*
 * Connects a node of the command tree with the services at its root. The services are looked up
 * again on each call and nothing is cached, so a node outside a full tree gets a fallback result.
 */
#include "gui/account/RootAccess.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/RootServices.h"
#include "settings/QuorvinSettings.h"

namespace account {

QString translated(CommandTarget* node, const char* text) {
    RootServices* services = RootServices::of(node);
    return services ? services->translate(text) : QString::fromUtf8(text);
}

settings::ServiceEndpoints serviceEndpoints(CommandTarget* node) {
    RootServices* services = RootServices::of(node);
    if (!services || !services->settingsRoot())
        return {};
    return settings::ServiceEndpoints::read(services->settingsRoot()->GetGlobal());
}

settings::SettingsHandler<settings::GlobalSettings> globalSettings(CommandTarget* node) {
    RootServices* services = RootServices::of(node);
    if (!services || !services->settingsRoot())
        return {};
    return services->settingsRoot()->GetGlobal();
}

void postMessageBox(CommandTarget* node, const char* title, const char* text) {
    // Only the text is translated here; the other overload translates the title.
    postMessageBox(node, title, translated(node, text));
}

void postMessageBox(CommandTarget* node, const char* title, const QString& text) {
    RootServices* services = RootServices::of(node);
    if (!services)
        return;
    // The command is heap-allocated and handed over, because it runs after this call has returned.
    services->execCommandInQtThread(
        std::make_unique<MessageBoxCmd>(translated(node, title), text, MessageBoxCmd::Ok, false, 0));
}

void executeAtTop(CommandTarget* node, Command& command) {
    // Runs as a direct call, so callers can pass a local command and read its results afterwards.
    if (CommandTarget* top = RootServices::topOf(node); top && top != node)
        top->execCommand(&command);
}

} // namespace account
