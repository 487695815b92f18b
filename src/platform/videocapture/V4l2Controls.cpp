/*
 * Walks the controls a V4L2 node reports and turns them into plain V4l2Control records, and reads
 * or writes single values by id. The listing uses get() to fill in current values, and every
 * request passes through one wrapper that repeats interrupted calls. No values are cached here, so
 * each call asks the driver again.
 */
#include "platform/videocapture/V4l2Controls.h"

#include "Control/DebugLog.h"
#include "platform/videocapture/DeviceText.h"
#include "platform/videocapture/VideoSyscalls.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

namespace {

// Bounds the walk should a driver never report an end; skipped controls count towards it too.
constexpr int kMaxControls = 256;
constexpr uint32_t kMaxMenuItems = 64;

} // namespace

int V4l2Controls::xioctl(unsigned long request, void* argument) {
    int result;
    do {
        // A signal can interrupt the call with EINTR before it has done its work, so it is
        // repeated; any other failure returns with errno intact for the caller.
        result = m_calls.ioctl(m_fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

std::vector<V4l2Control> V4l2Controls::list() {
    std::vector<V4l2Control> controls;
    v4l2_queryctrl query{};
    // With this flag the driver answers with the first control whose id is above the one given,
    // and writes that id back into the query.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    for (int count = 0; count < kMaxControls && xioctl(VIDIOC_QUERYCTRL, &query) == 0; ++count) {
        const uint32_t id = query.id;
        // Must come before any continue below, or a skipped control would be asked for again until
        // the count runs out.
        query.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
        if (query.flags & V4L2_CTRL_FLAG_DISABLED)
            continue;
        V4l2Control control;
        switch (query.type) {
        case V4L2_CTRL_TYPE_INTEGER:
            control.kind = V4l2Control::Kind::Integer;
            break;
        case V4L2_CTRL_TYPE_BOOLEAN:
            control.kind = V4l2Control::Kind::Boolean;
            break;
        case V4L2_CTRL_TYPE_MENU:
            control.kind = V4l2Control::Kind::Menu;
            break;
        case V4L2_CTRL_TYPE_BUTTON:
            control.kind = V4l2Control::Kind::Button;
            break;
        default:
            continue;
        }
        if (query.minimum > query.maximum && control.kind != V4l2Control::Kind::Button) {
            DebugLog("V4l2Controls: control %08x has minimum %d above maximum %d, left out", id, query.minimum,
                     query.maximum);
            continue;
        }
        control.id = id;
        control.name = printableDeviceText(query.name, sizeof query.name);
        control.minimum = query.minimum;
        control.maximum = query.maximum;
        control.step = query.step > 0 ? query.step : 1;
        control.defaultValue = query.default_value;
        control.readOnly = query.flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED);
        if (control.kind == V4l2Control::Kind::Menu) {
            // The 64-bit index can pass a maximum of INT_MAX without overflowing. Indices the
            // driver refuses are gaps: a range of 0 to 3 with 2 refused lists 0, 1 and 3.
            for (int64_t index = query.minimum; index <= query.maximum && control.menu.size() < kMaxMenuItems;
                 ++index) {
                v4l2_querymenu item{};
                item.id = id;
                item.index = uint32_t(index);
                if (xioctl(VIDIOC_QUERYMENU, &item) == 0)
                    control.menu.emplace_back(int(index), printableDeviceText(item.name, sizeof item.name));
            }
        }
        // Buttons hold no value to read. For other kinds a failed read shows the default instead
        // of dropping the control.
        if (control.kind != V4l2Control::Kind::Button && !get(id, control.value))
            control.value = control.defaultValue;
        controls.push_back(std::move(control));
    }
    return controls;
}

bool V4l2Controls::get(uint32_t id, int& value) {
    v4l2_control control{id, 0};
    if (xioctl(VIDIOC_G_CTRL, &control) < 0)
        return false;
    value = control.value;
    return true;
}

bool V4l2Controls::set(uint32_t id, int value) {
    v4l2_control control{id, value};
    if (xioctl(VIDIOC_S_CTRL, &control) < 0) {
        DebugLog("V4l2Controls: control %08x refuses %d (%s)", id, value, std::strerror(errno));
        return false;
    }
    return true;
}
