#include "gui/web/BridgeScript.h"

#include "Control/DebugLog.h"

#include <QFile>

namespace {

QString channelLibrary() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        DebugLog("WebView: the web channel's script library is missing; pages get no bridge");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

QWebEngineScript bridgeScript(const QStringList& methods) {
    static const QString library = channelLibrary();
    QString shim = QStringLiteral(
        "(function() {\n"
        "  if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined') return;\n"
        "  var target = null, queue = [];\n"
        "  function call(name, args) { if (target) target[name].apply(target, args); else queue.push([name, args]); }\n"
        "  var bridge = {};\n"
        "  %1.forEach(function(name) {\n"
        "    bridge[name] = function() {\n"
        "      call(name, Array.prototype.map.call(arguments, function(a) { return String(a); }));\n"
        "    };\n"
        "  });\n"
        "  Object.freeze(bridge);\n"
        "  Object.defineProperty(window, 'QtExtObject', {value: bridge, writable: false, configurable: false});\n"
        "  var channel = new QWebChannel(qt.webChannelTransport, function(channel) {\n"
        "    target = channel.objects.QtExtObject;\n"
        "    var pending = queue; queue = [];\n"
        "    pending.forEach(function(c) { target[c[0]].apply(target, c[1]); });\n"
        "  });\n"
        // The transport belongs to the frame, not the page: the answer to a call the previous page
        // made as it was left can come to this page's channel, whose ids start again at 0. An
        // answer to no call of this page is dropped; one that meets a call of the same id answers
        // it early, which changes nothing (the methods return nothing, and a first answer always
        // describes the same objects). The two fields are the channel library's own, not its
        // interface: a library without them is left as it is, answers and all.
        "  var answer = channel.handleResponse, callbacks = channel.execCallbacks;\n"
        "  if (typeof answer !== 'function' || typeof callbacks !== 'object' || callbacks === null) {\n"
        "    console.warn('ostrivane-bridge: the web channel has no handleResponse or execCallbacks; '\n"
        "      + 'answers to calls this page did not make are not dropped');\n"
        "    return;\n"
        "  }\n"
        "  channel.handleResponse = function(message) {\n"
        "    if (message.hasOwnProperty('id') && typeof channel.execCallbacks[message.id] !== 'function') return;\n"
        "    answer(message);\n"
        "  };\n"
        "})();\n");
    QString names = QStringLiteral("[");
    for (int i = 0; i < methods.size(); ++i)
        names += (i ? QStringLiteral(",'") : QStringLiteral("'")) + methods[i] + QLatin1Char('\'');
    names += QLatin1Char(']');

    QWebEngineScript script;
    script.setName(QStringLiteral("ostrivane-bridge"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(library + QLatin1Char('\n') + shim.arg(names));
    return script;
}
