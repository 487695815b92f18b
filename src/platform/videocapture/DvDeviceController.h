#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The FireWire side of DV capture: the AV/C devices on the bus and a DV receiver on a device's
// output plug. A real controller would sit on the bus libraries; tests and this machine use a
// replay controller that plays DV frames from a file.
//
// Threads: everything but the frame callback on the owner's thread; frames arrive on the
// receiver's own thread, one at a time.
class DvDeviceController {
public:
    struct Device {
        std::string name;
        std::string vendor;
        bool attached = false;
        bool hasTape = false;
        bool isDv = false;
        int dvMode = 0;
    };
    // One received frame: status 0 for a good one; data may be null or empty.
    using FrameCallback = std::function<void(int status, const uint8_t* data, int size, uint32_t timeStamp)>;

    class Receiver {
    public:
        virtual ~Receiver() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    virtual ~DvDeviceController() = default;
    virtual std::vector<Device> devices() = 0;
    // 0 when the device (by its place in devices()) opened, else the bus library's error.
    virtual int openDevice(size_t index) = 0;
    virtual void closeDevice(size_t index) = 0;
    // A DV receiver on the device's plug; null when none can be made.
    virtual std::unique_ptr<Receiver> createReceiver(size_t index, int plug, int dvMode, FrameCallback frame) = 0;
};

// Makes the controller for each open; null or an error code when there is none.
using DvControllerFactory = std::function<std::unique_ptr<DvDeviceController>(int& error)>;
