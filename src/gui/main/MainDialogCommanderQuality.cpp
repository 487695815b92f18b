/*
 * Fills the quality and channel lists from the settings and turns a pick in either into settings
 * and commands. A picked quality level is stored first, then the encoders are asked about it, the
 * size they answer is written back, and the settings are read again and sent out to be applied. A
 * channel list arrives by command, is matched against the stored channel and decides whether the
 * broadcast and tab buttons are enabled. A picked channel is stored before the web pages reload,
 * because their addresses are built from it.
 */
#include "gui/main/MainDialogCommander.h"

#include "gui/main/MainWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/StyledComboBox.h"

#include "Control/ChannelInfo.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/RootServices.h"
#include "settings/LevelName.h"
#include "settings/QuorvinSettings.h"
#include "settings/TranslateConst.h"
#include "settings/XmlValue.h"

#include <QFontMetrics>

#include <algorithm>
#include <charconv>

namespace {

// Item data that marks the preview row. Channel rows carry an empty QVariant, so
// oncomboChannelActivated() does not mistake a channel whose name equals m_previewOnlyText for the
// preview.
constexpr const char* kPreviewId = "preview_id";
constexpr int kQualityMinTextWidth = 120;
constexpr int kQualityPopupMargin = 16;

// A bitrate item as a number; an item that is missing or does not read as a whole number counts 0.
// The read creates nothing.
int bitrateItem(settings::SettingsBase& section, const char* key) {
    std::string text;
    if (!section.GetItemContent(text, key))
        return 0;
    // std::from_chars does not skip leading blanks, and the test at the end wants the whole range
    // used up, so both ends are trimmed: " 128 " reads as 128. Text of blanks alone gives 0.
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return 0;
    int value = 0;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // For "128k" the parse stops at the k, so stop differs from end and the result is 0, not 128.
    // A number too large for int sets error and counts 0 as well.
    return error == std::errc() && stop == end ? value : 0;
}

// Adds the audio and video rates of one level: 128 and 2500 give 2628.
int levelBitrate(settings::QuorvinSettings& store, int level) {
    return bitrateItem(*store.GetGeneralLevel(level), "audio_bitrate") +
           bitrateItem(*store.GetH264Level(level), "video_bitrate");
}

// What the encoders are asked about and then given: the current level's encoder settings.
struct LevelVideoSettings {
    // VideoSettingsFields is a base of both video commands, so one assignment fills the common
    // part. highProfile and fastRc lie outside it and have to be copied separately.
    VideoSettingsFields fields;
    bool highProfile = false;
    bool fastRc = false;

    // The level getters are called without a level here and give the current one, so a newly
    // picked level must be made current before this runs.
    static LevelVideoSettings read(settings::QuorvinSettings& store) {
        auto general = store.GetGeneralLevel();
        auto h264 = store.GetH264Level();
        LevelVideoSettings settings;
        settings.fastRc = h264->FastRC();
        settings.highProfile = h264->HighProfile();
        settings.fields.keyFramesEvery = general->GetItemValue<int>("keyFramesEvery", 0);
        settings.fields.qualityOrCpu = general->GetItemValue<int>("quality_or_cpu", 0);
        settings.fields.videoBitrate = h264->Video_bitrate();
        settings.fields.vbr = h264->VBR();
        settings.fields.fps = general->Frames_per_second();
        settings.fields.height = general->GetItemValue<int>("widget_height", 0);
        settings.fields.width = general->GetItemValue<int>("widget_width", 0);
        return settings;
    }
};

} // namespace

// Null without root services or without a settings root, so callers test the result before they
// use it.
settings::QuorvinSettings* MainDialogCommander::settingsStore() {
    RootServices* root = RootServices::of(this);
    return root ? root->settingsRoot() : nullptr;
}

