// The mixer window's source lines: building them from the audio grabber's channels, the device
// each line shows, adding, deleting and the device restart after a change.

#include "gui/adjust/AudioMixerWindow.h"

#include "gui/adjust/AudioMixerLine.h"
#include "gui/adjust/ScrollWidgetContents.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/MessageWindow.h"
#include "gui/widgets/Slider.h"

#include "Control/AudioCurDevice.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

#include <mutex>

namespace {
// Both getLastYPos and ReindexAudioLine place lines by this height, so a line appended at the end
// lands where a later reindexing would put it: the third line sits at 130.
constexpr int kLineHeight = 65;
// Compared with the type of a device entry. The mix code keeps its own constant of the same name
// and value, so the two have to change together.
constexpr int kSpeakerAudioType = 103;
} // namespace

// The first position below the last line, which is where the callers of CreateAudioLine append. An
// empty list gives 0, and lines at 0 and 65 give 130.
int AudioMixerWindow::getLastYPos() const {
    return audioLines.empty() ? 0 : audioLines.back()->top + kLineHeight;
}

// An index without a line gives -1, which RestartAudioDevice reads as there being no source.
int AudioMixerWindow::getSourceId(int index) const {
    if (index < 0 || index >= int(audioLines.size()))
        return -1;
    return audioLines[size_t(index)]->sourceId;
}

// Gives the lowest id that no line holds, so the id of a deleted line is used again: with 0, 1 and
// 3 taken the result is 2. The loop ends because the list is finite.
int AudioMixerWindow::getFreeSourceId() const {
    for (int id = 0;; ++id) {
        if (!getAudioLineBySourceId(id))
            return id;
    }
}

AudioMixerLine* AudioMixerWindow::getAudioLineBySourceId(int sourceId) const {
    for (AudioMixerLine* line : audioLines) {
        if (line->sourceId == sourceId)
            return line;
    }
    return nullptr;
}

// Lines without a drop-down are passed over, because GetAudioDeviceId answers "error" for them,
// which is no device id. The first match in list order wins.
AudioMixerLine* AudioMixerWindow::getAudioLineByDeviceId(const std::string& id) const {
    for (size_t i = 0; i < audioLines.size(); ++i) {
        if (audioLines[i]->comboSource && GetAudioDeviceId(int(i)) == id)
            return audioLines[i];
    }
    return nullptr;
}

int AudioMixerWindow::getSourceIdByDeviceId(const std::string& id) const {
    const AudioMixerLine* line = getAudioLineByDeviceId(id);
    return line ? line->sourceId : -1;
}

// The pointer leads into audioDevices and is valid only until InitAudioDevices assigns a new list,
// so callers use it at once or copy what they need.
const AudioDeviceEntry* AudioMixerWindow::GetAudioDeviceById(const std::string& id) const {
    for (const AudioDeviceEntry& device : audioDevices) {
        if (device.secondText == id)
            return &device;
    }
    return nullptr;
}

// The id is the item data stored by UpdateAudioDevices, not the visible text. A bad index and a
// line with nothing chosen both give an empty string, while a line without a drop-down gives
// "error", which the callers see as a non-empty id.
std::string AudioMixerWindow::GetAudioDeviceId(int index) const {
    if (index < 0 || index >= int(audioLines.size()))
        return {};
    const QComboBox* combo = audioLines[size_t(index)]->comboSource;
    if (!combo)
        return "error";
    if (combo->currentIndex() < 0)
        return {};
    return combo->currentData().toString().toStdString();
}

// Leaving one line out answers what would remain if it were deleted. With three lines of which one
// has no device, leaving out a line that has one gives 1.
int AudioMixerWindow::getCountActiveDevices(int exceptIndex) const {
    int count = 0;
    for (int i = 0; i < int(audioLines.size()); ++i) {
        if (i != exceptIndex && !GetAudioDeviceId(i).empty())
            ++count;
    }
    return count;
}

