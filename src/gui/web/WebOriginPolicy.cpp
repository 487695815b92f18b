/*
 * Reduces URLs to scheme, host and port and compares all three for equality. Configured hosts and
 * page URLs pass through the same originOf(), so both sides are normalised alike. A policy without
 * origins allows nothing.
 */
#include "gui/web/WebOriginPolicy.h"

#include "settings/ServiceEndpoints.h"

WebOriginPolicy WebOriginPolicy::fromHosts(const std::vector<std::string>& hosts) {
    WebOriginPolicy policy;
    for (const std::string& host : hosts) {
        Origin origin;
        // Strict parsing rejects a malformed entry instead of repairing it into some other host.
        if (originOf(QUrl(QString::fromStdString(host), QUrl::StrictMode), origin))
            policy.m_origins.push_back(origin);
    }
    return policy;
}

WebOriginPolicy WebOriginPolicy::fromSettings(const settings::SettingsHandler<settings::GlobalSettings>& global) {
    return fromHosts(settings::ServiceEndpoints::read(global).pageHosts());
}

bool WebOriginPolicy::originOf(const QUrl& url, Origin& origin) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    origin.scheme = url.scheme().toLower();
    if (origin.scheme != QLatin1String("http") && origin.scheme != QLatin1String("https"))
        return false;
    origin.host = url.host().toLower();
    // A missing port becomes the scheme's default, so an https host written with :443 matches the
    // same host without it.
    origin.port = url.port(origin.scheme == QLatin1String("https") ? 443 : 80);
    return true;
}

bool WebOriginPolicy::allows(const QUrl& url) const {
    Origin page;
    if (!originOf(url, page))
        return false;
    for (const Origin& o : m_origins)
        if (o.scheme == page.scheme && o.host == page.host && o.port == page.port)
            return true;
    return false;
}

QString WebOriginPolicy::loggable(const QUrl& url) {
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).left(200);
}
