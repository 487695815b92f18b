#pragma once

#include <QByteArray>

// Opens a link with the desktop's handler. Web pages hand us links, so only http, https and
// mailto are opened; every other scheme is refused with a log line.
bool openUrl(const QByteArray& url);

// The check behind openUrl: true for a valid http, https or mailto URL.
bool isOpenableUrl(const QByteArray& url);