void MainDialogCommander::UpdateQualityCombo() {
    if (!m_mainWindow)
        return;
    settings::QuorvinSettings* store = settingsStore();
    QComboBoxRightIcon& combo = *m_mainWindow->comboQuality;
    combo.clear();
    // The result sets the popup's width, so the text is measured in the popup's font and not in
    // that of the closed combo.
    const QFontMetrics metrics(combo.popupFont());
    int widest = kQualityMinTextWidth;
    int selected = 0;
    const QString unit = translate(QT_TRANSLATE_NOOP("GlobalCommander", "Kbps"));
    for (const settings::LevelName& row : settings::LEVELS_NAMES) {
        // Skipped rows make combo rows differ from positions in LEVELS_NAMES. That is why the
        // level goes into the item data and the selected row is taken from the combo's count.
        if (row.type == settings::LEVEL_GAME || row.hidden)
            continue;
        // A multi-quality level shows the total of its profiles: two profiles of 2628 and 864 give
        // 3492. Without a store the sum stays 0 and the names are still listed.
        int sum = 0;
        if (store && settings::QuorvinSettings::IsMultiQualityLevel(row.type)) {
            for (settings::SettingsLevelType profile : store->GetMultiQualityProfiles(row.type))
                sum += levelBitrate(*store, profile);
        } else if (store) {
            sum = levelBitrate(*store, row.type);
        }
        const QString text = settings::TranslateConst::translation(row.name) + QStringLiteral(" (") +
                             QString::number(sum) + unit + QLatin1Char(')');
        combo.addItem(text, int(row.type));
        widest = std::max(widest, metrics.horizontalAdvance(text));
        if (store && row.type == store->GetCurrentSettingsLevel())
            selected = combo.count() - 1;
    }
    // If the current level is not among the rows, or there is no store, selected is still 0 and
    // the first row is shown.
    combo.setCurrentIndex(selected);
    // A widest text of 200 gives a popup of 216; the minimum text width keeps the popup from going
    // below 136.
    combo.setPopupWidth(widest + kQualityPopupMargin);
}

void MainDialogCommander::onUpdateQualityComboCmd(Command*) {
    assertOnGuiThread("MainDialogCommander::onUpdateQualityComboCmd");
    UpdateQualityCombo();
}

void MainDialogCommander::oncomboQualityActivated(int index) {
    assertOnGuiThread("MainDialogCommander::oncomboQualityActivated");
    DebugLog("Combo quality selected");
    settings::QuorvinSettings* store = settingsStore();
    if (!store || !m_mainWindow || index < 0 || index >= m_mainWindow->comboQuality->count())
        return;
    store->SetCurrentSettingsLevel(m_mainWindow->comboQuality->itemData(index).toInt());
    store->Save();

    const LevelVideoSettings requested = LevelVideoSettings::read(*store);
    TryToApplyVideoSettingsCmd query;
    static_cast<VideoSettingsFields&>(query) = requested.fields;
    // The out fields start as a copy of the request, so a handler that changes only some of them
    // leaves the others at the level's own values.
    query.outHeight = requested.fields.height;
    query.outWidth = requested.fields.width;
    query.outFps = requested.fields.fps;
    query.outVbr = requested.fields.vbr;
    query.outVideoBitrate = requested.fields.videoBitrate;
    query.outQualityOrCpu = requested.fields.qualityOrCpu;
    query.outKeyFramesEvery = requested.fields.keyFramesEvery;
    query.highProfile = query.outHighProfile = requested.highProfile;
    query.fastRc = query.outFastRc = requested.fastRc;
    // The command is a local object whose answer is read right afterwards, so a handler has to
    // fill it in before runAtTop() returns.
    runAtTop(query);

    // A question nobody answered keeps the level's size as it is.
    if (query.handled) {
        // Only the size is taken from the answer: 1920x1080 answered with 1280x720 stores 1280 and
        // 720. The other out fields are not written to the settings.
        auto general = store->GetGeneralLevel();
        general->SetItemContentNoCustomize("widget_width", std::to_string(query.outWidth));
        general->SetItemContentNoCustomize("widget_height", std::to_string(query.outHeight));
    } else {
        DebugLog("Combo quality: no encoder answered the video settings; the level's size stays");
    }

    // Read again so that the size just stored goes into the command; requested still holds the
    // size from before the answer.
    const LevelVideoSettings chosen = LevelVideoSettings::read(*store);
    ApplyVideoSettingsCmd apply;
    static_cast<VideoSettingsFields&>(apply) = chosen.fields;
    apply.highProfile = chosen.highProfile;
    apply.fastRc = chosen.fastRc;
    runAtTop(apply);
}

