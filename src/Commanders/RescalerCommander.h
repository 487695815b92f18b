#pragma once

#include "Control/CommandTarget.h"

#include <atomic>
#include <cstdint>

class VideoFrame;

// Brings every video frame to the broadcast picture size before the frames are composed. Frames of
// a capture device are cropped by the user's crop values and fitted between black bands, or cropped
// automatically to the picture's proportions, or, with neither, stretched to the picture; desktop
// frames are fitted whole. Frames that already fit and need no crop pass without a copy.
//
// Not threaded: frames, initialize and the start hook run on the chain's thread, which alone
// touches the crop fields. ApplyVideoSettingsCmd comes on the thread that executes commands and
// replaces the picture size as one 64-bit value, so a frame sees either the old or the new pair.
//
// The crop rectangle always ends inside the source: offsets are clamped into the frame and the
// size to the frame minus the offset, at least one pixel. A picture size of 0 (a broken level file)
// passes frames unscaled, logged once per broadcast; a frame of another format or with a buffer
// shorter than its rows is dropped with a log line.
class RescalerCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 19;

    struct Rect {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Crop {
        int top = 0;
        int right = 0;
        int left = 0;
        int bottom = 0;
        bool automatic = false;
        bool any() const { return top != 0 || right != 0 || left != 0 || bottom != 0; }
    };

    explicit RescalerCommander(CommandTarget* parent, const char* name = "RescalerCommander");
    ~RescalerCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;

    // The source rectangle of a device frame of frameWidth x frameHeight: the crop values (none for
    // a generated frame), then the automatic crop to targetAspect, then brought inside the frame.
    static Rect cropRectangle(int frameWidth, int frameHeight, bool generated, const Crop& crop,
                              double targetAspect);

    int pictureWidth() const;
    int pictureHeight() const;
    double targetAspect() const { return m_targetAspect; }
    const Crop& crop() const { return m_crop; }
    // Sets the crop values as a start would have read them (tests, the fuzz driver).
    void setCrop(const Crop& crop) { m_crop = crop; }
    void setPictureSize(int width, int height);

private:
    void readPictureSize();

    // Width in the high half, height in the low half.
    std::atomic<uint64_t> m_pictureSize{0};

    // Chain's thread only.
    double m_targetAspect = 0;
    Crop m_crop;
    bool m_noSizeLogged = false; // one line per broadcast
};
