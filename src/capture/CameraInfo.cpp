/*
 * Builds a record with its own queue, event, mutex and convertor, leaving capture_manager null.
 */
#include "capture/CameraInfo.h"

#include "Control/Semaphore.h"

CameraInfo::CameraInfo()
    : queue(std::make_shared<PacketQueue>(std::make_shared<Semaphore>(0))), frame_event(std::make_shared<Event>()),
      mutex(std::make_shared<Mutex>()), convertor(std::make_shared<FrameRateConvertor>()) {}
