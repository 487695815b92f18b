/*
 * Gives the encoder tests a root that runs on a temporary resources folder and logs the commands
 * reaching it. Construction copies the shipped files, redirects OSTRIVANE_RESOURCES and loads the
 * settings; destruction puts the variable back. Executed commands are sorted by dynamic type into
 * vectors and then go on to CommandTarget, while commands meant for the GUI thread are logged and
 * not run. One mutex guards the logs, and the getters return copies, so a test can read while
 * other threads still execute commands.
 */
#include "EncoderTestRoot.h"

#include "Control/CommandCatalogue.h"
#include "settings/QuorvinSettings.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

MemoryBlock RecordingPacketMemory::AllocateMemory(unsigned int size) {
    {
        // The lock covers the list alone and is released before the pools are asked. The size is
        // noted first, so the list holds requests, whatever the allocation then returns.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sizes.push_back(size);
    }
    return GlobalMemoryAllocator::AllocateMemory(size);
}

std::vector<unsigned> RecordingPacketMemory::sizes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sizes;
}

EncoderTestRoot::EncoderTestRoot() : CommandTarget(this, "GlobalCommander") {
    // The trailing slash lets a file name be appended directly, as the copy loop below does.
    m_folder = m_dir.path().toStdString() + "/";
    const QDir shipped(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources"));
    for (const QString& name :
         shipped.entryList({QStringLiteral("*.xml"), QStringLiteral("*.cfg")}, QDir::Files))
        QFile::copy(shipped.filePath(name), QString::fromStdString(m_folder) + name);
    // The value is copied into a string because setenv may invalidate the pointer from getenv. The
    // flag keeps "was unset" apart from "was set but empty", which the destructor has to restore
    // differently.
    if (const char* previous = std::getenv("OSTRIVANE_RESOURCES")) {
        m_hadResources = true;
        m_previousResources = previous;
    }
    setenv("OSTRIVANE_RESOURCES", m_folder.c_str(), 1);
    m_settings = std::make_unique<settings::QuorvinSettings>(m_folder);
    m_settings->Load();
}

// This body runs before the members are destroyed, so the variable stops naming the temporary
// folder before QTemporaryDir removes it.
EncoderTestRoot::~EncoderTestRoot() {
    if (m_hadResources)
        setenv("OSTRIVANE_RESOURCES", m_previousResources.c_str(), 1);
    else
        unsetenv("OSTRIVANE_RESOURCES");
}

void EncoderTestRoot::setGlobal(const std::string& key, const std::string& value) {
    m_settings->GetGlobal()->SetItemContent(key, value);
}

void EncoderTestRoot::setLevel(int level) {
    m_settings->SetCurrentSettingsLevel(level);
}

void EncoderTestRoot::execCommand(Command* command) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto* writer = dynamic_cast<InitRTMPWriterCmd*>(command))
            m_video.push_back({std::vector<uint8_t>(writer->avcc, writer->avcc + writer->avccSize),
                               writer->profileId, writer->isMainProfile});
        if (dynamic_cast<SendSpsPpsCmd*>(command))
            ++m_spsPps;
        if (auto* audio = dynamic_cast<SendAudioConfigCmd*>(command))
            m_audio.emplace_back(audio->config, audio->config + audio->configSize);
        if (auto* video = dynamic_cast<NotifyVideoBitrateCmd*>(command))
            m_videoKbps.push_back(video->kbps);
        if (auto* audio = dynamic_cast<NotifyAudioBitrateCmd*>(command))
            m_audioKbps.push_back(audio->kbps);
        if (auto* queue = dynamic_cast<NotifyAudioEncoderQueueSizeCmd*>(command))
            m_audioQueueSizes.push_back(queue->queueSize);
    }
    // Forwarded outside the lock: the mutex is not recursive, so a target that posts back to this
    // root during the call would otherwise deadlock.
    CommandTarget::execCommand(command);
}

void EncoderTestRoot::recordPost(Command* command) {
    // Takes the lock itself, so a caller must not already hold it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.push_back(command->type());
    if (auto* error = dynamic_cast<BroadcastErrorNotifyCmd*>(command))
        m_errors.push_back(error->m_error_code);
}

// The command is owned by the parameter and dies on return without being executed; its type and
// any error code are what remains.
void EncoderTestRoot::execCommandInQtThread(std::unique_ptr<Command> command) {
    recordPost(command.get());
}

int EncoderTestRoot::globalIntSetting(const std::string& key, int defaultValue) {
    return m_settings->GetGlobal()->GetItemValue<int>(key, defaultValue);
}

bool EncoderTestRoot::globalBoolSetting(const std::string& key, bool defaultValue) {
    return m_settings->GetGlobal()->GetItemValue<bool>(key, defaultValue);
}

std::vector<EncoderTestRoot::VideoAnnouncement> EncoderTestRoot::videoAnnouncements() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_video;
}

std::vector<std::vector<uint8_t>> EncoderTestRoot::audioConfigs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audio;
}

int EncoderTestRoot::spsPpsCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_spsPps;
}

std::vector<int> EncoderTestRoot::videoBitrates() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_videoKbps;
}

std::vector<int> EncoderTestRoot::audioBitrates() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audioKbps;
}

std::vector<int> EncoderTestRoot::postedErrors() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

std::vector<int> EncoderTestRoot::postedTypes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posted;
}

std::vector<int> EncoderTestRoot::audioEncoderQueueSizes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audioQueueSizes;
}