// A line that has just changed passes its own index, or it would find itself. Passing -1 leaves no
// line out, as RestartAudioDevice does.
bool AudioMixerWindow::AudioDeviceIsSelected(const std::string& id, int exceptIndex) const {
    for (int i = 0; i < int(audioLines.size()); ++i) {
        if (i != exceptIndex && GetAudioDeviceId(i) == id)
            return true;
    }
    return false;
}

// ---- Drop-downs

void AudioMixerWindow::SetAudioDevice(int index, const std::string& id, bool select) {
    if (index < 0 || index >= int(audioLines.size()))
        return;
    AudioMixerLine* line = audioLines[size_t(index)];
    QComboBox* combo = line->comboSource;
    // Changing a drop-down from code emits Qt's index signals just as a user's choice does; the
    // flag marks this stretch so that the two can be told apart. It has to drop again on each way
    // out.
    line->fillingSources = true;
    if (const AudioDeviceEntry* device = GetAudioDeviceById(id)) {
        // The id is looked up among the items' data, so UpdateAudioDevices must have filled the
        // drop-down before. An id that is not among the items gives -1, which clears the choice.
        if (select)
            combo->setCurrentIndex(combo->findData(QString::fromStdString(id)));
        combo->setToolTip(QString::fromStdString(device->name));
    } else {
        // An id missing from the device list, the empty one of a new line for instance, leaves the
        // line with nothing chosen.
        if (select)
            combo->setCurrentIndex(-1);
        // Only an editable drop-down has a text field that can show the word.
        if (combo->isEditable())
            combo->setEditText(tr("None"));
        combo->setToolTip(tr("Select audio sources"));
    }
    line->fillingSources = false;
}

// Refills the drop-down from audioDevices and drops the line's choice with it. A caller that wants
// to keep the device uses the overload with an id.
void AudioMixerWindow::UpdateAudioDevices(int index) {
    if (index < 0 || index >= int(audioLines.size()))
        return;
    AudioMixerLine* line = audioLines[size_t(index)];
    QComboBox* combo = line->comboSource;
    line->fillingSources = true;
    combo->clear();
    for (size_t i = 0; i < audioDevices.size(); ++i) {
        // Device names are shown as they come: the drop-down draws plain text.
        combo->addItem(QString::number(i + 1) + QStringLiteral(". ") + QString::fromStdString(audioDevices[i].name),
                       QString::fromStdString(audioDevices[i].secondText));
    }
    // Qt selects the first item when an empty drop-down is filled. Without this reset a new line
    // would show, and report through GetAudioDeviceId, a device nobody picked.
    combo->setCurrentIndex(-1);
    combo->setToolTip(tr("Select audio sources"));
    line->fillingSources = false;
}

// The order matters: the choice is searched among the items, so they must be there first.
void AudioMixerWindow::UpdateAudioDevices(int index, const std::string& id) {
    UpdateAudioDevices(index);
    SetAudioDevice(index, id, true);
}

// ---- Lines

