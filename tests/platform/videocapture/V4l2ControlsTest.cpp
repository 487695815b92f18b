/*
 * Checks camera controls from the driver up to the dialog, with a fake driver in place of a
 * device. Both tests start from the same simulated camera, whose controls mix usable, refusing and
 * unusable ones. The first test reads and sets values directly through V4l2Controls. The second
 * moves the dialog's widgets and compares what the driver recorded. In both, the camera has to be
 * open before V4l2Controls is built, since it takes the camera's calls and descriptor.
 */
#include "platform/videocapture/V4l2Camera.h"
#include "platform/videocapture/V4l2Controls.h"
#include "platform/videocapture/V4l2ControlsDialog.h"
#include "support/videocapture/FakeUvcDriver.h"

#include <linux/videodev2.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPixmap>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fields left unset keep the defaults of FakeUvcDriver::Control, and the tests lean on them:
// brightness and contrast are expected to start at 128. Changing those defaults or the values here
// changes what both tests expect.
FakeUvcDriver::Node cameraWithControls() {
    FakeUvcDriver::Node node;
    node.card = "Controls Camera";
    node.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}}}};
    FakeUvcDriver::Control brightness;
    brightness.id = V4L2_CID_BRIGHTNESS;
    brightness.name = "Brightness";
    FakeUvcDriver::Control contrast;
    contrast.id = V4L2_CID_CONTRAST;
    contrast.name = "Contrast";
    contrast.refuses = true;
    FakeUvcDriver::Control autoWhite;
    autoWhite.id = V4L2_CID_AUTO_WHITE_BALANCE;
    autoWhite.type = V4L2_CTRL_TYPE_BOOLEAN;
    autoWhite.name = "White Balance, Automatic";
    autoWhite.minimum = 0;
    autoWhite.maximum = 1;
    autoWhite.defaultValue = 1;
    FakeUvcDriver::Control powerLine;
    powerLine.id = V4L2_CID_POWER_LINE_FREQUENCY;
    powerLine.type = V4L2_CTRL_TYPE_MENU;
    powerLine.name = "Power Line Frequency";
    powerLine.minimum = 0;
    powerLine.maximum = 2;
    powerLine.defaultValue = 1;
    powerLine.menu = {"Disabled", "50 Hz", "60 Hz"};
    FakeUvcDriver::Control hidden;
    hidden.id = V4L2_CID_HUE;
    hidden.name = "Hue";
    hidden.flags = V4L2_CTRL_FLAG_DISABLED;
    FakeUvcDriver::Control text;
    text.id = V4L2_CID_SATURATION;
    text.type = V4L2_CTRL_TYPE_STRING;
    text.name = "Label";
    FakeUvcDriver::Control broken;
    broken.id = V4L2_CID_GAMMA;
    // The explicit length cuts the name to 50 bytes, still more than the 32 a V4L2 control name
    // holds, and it carries a byte that is not valid UTF-8 and a control character.
    broken.name = std::string("Gam\xff\x01ma-long-name-that-fills-the-whole-field-and-more", 50);
    broken.minimum = 10;
    broken.maximum = 5;
    node.controls = {brightness, contrast, autoWhite, powerLine, hidden, text, broken};
    return node;
}

TEST(V4l2ControlsTest, ListsTheKindsItCanShowWithValuesAndMenus) {
    FakeUvcDriver driver;
    driver.addNode("/dev/video0", cameraWithControls());
    V4l2Camera camera(driver, "/dev/video0");
    ASSERT_TRUE(camera.open());
    V4l2Controls controls(camera.calls(), camera.descriptor());
    const std::vector<V4l2Control> list = controls.list();
    std::vector<std::string> names;
    for (const V4l2Control& control : list)
        names.push_back(control.name);
    // Disabled, string and inverted-range controls are left out; the list follows the ids.
    EXPECT_EQ(names, (std::vector<std::string>{"Brightness", "Contrast", "White Balance, Automatic",
                                               "Power Line Frequency"}));
    // The indexes rely on the order checked above: 0 is brightness, 2 the white balance, 3 the
    // power line menu.
    EXPECT_EQ(list[0].value, 128);
    EXPECT_EQ(list[2].kind, V4l2Control::Kind::Boolean);
    ASSERT_EQ(list[3].menu.size(), 3u);
    EXPECT_EQ(list[3].menu[2].second, "60 Hz");
    EXPECT_TRUE(controls.set(V4L2_CID_BRIGHTNESS, 200));
    int value = 0;
    EXPECT_TRUE(controls.get(V4L2_CID_BRIGHTNESS, value));
    EXPECT_EQ(value, 200);
    // Contrast is marked as refusing in the node, so this failure comes from the driver, unlike
    // the range failure below.
    EXPECT_FALSE(controls.set(V4L2_CID_CONTRAST, 10));
    EXPECT_FALSE(controls.set(V4L2_CID_BRIGHTNESS, 999)) << "outside the range";
}

TEST(V4l2ControlsDialogTest, ASliderReachesTheDeviceAndARefusedValueSpringsBack) {
    int argc = 1;
    char name[] = "controls";
    char* argv[] = {name, nullptr};
    // Qt picks its platform plugin while QApplication is constructed, so this must come first;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FakeUvcDriver driver;
    driver.addNode("/dev/video0", cameraWithControls());
    V4l2Camera camera(driver, "/dev/video0");
    ASSERT_TRUE(camera.open());
    V4l2Controls controls(camera.calls(), camera.descriptor());
    V4l2ControlsDialog dialog(controls, "Controls Camera");
    dialog.show();

    // Widgets are found by object name, the control id as eight hex digits padded with zeros:
    // brightness, 0x980900, gives "control_00980900".
    auto* brightness = dialog.findChild<QSlider*>(QString("control_%1").arg(V4L2_CID_BRIGHTNESS, 8, 16, QChar('0')));
    auto* contrast = dialog.findChild<QSlider*>(QString("control_%1").arg(V4L2_CID_CONTRAST, 8, 16, QChar('0')));
    auto* white = dialog.findChild<QCheckBox*>(QString("control_%1").arg(V4L2_CID_AUTO_WHITE_BALANCE, 8, 16, QChar('0')));
    auto* power = dialog.findChild<QComboBox*>(QString("control_%1").arg(V4L2_CID_POWER_LINE_FREQUENCY, 8, 16, QChar('0')));
    ASSERT_TRUE(brightness && contrast && white && power);
    EXPECT_TRUE(white->isChecked());
    EXPECT_EQ(power->currentText(), "50 Hz");

    brightness->setValue(180);
    white->setChecked(false);
    contrast->setValue(40);
    EXPECT_EQ(contrast->value(), 128) << "the device refused: the slider shows what it holds";
    // Emits the signal by hand, as a user's choice would, because changing a combo box's index
    // from code does not emit activated.
    power->activated(2);
    const std::vector<std::pair<uint32_t, int>> expected{
        {V4L2_CID_BRIGHTNESS, 180}, {V4L2_CID_AUTO_WHITE_BALANCE, 0}, {V4L2_CID_POWER_LINE_FREQUENCY, 2}};
    // The refused 40 has no entry, and neither does the slider's return to 128.
    EXPECT_EQ(driver.controlSets(), expected);

    const QPixmap shot = dialog.grab();
    EXPECT_FALSE(shot.isNull());
    const QString folder = qEnvironmentVariable("OSTRIVANE_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        shot.save(folder + "/controls-dialog.png");
}

} // namespace
