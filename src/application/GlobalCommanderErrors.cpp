// Broadcast errors, the root's messages and the start-up warnings about earlier failures.

#include "application/GlobalCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "application/BroadcastErrorInfo.h"
#include "application/BroadcastState.h"
#include "application/TestHooks.h"
#include "settings/LevelName.h"
#include "settings/TranslateConst.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace {

const char* const kMessageTitle = "Marendowle Ostrivane";

// How long the notice of reset level files stays when nobody answers it.
constexpr int kSettingsResetNoticeFadeMs = 30000;

// One failure that an earlier run left in the global settings: key names the boolean setting, text
// is the untranslated message. QT_TRANSLATE_NOOP only marks the text for the translation tools, so
// tr() is applied when the box is built.
struct CrashFlag {
    const char* key;
    const char* text;
};

const CrashFlag kCrashFlags[] = {
    {"directx10_render_crash_fail",
     QT_TRANSLATE_NOOP("GlobalCommander", "Ostrivane has detected an problem with||DirectX 10 "
                                          "rendering.||Ostrivane will use OpenGl for 2D/3D mixing")},
    {"opengl_crash_fail",
     QT_TRANSLATE_NOOP("GlobalCommander", "Ostrivane has detected an problem with OpenGL,||some features are "
                                          "disabled because of||this reason. "
                                          "Updating your video card drivers||might resolve this issue")},
    {"software_render_crash_fail",
     QT_TRANSLATE_NOOP("GlobalCommander",
                       "Ostrivane has detected an problem with||software 3D rendering.||Ostrivane "
                       "will use another renderer for||the next 2D/3D mixing")},
    {"simple_render_crash_fail",
     QT_TRANSLATE_NOOP("GlobalCommander",
                       "Ostrivane has detected an problem with||simple 2D rendering.||Ostrivane "
                       "will use another renderer for||the next 2D/3D mixing")},
    {"directx9_crash_fail",
     QT_TRANSLATE_NOOP("GlobalCommander",
                       "Ostrivane has detected an problem with||DirectX 9.||Updating your video card "
                       "drivers||and DirectX might "
                       "resolve this issue")},
    {"directx10_crash_fail",
     QT_TRANSLATE_NOOP("GlobalCommander",
                       "Ostrivane has detected an problem with||DirectX 10, some features are disabled "
                       "because||of this reason. "
                       "Updating your video card drivers||and DirectX might resolve this issue")},
};

} // namespace

// Keeps the first error of a broadcast, with 0 meaning none; later codes are only logged. While
// starting or stopping the code is just stored, and onStartBroadcastFinishedCmd or
// onStopBroadcastFinishedCmd acts on it. While broadcasting it requests a stop, which moves the
// state on, so a further error does not request another.
void GlobalCommander::onBroadcastErrorNotifyCmd(Command* command) {
    const int code = static_cast<BroadcastErrorNotifyCmd*>(command)->m_error_code;
    if (m_firstErrorCode == 0) {
        m_firstErrorCode = code;
        DebugLog("GlobalCommander:: broadcast error %d", code);
    } else
        DebugLog("GlobalCommander:: error %d dropped, the broadcast already failed with %d", code,
                 m_firstErrorCode.load());
    if (m_broadcastState == BROADCAST_BROADCASTING) {
        StopBroadcastRequestCmd stop;
        execCommand(&stop);
    }
}

// Leaves the state pending, in which onStartBroadcastRequestCmd accepts a new start and a stop
// request ends the attempt without a stop packet.
void GlobalCommander::reconnect() {
    execCommandInQtThread(std::make_unique<ReconnectCmd>());
    m_broadcastState = BROADCAST_RECONNECT_PENDING;
}

// Chooses what follows a failed broadcast once it has stopped: a new attempt, a message or
// nothing. The automatic_restart_on_error setting comes first and overrides the reaction listed
// for the code, except for a refused stream.
void GlobalCommander::reactToFirstError() {
    const int code = m_firstErrorCode;
    // A refused stream has been tried again already; another start would be refused the same way.
    if (code != ERROR_STREAM_REFUSED &&
        m_settings.GetGlobal()->GetItemValue<bool>("automatic_restart_on_error", false)) {
        reconnect();
        return;
    }
    const BroadcastErrorInfo info = broadcastErrorInfo(code);
    switch (info.reaction) {
    case BroadcastErrorReaction::None:
        return;
    case BroadcastErrorReaction::Reconnect:
        reconnect();
        return;
    // Retried only when the failure came during an automatic restart; otherwise it is reported
    // like Message.
    case BroadcastErrorReaction::ReconnectWhileRestarting:
        if (m_autoRestartInProgress) {
            reconnect();
            return;
        }
        break;
    case BroadcastErrorReaction::Message:
        break;
    }
    DebugLog("GlobalCommander:: reporting error %d: %s", code, info.message ? info.message : "");
    // These two limits build their text from the settings in force, so the listed message is not
    // used for them.
    if (code == ERROR_FRAME_LIMIT)
        ShowMessage(frameLimitMessage(), false);
    else if (code == ERROR_PREVIEW_TIME_LIMIT)
        ShowMessage(previewLimitMessage(), false);
    else
        ShowMessage(tr(info.message), info.largeBox);
}

