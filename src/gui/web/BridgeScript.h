#pragma once

#include <QString>
#include <QStringList>
#include <QWebEngineScript>

// The script that gives a page its window.QtExtObject: the web channel's client library and a
// shim defining the named methods before any page script runs. Calls made before the channel is
// up are queued and then forwarded in order (the methods return nothing, so nothing waits on
// them). An answer to a call the page did not make (the previous page's, which can reach the next
// page of the frame) is dropped, through two private fields of the channel library; a library
// without them is left as it is, with a console warning. Injected into the main frame only; a page
// without the channel transport (not allowed to talk to us) gets no window.QtExtObject at all.
QWebEngineScript bridgeScript(const QStringList& methods);