void MainDialogCommander::onChannelsInfoCmd(Command* command) {
    assertOnGuiThread("MainDialogCommander::onChannelsInfoCmd");
    settings::QuorvinSettings* store = settingsStore();
    if (!m_mainWindow || !store)
        return;
    // A command without a list is treated like an empty list. The empty vector is a named local
    // because channels refers to it until the method ends.
    const std::vector<ChannelInfo> none;
    const std::vector<ChannelInfo>& channels = static_cast<ChannelsInfoCmd*>(command)->channels
                                                   ? *static_cast<ChannelsInfoCmd*>(command)->channels
                                                   : none;
    const QIcon pro(QStringLiteral(":/res/transp/combo_box/pro.png"));
    QComboBox& combo = *m_mainWindow->comboChannel;
    combo.clear();
    auto global = store->GetGlobal();
    QString wanted = QString::fromStdString(global->GetItemContent("rtmp_quorvin_channel"));
    // In preview-only mode the row to look for is the preview row, whatever channel is stored.
    if (global->GetItemValue<bool>("rtmp_preview_only", false))
        wanted = m_previewOnlyText;
    const bool offerPreview = global->GetItemValue<bool>("show_preview_only_mode", false);
    const auto addPreview = [&] { combo.addItem(m_previewOnlyText, QString::fromLatin1(kPreviewId)); };

    if (channels.empty()) {
        if (offerPreview)
            addPreview();
        combo.setCurrentIndex(0);
    } else {
        // Stays -1 until a row matches. If a name occurs twice, the later row wins.
        int selected = -1;
        for (size_t i = 0; i < channels.size(); ++i) {
            // The list shows names as plain text, elided when too wide.
            const QString name = QString::fromStdString(channels[i].shortName);
            if (channels[i].isPro)
                combo.addItem(pro, name, QVariant());
            else
                combo.addItem(name, QVariant());
            // The row just added is count() - 1, which differs from i once the preview row is in:
            // with the preview offered, the channel at index 2 sits in row 3.
            if (name == wanted)
                selected = combo.count() - 1;
            // The preview goes in right after the first channel, so it is row 1 here and row 0
            // stays a real channel, which oncomboChannelActivated() relies on.
            if (i == 0 && offerPreview) {
                addPreview();
                if (m_previewOnlyText == wanted)
                    selected = 1;
            }
        }
        if (selected != -1) {
            combo.setCurrentIndex(selected);
        } else {
            // No row matched, so the first channel is selected and also stored; otherwise the list
            // and the settings would name different channels.
            combo.setCurrentIndex(0);
            global->SetItemContent("rtmp_quorvin_channel", channels[0].shortName);
            store->Save();
        }
    }
    // A lone preview row, selected by the fill, is the preview-only mode.
    if (combo.count() == 1 && combo.itemData(0).toString() == QLatin1String(kPreviewId))
        global->SetItemContent("rtmp_preview_only", "true");

    // A lone preview row is enough to enable the controls; only a list without rows disables them.
    const bool any = combo.count() > 0;
    combo.setEnabled(any);
    m_mainWindow->btnBroadcast->setEnabled(any);
    m_mainWindow->btnTabChat->setEnabled(any);
    m_mainWindow->btnTabPlayer->setEnabled(any);
    m_mainWindow->btnTabPromote->setEnabled(any);
}

void MainDialogCommander::oncomboChannelActivated(int index) {
    assertOnGuiThread("MainDialogCommander::oncomboChannelActivated");
    DebugLog("Combo channels selected");
    settings::QuorvinSettings* store = settingsStore();
    if (!store || !m_mainWindow || index < 0 || index >= m_mainWindow->comboChannel->count())
        return;
    QComboBox& combo = *m_mainWindow->comboChannel;
    auto global = store->GetGlobal();
    if (combo.itemData(index).toString() != QLatin1String(kPreviewId)) {
        global->SetItemContent("rtmp_quorvin_channel", combo.currentText().toStdString());
        global->SetItemContent("rtmp_preview_only", "false");
    } else {
        // With two or more rows, row 0 is the first channel and becomes the stored one. A lone
        // preview row has no channel beside it, so the stored name is left as it is.
        if (combo.count() >= 2)
            global->SetItemContent("rtmp_quorvin_channel", combo.itemText(0).toStdString());
        global->SetItemContent("rtmp_preview_only", "true");
    }
    store->Save();
    if (m_mainWindow->btnGame->isChecked()) {
        SendChannelNameToGameCmd game;
        game.channel = 1;
        runAtTop(game);
    }
    // Comes after the settings are written, because pageAddresses() takes the channel from them.
    LoadWebViews();
}
