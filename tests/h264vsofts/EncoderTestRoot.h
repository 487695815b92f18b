#pragma once

#include "Control/CommandTarget.h"
#include "Control/GlobalMemoryAllocator.h"
#include "Control/RootServices.h"

#include <QTemporaryDir>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace settings {
class QuorvinSettings;
}

// The program's packet memory, keeping the size of every buffer asked of it.
class RecordingPacketMemory : public GlobalMemoryAllocator {
public:
    MemoryBlock AllocateMemory(unsigned int size) override;
    std::vector<unsigned> sizes() const;

private:
    mutable std::mutex m_mutex;
    std::vector<unsigned> m_sizes;
};

// A stand-in for the root commander of the encoder tests: its own parent, published as the root,
// with the shipped settings and encoder files copied into a private resources folder. It records
// the announcements executed through it (their bytes copied during the call, as receivers must)
// and what was handed to the GUI thread, then passes each command down its tree. Its packet memory
// is the program's pools.
class EncoderTestRoot : public CommandTarget, public RootServices {
public:
    struct VideoAnnouncement {
        std::vector<uint8_t> avcc;
        int profileId = 0;
        bool isMain = false;
    };

    EncoderTestRoot();
    ~EncoderTestRoot() override;

    void execCommand(Command* command) override;
    // RootServices
    settings::QuorvinSettings* settingsRoot() override { return m_settings.get(); }
    void execCommandInQtThread(std::unique_ptr<Command> command) override;
    int globalIntSetting(const std::string& key, int defaultValue) override;
    bool globalBoolSetting(const std::string& key, bool defaultValue) override;
    std::string levelName(int level) override { return "Level " + std::to_string(level); }
    PacketMemoryAllocator* packetMemory() override { return &m_memory; }
    RecordingPacketMemory& memory() { return m_memory; }

    settings::QuorvinSettings& settings() { return *m_settings; }
    const std::string& folder() const { return m_folder; }
    void setGlobal(const std::string& key, const std::string& value);
    void setLevel(int level);

    std::vector<VideoAnnouncement> videoAnnouncements() const;
    std::vector<std::vector<uint8_t>> audioConfigs() const;
    int spsPpsCount() const;
    std::vector<int> videoBitrates() const;
    std::vector<int> audioBitrates() const;
    // The error codes of the BroadcastErrorNotifyCmd posts, and every posted type.
    std::vector<int> postedErrors() const;
    std::vector<int> postedTypes() const;
    // The figures of the NotifyAudioEncoderQueueSizeCmd reports, in order.
    std::vector<int> audioEncoderQueueSizes() const;

private:
    void recordPost(Command* command);

    QTemporaryDir m_dir;
    std::string m_folder;
    std::string m_previousResources;
    bool m_hadResources = false;
    std::unique_ptr<settings::QuorvinSettings> m_settings;
    RecordingPacketMemory m_memory;

    mutable std::mutex m_mutex;
    std::vector<VideoAnnouncement> m_video;
    std::vector<std::vector<uint8_t>> m_audio;
    int m_spsPps = 0;
    std::vector<int> m_videoKbps;
    std::vector<int> m_audioKbps;
    std::vector<int> m_errors;
    std::vector<int> m_posted;
    std::vector<int> m_audioQueueSizes;
};