// With encode_only_x_frames at 500 the untranslated text reads: Frame count limit reached (500
// frames).
QString GlobalCommander::frameLimitMessage() {
    const long long frames = m_settings.GetGlobal()->GetItemValue("encode_only_x_frames").ToInt(0);
    return tr("Frame count limit reached") + QStringLiteral(" (") + QString::number(frames) +
           QStringLiteral(" ") + tr("frames") + QStringLiteral(")");
}

// Adds the limit as hours, minutes and seconds, the last two padded to two digits: the default 300
// gives (0:05:00) and 3725 gives (1:02:05). The arg() calls bind to the last literal alone, so
// they do not touch the translated sentence.
QString GlobalCommander::previewLimitMessage() {
    const int seconds = m_settings.GetGlobal()->GetItemValue<int>("preview_only_time_limit", 300);
    return tr("Your preview has been stopped because there is||a time limit on using the preview only "
              "mode.||You can click \"Go Live\" again||to start another preview") +
           QStringLiteral(" (%1:%2:%3)")
               .arg(seconds / 3600)
               .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
               .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// In game mode the text goes out as a GameErrorMessageCmd and large has no effect. Otherwise the
// box is posted, so the caller goes on without waiting for an answer.
void GlobalCommander::ShowMessage(const QString& text, bool large) {
    if (m_gameMode) {
        GameErrorMessageCmd game;
        game.message = text;
        execCommand(&game);
        return;
    }
    auto box =
        std::make_unique<MessageBoxCmd>(QString::fromUtf8(kMessageTitle), text, MessageBoxCmd::Ok, false, 0);
    box->large = large;
    execCommandInQtThread(std::move(box));
}

// Shows one box per stored failure, in table order, then one for the cameras. Retry clears what
// the box reported; with another answer the setting stays, and the warning returns the next time
// this is called.
void GlobalCommander::ShowCrashWarning(settings::SettingsHandler<settings::GlobalSettings> global) {
    for (const CrashFlag& flag : kCrashFlags) {
        if (!global->GetItemValue<bool>(flag.key, false))
            continue;
        MessageBoxCmd box(QString::fromUtf8(kMessageTitle), tr(flag.text), MessageBoxCmd::RetryCancel, false,
                          0);
        // Run in place, because the answer is read straight afterwards.
        execCommand(&box);
        if (box.answer == int(MessageBoxAnswer::Retry))
            global->SetItemValue(flag.key, settings::XmlValue(false));
    }

    std::vector<std::string> ids;
    std::vector<std::string> names;
    global->GetCameraCrashList(ids, names);
    if (names.empty())
        return;
    QString text = tr("Ostrivane has detected problems with your web camera.||We disabled the following web "
                      "camera('s):");
    for (const std::string& name : names)
        text += QStringLiteral("\n -") + QString::fromStdString(name);
    MessageBoxCmd box(QString::fromUtf8(kMessageTitle), text, MessageBoxCmd::RetryCancel, false, 0);
    box.large = true;
    execCommand(&box);
    // Empties the ids and the names together, so that the two lists stay in step.
    if (box.answer == int(MessageBoxAnswer::Retry))
        global->SetCameraCrashList({}, {});
}

// Turns the reset levels into translated names and reports them in one box, joined by commas. A
// level with no row in LEVELS_NAMES adds nothing, and with no names at all no box is shown.
void GlobalCommander::ShowSettingsResetNotice() {
    QStringList levels;
    for (const settings::SettingsLevelType type : m_settings.TakeResetLevels()) {
        for (const settings::LevelName& row : settings::LEVELS_NAMES) {
            if (row.type == type)
                levels << settings::TranslateConst::translation(row.name);
        }
    }
    if (levels.isEmpty())
        return;
    // Unlike the crash warnings, a notice nothing waits for: posted, so it opens once the first
    // window shows, and modeless, so the start (the sign-in, going live) goes on under it and a
    // start from the command line with nobody at the screen still goes live. It fades by itself.
    auto box = std::make_unique<MessageBoxCmd>(
        QString::fromUtf8(kMessageTitle),
        tr("The settings of %1 could not be read||and were reset to their defaults.")
            .arg(levels.join(QStringLiteral(", "))),
        MessageBoxCmd::Ok, false, noticeFadeMs(kSettingsResetNoticeFadeMs));
    box->modeless = true;
    DebugLog("GlobalCommander:: the settings of %s were reset to their defaults",
             levels.join(QStringLiteral(", ")));
    execCommandInQtThread(std::move(box));
}
