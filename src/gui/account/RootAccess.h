#pragma once

#include "settings/GlobalSettings.h"
#include "settings/ServiceEndpoints.h"
#include "settings/SettingsHandler.h"

#include <QString>

class Command;
class CommandTarget;

// What the account commanders reach the root for: translated texts, the service's addresses,
// the error boxes they post and the commands they execute at the top of their tree. Each is a
// no-op (or the plain text, or empty addresses) when the tree has no root services.
namespace account {

// The window bits of ShowWindowsCmd and GetVisibleWindowsCmd the account windows use.
constexpr int kWaitingWindow = 0x01;
constexpr int kLoginWindow = 0x02;
constexpr int kMainWindow = 0x04;

QString translated(CommandTarget* node, const char* text);
settings::ServiceEndpoints serviceEndpoints(CommandTarget* node);
// The global settings section; null without a settings root.
settings::SettingsHandler<settings::GlobalSettings> globalSettings(CommandTarget* node);
// Posts a one-button box to the GUI thread: it opens once the current handler has returned.
void postMessageBox(CommandTarget* node, const char* title, const char* text);
// The same with a text already in its final form (an error string, say).
void postMessageBox(CommandTarget* node, const char* title, const QString& text);
// Executes at the top of the tree, unless `node` is the top itself.
void executeAtTop(CommandTarget* node, Command& command);

} // namespace account