void AudioMixerWindow::applyLineCount() {
    const int count = int(audioLines.size());
    scrollContents->setBackgroundImage(QStringLiteral(":/res/transp/AudioMixWnd/scroll_area.png"), count);
    // Three lines go without the scroll bar and the fourth brings it on. Deleting back to three
    // hides it again, as both DeleteAudioLine overloads come through here.
    scrollArea->setVerticalScrollBarPolicy(count > 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    scrollArea->verticalScrollBar()->setVisible(count > 3);
}

// The index has to equal the current length of the list, because the line is appended and then
// looked up again by that index. The result is the source id the line was given, not its index.
int AudioMixerWindow::CreateAudioLine(int top, int index) {
    std::lock_guard<Mutex> lock(mutex);
    auto* line = new AudioMixerLine(scrollContents, this, top, index);
    // The line is not in audioLines yet, so the search sees the other lines only. The id is
    // provisional for a line built from an existing channel: InitAudioDevices and AddDeviceLine
    // overwrite it with the channel's own.
    line->setSourceId(getFreeSourceId());
    audioLines.push_back(line);
    // Finds the line through the list, so it has to follow the push_back.
    UpdateAudioDevices(index);
    applyLineCount();
    // Lowering both widgets puts them behind their siblings, so controls that overlap the list's
    // area stay visible and clickable.
    scrollContents->lower();
    scrollArea->lower();
    return line->sourceId;
}

void AudioMixerWindow::DeleteAudioLine(int index) {
    std::lock_guard<Mutex> lock(mutex);
    if (index >= 0 && index < int(audioLines.size())) {
        // The widget is destroyed first and its slot erased after, all under the lock, so no other
        // holder of the mutex meets the dangling pointer in between.
        delete audioLines[size_t(index)];
        audioLines.erase(audioLines.begin() + index);
        ReindexAudioLine();
    }
    applyLineCount();
}

void AudioMixerWindow::DeleteAudioLine(const std::string& id) {
    std::lock_guard<Mutex> lock(mutex);
    for (size_t i = 0; i < audioLines.size(); ++i) {
        if (GetAudioDeviceId(int(i)) == id) {
            delete audioLines[i];
            audioLines.erase(audioLines.begin() + long(i));
            // Erasing shifts the later indexes, so the search stops at the first match. An id that
            // no line shows removes nothing.
            break;
        }
    }
    ReindexAudioLine();
    applyLineCount();
}

void AudioMixerWindow::AudioLinesClear() {
    std::lock_guard<Mutex> lock(mutex);
    for (AudioMixerLine* line : audioLines)
        delete line;
    // Dropping the pointers under the same lock keeps the deleted lines out of reach of later
    // lookups. The line count of the scroll area is not refreshed here; the next CreateAudioLine
    // does that.
    audioLines.clear();
}

// Each line gets its top and its index from its place in the list, so both stay right whatever was
// removed.
void AudioMixerWindow::ReindexAudioLine() {
    for (size_t i = 0; i < audioLines.size(); ++i)
        audioLines[i]->setIndex(kLineHeight * int(i), int(i));
}

// One query brings both the known devices and the grabber's channels. With listOnly just the
// device list and the speaker's id are refreshed, and the drop-downs keep their items; otherwise a
// line is appended for each usable channel, after the lines already there.
void AudioMixerWindow::InitAudioDevices(bool listOnly) {
    // Declared outside the block because the channels are still read after the lock is released.
    GetAllAudioDevicesCmd all;
    {
        std::lock_guard<Mutex> lock(mutex);
        send(all);
        audioDevices = all.devices;
        // The first device of the speaker type wins. If the list has none, speakerDeviceId keeps
        // its earlier value.
        for (const AudioDeviceEntry& device : audioDevices) {
            if (device.type == kSpeakerAudioType) {
                speakerDeviceId = device.secondText;
                break;
            }
        }
    }
    if (listOnly)
        return;
    for (const auto& record : all.channels) {
        if (!record)
            continue;
        const AudioDeviceEntry* device = GetAudioDeviceById(record->deviceId);
        // A channel whose device is not in the list has nothing its line could show, so it gets no
        // line.
        if (!device)
            continue;
        const std::string id = device->secondText;
        const int type = device->type;
        CreateAudioLine(getLastYPos(), int(audioLines.size()));
        SetAudioDevice(int(audioLines.size()) - 1, id, true);
        AudioMixerLine* line = audioLines.back();
        // From here on the line carries the channel's id instead of the provisional one, so the
        // commands its controls cause reach the right source.
        line->setSourceId(record->sourceId);
        // The channel holds a gain while the slider works in positions, hence the conversion.
        line->setVolume(VolumeToPos(record->volume), record->mute);
        line->setMono(record->mono);
        line->deviceType = type;
        sendRecordVolume(*record);
        SetMonoAudioDeviceCmd mono;
        mono.sourceId = record->sourceId;
        mono.mono = record->mono;
        send(mono);
        UpdateUvmetr(record->sourceId, !record->enabled);
    }
}

// Appends the line for a single channel. Unlike InitAudioDevices it does not drop a channel whose
// device is missing from the list: the line appears with nothing chosen.
void AudioMixerWindow::AddDeviceLine(const AudioCurDevice* record) {
    if (!record)
        return;
    DebugLog("AudioMixerWindow:: AddDeviceLine device_id=%s, source_id=%d, volume=%.2f", record->deviceId.c_str(),
             record->sourceId, record->volume);
    CreateAudioLine(getLastYPos(), int(audioLines.size()));
    {
        std::lock_guard<Mutex> lock(mutex);
        SetAudioDevice(int(audioLines.size()) - 1, record->deviceId, true);
        audioLines.back()->setSourceId(record->sourceId);
        audioLines.back()->setVolume(VolumeToPos(record->volume), record->mute);
    }
    // The commands go out once the block above has released its lock.
    sendRecordVolume(*record);
    UpdateUvmetr(record->sourceId, !record->enabled);
}

// applyMute is set so that the mute state travels with the gain.
void AudioMixerWindow::sendRecordVolume(const AudioCurDevice& record) {
    SetVolAudioDeviceCmd volume;
    volume.sourceId = record.sourceId;
    volume.volume = record.volume;
    volume.mute = record.mute;
    volume.applyMute = true;
    send(volume);
}

// ---- User actions on lines

void AudioMixerWindow::onbtnNewSourcePressed() {
    // Comes before the line exists, so the automatic mix is already off when the list changes. It
    // does nothing if the mix was not on.
    InterruptAutoMix();
    const int id = CreateAudioLine(getLastYPos(), int(audioLines.size()));
    // The new line has no device yet, so its meters start as disabled.
    UpdateUvmetr(id, true);
}

// Puts the device just chosen in place of the line's old one while keeping the source id. The new
// device starts over at gain 1.0, unmuted and without mono, and the line's controls are brought to
// match.
void AudioMixerWindow::oncomboSourceItemSelected(int index) {
    DebugLog("AudioMixerWindow::oncomboSourceItemSelected Enter");
    int source = -1;
    {
        std::lock_guard<Mutex> lock(mutex);
        const std::string id = GetAudioDeviceId(index);
        source = getSourceId(index);
        if (AudioDeviceIsSelected(id, index)) {
            // Another line shows it already: this line goes back to the device it had, which keeps
            // its source; nothing is sent.
            AudioMixerLine* line = audioLines[size_t(index)];
            std::string previous;
            // The drop-down already shows the new choice, so the old device is asked of the
            // grabber, by the line's source id. A line that never had a device finds no channel,
            // and the empty id clears its choice again.
            GetAllAudioDevicesCmd all;
            send(all);
            for (const auto& record : all.channels) {
                if (record && record->sourceId == line->sourceId)
                    previous = record->deviceId;
            }
            SetAudioDevice(index, previous, true);
            showWarning(tr("This audio device already exists!"));
            DebugLog("AudioMixerWindow::oncomboSourceItemSelected Leave");
            return;
        }
        // The drop-down already shows the device, so only its tooltip is refreshed.
        SetAudioDevice(index, id, false);
        DeleteAudioDeviceCmd remove;
        remove.sourceId = source;
        remove.save = true;
        // The removal goes before the creation because both name the same source id.
        send(remove);
        CreateAudioDeviceCmd create(id, source, true, 1.0, false, false);
        send(create);
        SetVolAudioDeviceCmd volume;
        volume.sourceId = source;
        // Whatever the slider said for the old device, the new one begins at 1.0, which is 0 dB,
        // and this value is saved.
        volume.volume = 1.0;
        volume.save = true;
        send(volume);
        // The same gain goes to the window as a command for the Qt thread. If the root offers no
        // services, this step is left out.
        if (RootServices* services = RootServices::of(root)) {
            auto set = std::make_unique<AudioMixerSetVolumeCmd>();
            set->volume = 1.0;
            set->sourceId = source;
            services->execCommandInQtThread(std::move(set));
        }
        SetMonoAudioDeviceCmd mono;
        mono.sourceId = source;
        send(mono);
        if (AudioMixerLine* line = getAudioLineBySourceId(source))
            line->setMono(false);
    }
    UpdateUvmetr(source, 1, -99, -99, -99, -99, false, false, false);
    // Runs outside the block above and takes the lock itself. It may concern another line than the
    // one changed, since it picks the speaker's line first.
    RestartAudioDevice();
    scrollContents->update();
    DebugLog("AudioMixerWindow::oncomboSourceItemSelected Leave");
}

void AudioMixerWindow::onbtnDeletePressed(int index) {
    int count = 0;
    {
        std::lock_guard<Mutex> lock(mutex);
        count = int(audioLines.size());
    }
    // Refuses to remove the last line or the last one with a device. With two lines of which one
    // has no device, the empty one can go (one active device remains) and the other cannot.
    if (count <= 1 || getCountActiveDevices(index) == 0) {
        RootServices* services = RootServices::of(root);
        const char* text =
            QT_TRANSLATE_NOOP("GlobalCommander", "You cannot delete all audio sources.||If you want no "
                                                 "audio, you can use the master||volume to mute it.");
        // The text marks its line breaks with "||". Without services to translate it, the marks
        // are turned into line breaks here.
        showWarning(services ? services->translate(text) : QString::fromUtf8(text).replace(QLatin1String("||"), "\n"));
        return;
    }
    // DeleteAudioLine locks again inside this one, which works because the mutex is re-entrant.
    std::lock_guard<Mutex> lock(mutex);
    DeleteAudioDeviceCmd remove;
    // Read while the line still exists: after the deletion the same index would name the next
    // line.
    remove.sourceId = getSourceId(index);
    remove.save = true;
    send(remove);
    DeleteAudioLine(index);
}

void AudioMixerWindow::showWarning(const QString& text) {
    // Only one warning exists at a time; a new one takes the place of one still open. Deleting
    // null does nothing, so the first warning needs no check.
    delete messageWindow;
    messageWindow = new MessageWindow(nullptr, 7, false);
    messageWindow->Init();
    messageWindow->btnClose->setPressedEvent(&handlerCloseMessage);
    messageWindow->btnOk->setPressedEvent(&handlerCloseMessage);
    messageWindow->setTitle(tr("Warning"));
    messageWindow->textLabel->setText(text);
    messageWindow->setType(7);
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(messageWindow);
    messageWindow->show();
}

void AudioMixerWindow::oncloseMessageBox() {
    if (!messageWindow)
        return;
    // The button that fired is the window's own: let it return first.
    messageWindow->hide();
    messageWindow->deleteLater();
    // Cleared at once, or the next showWarning would delete a window already waiting for its
    // deferred deletion.
    messageWindow = nullptr;
}

// Removes and creates again a single source: the speaker's if a line shows it, otherwise that of
// the first line. It does nothing without lines or if the wanted line has no device.
void AudioMixerWindow::RestartAudioDevice() {
    DebugLog("AudioMixerWindow::RestartAudioDevice Enter");
    std::lock_guard<Mutex> lock(mutex);
    std::string target = GetAudioDeviceId(0);
    if (!speakerDeviceId.empty() && AudioDeviceIsSelected(speakerDeviceId, -1))
        target = speakerDeviceId;
    int source = getSourceIdByDeviceId(target);
    // No line was found by its device, so the first line's source is taken. It is still -1 when
    // the list is empty.
    if (source < 0)
        source = getSourceId(0);
    AudioMixerLine* line = source < 0 ? nullptr : getAudioLineBySourceId(source);
    if (source < 0) {
        DebugLog("AudioMixerWindow::RestartAudioDevice any audio devices not found!");
    } else if (line && !target.empty()) {
        // The new device is created at gain 1.0 and unmuted, so what the line shows is sent after
        // it. Without that the sound would jump to full gain while the slider stayed where it was.
        const int position = line->sliderVolume->value();
        const bool muted = line->checkMute->isChecked();
        DeleteAudioDeviceCmd remove;
        remove.sourceId = source;
        send(remove);
        CreateAudioDeviceCmd create(target, source, true, 1.0, false, false);
        send(create);
        SetVolAudioDeviceCmd volume;
        volume.sourceId = source;
        volume.volume = PosToVolume(position);
        volume.mute = muted;
        volume.applyMute = true;
        send(volume);
    }
    DebugLog("AudioMixerWindow::RestartAudioDevice Leave");
}
