#pragma once

#include "settings/GlobalSettings.h"
#include "settings/SettingsHandler.h"

#include <QString>
#include <QUrl>

#include <string>
#include <vector>

// The origins (scheme, host, port) whose pages may talk to the program through a script bridge:
// those of the configured service hosts. Everything else is a page of a server we do not control.
class WebOriginPolicy {
public:
    WebOriginPolicy() = default;
    // From base URLs such as "https://www.example.net" or "http://127.0.0.1:8080"; those that do
    // not parse, or are neither http nor https, are left out.
    static WebOriginPolicy fromHosts(const std::vector<std::string>& hosts);
    // The service hosts of the global settings, the one place web views read them from.
    static WebOriginPolicy fromSettings(const settings::SettingsHandler<settings::GlobalSettings>& global);

    bool allows(const QUrl& url) const;
    bool isEmpty() const { return m_origins.empty(); }

    // The URL for a log line: scheme, host, port and path, the query and fragment left out
    // (page URLs may carry credentials).
    static QString loggable(const QUrl& url);

private:
    struct Origin {
        QString scheme;
        QString host;
        int port;
    };
    static bool originOf(const QUrl& url, Origin& origin);

    std::vector<Origin> m_origins;
};
