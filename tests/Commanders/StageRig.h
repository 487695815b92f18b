#pragma once

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "Control/MsgHandler.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"
#include "settings/QuorvinSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The root of a private tree with the shipped settings files in a temporary folder. It keeps what
// was handed to the GUI thread and lets commands walk down to its children.
class StageRoot : public CommandTarget, public RootServices {
public:
    StageRoot() : CommandTarget(this, "GlobalCommander") {
        const QDir shipped(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources"));
        for (const QString& name : shipped.entryList({QStringLiteral("*.xml")}, QDir::Files))
            QFile::copy(shipped.filePath(name), m_dir.path() + '/' + name);
        m_settings = std::make_unique<settings::QuorvinSettings>(m_dir.path().toStdString() + "/");
        m_settings->Load();
    }

    void execCommandInQtThread(std::unique_ptr<Command> command) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        posted.push_back(command->type());
    }
    int globalIntSetting(const std::string&, int defaultValue) override { return defaultValue; }
    bool globalBoolSetting(const std::string&, bool defaultValue) override { return defaultValue; }
    std::string levelName(int level) override { return "Level " + std::to_string(level); }
    settings::QuorvinSettings* settingsRoot() override { return m_settings.get(); }
    PacketMemoryAllocator* packetMemory() override { return m_packetMemory; }
    // The program's packet memory for the frames the stages make; none until a test sets one.
    void setPacketMemory(PacketMemoryAllocator* memory) { m_packetMemory = memory; }

    settings::QuorvinSettings& all() { return *m_settings; }
    void setGlobal(const std::string& key, const std::string& value) {
        m_settings->GetGlobal()->SetItemContent(key, value);
    }
    void setGeneral(int level, const std::string& key, const std::string& value) {
        m_settings->GetGeneralLevel(level)->SetItemContent(key, value);
    }
    std::vector<int> postedTypes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return posted;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<settings::QuorvinSettings> m_settings;
    PacketMemoryAllocator* m_packetMemory = nullptr;
    std::mutex m_mutex;
    std::vector<int> posted;
};

// Answers the profile offers as the H.264 encoder commander does: a width that is not a multiple
// of 4 is raised to the next one and an odd height by one.
class EncoderOfferDouble : public CommandTarget {
public:
    explicit EncoderOfferDouble(CommandTarget* parent) : CommandTarget(parent, "EncoderOfferDouble") {}

    void execCommand(Command* command) override {
        if (auto* offer = dynamic_cast<TryToApplyVideoSettingsCmd*>(command)) {
            int width = offer->width;
            int height = offer->height;
            if (width % 4 != 0)
                width += 4 - width % 4;
            if (height % 2 != 0)
                ++height;
            offer->outWidth = width;
            offer->outHeight = height;
            offer->handled = true;
            ++offers;
        }
    }
    int offers = 0;
};

// The end of the chain under test: keeps every frame and the codes of the command packets, in the
// order they arrived.
class StageRecorder : public CommandTarget {
public:
    explicit StageRecorder(CommandTarget* parent) : CommandTarget(parent, "StageRecorder") {}

    void ReceivePacket(Packet* packet, int inputPin) override {
        pins.push_back(inputPin);
        if (packet->kind == Packet::CommandPacketKind) {
            events.push_back("cmd" + std::to_string(static_cast<CommandPacket*>(packet)->code));
            delete packet;
            return;
        }
        if (packet->kind != Packet::VideoFrameKind) {
            events.push_back("other");
            delete packet;
            return;
        }
        events.push_back("frame");
        frames.emplace_back(static_cast<VideoFrame*>(packet));
    }
    void ReceiveCommandPacket(Packet* packet, int inputPin) override { ReceivePacket(packet, inputPin); }

    std::vector<std::unique_ptr<VideoFrame>> frames;
    std::vector<std::string> events;
    std::vector<int> pins;
};

// A frame of the given format and size with a buffer of exactly the size its rows need, every
// byte `fill`.
inline VideoFrame* makeFrame(VideoFrame::Format format, int width, int height, double time = 0,
                             unsigned char fill = 0x80) {
    auto* frame = new VideoFrame();
    frame->format = format;
    frame->setSize(width, height);
    // Planar 4:2:0 rows count the Y plane's bytes.
    frame->bytesPerLine = format == VideoFrame::YUV12 ? width : width * VideoFrame::bitsPerPixel(format) / 8;
    const unsigned size = unsigned(uint64_t(width) * VideoFrame::bitsPerPixel(format) / 8 * height);
    frame->allocate(size, nullptr);
    if (size)
        std::memset(frame->data, fill, size);
    frame->time = time;
    return frame;
}

inline void sendCode(CommandTarget& stage, int32_t code, int pin = 0) {
    stage.ReceiveCommandPacketTarget(new CommandPacket(code), pin);
}

// The program log of one test: every line written while it lives, read back by content.
class StageLog {
public:
    StageLog() : m_path(m_dir.filePath(QStringLiteral("qt.log"))) {
        InitializeMsgHandling(m_path.toUtf8().constData());
    }
    ~StageLog() { ReleaseMsgHandling(); }

    // How many lines contain `text`.
    int count(const std::string& text) const {
        DebugLogFlush();
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        int found = 0;
        while (!file.atEnd())
            found += file.readLine().toStdString().find(text) != std::string::npos;
        return found;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
