#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"
#include "ImageProcessing/CMatrix3x3.h"
#include "ImageProcessing/CPixelTransformBgr24.h"
#include "ImageProcessing/CPixelTransformBgra32.h"

// Corrects the colours of the composed picture in place by one 3x3 matrix: the luma scaled, the
// chroma scaled and its hue turned. ColorCorrectionSettingsCmd sets the matrix on any thread
// under the matrix lock; the chain's thread loads it into the 24- or 32-bit transform on the first
// frame of that depth after a change and transforms without the lock. Other formats pass
// unchanged. The matrix outlives the broadcast: a correction set before a start stays in force.
class ColorCorrectionCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 5;

    ColorCorrectionCommander(CommandTarget* parent, const char* name = "ColorCorrectionCommander");
    ~ColorCorrectionCommander() override;

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    // The matrix for weights (kB, kG, kR), luma factor, chroma factor and hue angle in radians;
    // rows are the output blue, green and red.
    static CMatrix3x3<double> CalcColorAdjustment_BGR(double kB, double kG, double kR, double luma,
                                                      double chroma, double angle);
    CMatrix3x3<double> matrix() const;

private:
    mutable Mutex m_matrixLock;
    CMatrix3x3<double> m_matrix;
    bool m_reload32 = false;
    bool m_reload24 = false;
    CPixelTransformBgra32 m_transform32;
    CPixelTransformBgr24 m_transform24;
};
