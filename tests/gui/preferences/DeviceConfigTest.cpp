/*
 * Checks the format lists, the input rows and the camera dialog that the device configuration is
 * built from, and the sampler that shrinks a card's picture for the preview. Media types are
 * grouped by colour space into one list and by size into another, and the same table runs against
 * the camera dialog and an input row, so that the two cannot drift apart. User choices are
 * imitated by emitting the combo box's signal, while modal dialogs are ended from a zero timer
 * that fires inside their event loop. The sampler is compared with the full picture converters on
 * pseudo-random bytes.
 */
#include "gui/preferences/CamPropertiesWindow.h"
#include "gui/preferences/DeviceConfInputItemWidget.h"
#include "gui/preferences/PreviewSampler.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"

#include "NamedMediaType.h"

#include "Control/VideoFrame.h"
#include "ImageProcessing/ColordepthConvert.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Every call makes a new object, so tests that compare the returned pointers see which entry of a
// list was picked, even when two entries carry the same format and name.
std::shared_ptr<MediaTypeBase> type(const char* format, const char* name) {
    return std::make_shared<NamedMediaType>(format, name);
}

// Reads the texts in list order, so a comparison with the result checks the order of the entries
// as well as their presence.
QStringList items(const QComboBox& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

// The two lists and the answer of either widget, so one table checks both.
struct Lists {
    // The pointers and both functions refer to a widget owned by the calling test, which must
    // outlive this struct.
    QComboBox* formats;
    QComboBox* sizes;
    std::function<void(const MediaTypeGroups::Types&, std::shared_ptr<MediaTypeBase>)> init;
    std::function<std::shared_ptr<MediaTypeBase>()> answer;
};

// Qt emits activated only when the user picks an item, not on setCurrentIndex, so the signal is
// emitted by hand after the index is set. With setCurrentIndex alone the widgets would treat the
// change as their own and not as a choice.
void chooseUserItem(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    combo->activated(index);
}

// Fills the lists from three types in two colour spaces and checks which entries are preselected,
// what is offered and which object is answered. The answer must be one of the objects passed in,
// since the comparison is by pointer.
void checkGrouping(const Lists& lists) {
    const auto bgra640 = type("BGRA32", "640x480p 30.00fps");
    const auto uyvy640 = type("UYVY", "640x480p 30.00fps");
    const auto bgra320 = type("BGRA32", "320x240p 30.00fps");
    const MediaTypeGroups::Types types = {bgra640, uyvy640, bgra320};

    struct Case {
        const char* name;
        std::shared_ptr<MediaTypeBase> current;
        int format;
        int size;
        std::shared_ptr<MediaTypeBase> answer;
    };
    // The size index counts within the chosen colour space: the third type, BGRA32 at 320x240, is
    // format 0 and size 1, because UYVY is not counted. A current type has to match in both format
    // and name, else the first entry of each list is taken.
    const Case cases[] = {
        {"no current", nullptr, 0, 0, bgra640},
        {"current matches the third", type("BGRA32", "320x240p 30.00fps"), 0, 1, bgra320},
        {"current matches the second", type("UYVY", "640x480p 30.00fps"), 1, 0, uyvy640},
        {"current matches nothing", type("UYVY", "320x240p 30.00fps"), 0, 0, bgra640},
        {"same name, other format", type("YUYV", "640x480p 30.00fps"), 0, 0, bgra640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same widget is filled again for each case without being reset, so entries or a
        // selection left over from the case before would show up here.
        lists.init(types, c.current);
        EXPECT_EQ(items(*lists.formats), (QStringList{"BGRA32", "UYVY"}));
        EXPECT_EQ(lists.formats->currentIndex(), c.format);
        EXPECT_EQ(lists.sizes->currentIndex(), c.size);
        EXPECT_EQ(lists.answer(), c.answer);
    }

    // With no current type the first colour space is shown, and the size list holds only its two
    // entries, not all three types.
    lists.init(types, nullptr);
    EXPECT_EQ(items(*lists.sizes), (QStringList{"640x480p 30.00fps", "320x240p 30.00fps"}));
    // Each colour space keeps its own choice.
    chooseUserItem(lists.sizes, 1);
    // UYVY has a single size, so the list shrinks to one entry and the answer follows it. Going
    // back to BGRA32 must find size 1 again, not 0.
    chooseUserItem(lists.formats, 1);
    EXPECT_EQ(items(*lists.sizes), QStringList{"640x480p 30.00fps"});
    EXPECT_EQ(lists.answer(), uyvy640);
    chooseUserItem(lists.formats, 0);
    EXPECT_EQ(lists.sizes->currentIndex(), 1);
    EXPECT_EQ(lists.answer(), bgra320);

    // Duplicates both appear; a matching current takes the later.
    const auto first = type("HDYC", "1920x1080i 29.97fps");
    const auto second = type("HDYC", "1920x1080i 29.97fps");
    // The current type is a third object with the same texts, so it can only be matched by format
    // and name. The second of the two equal entries wins, which the pointer comparison shows.
    lists.init({first, second}, type("HDYC", "1920x1080i 29.97fps"));
    EXPECT_EQ(lists.sizes->count(), 2);
    EXPECT_EQ(lists.answer(), second);

    // An empty list clears what the previous fill left, even with a current type given, and the
    // answer is then null.
    lists.init({}, bgra640);
    EXPECT_EQ(lists.formats->count(), 0);
    EXPECT_EQ(lists.sizes->count(), 0);
    EXPECT_EQ(lists.answer(), nullptr);
}

TEST(MediaTypeGrouping, CameraDialogAndInputRowGroupAlike) {
    CamPropertiesWindow dialog;
    checkGrouping({dialog.comboVideoFormat, dialog.comboMediaType,
                   [&](const auto& types, auto current) { dialog.InitMediaTypes(types, current); },
                   [&] { return dialog.GetMediaType(); }});
    // The row is told that it is a video input before it is given media types; HDMI stands for any
    // video kind here, as the grouping table does not depend on it.
    DeviceConfInputItemWidget row;
    row.SetInputInfo(SVideoInputInfo{7, "HDMI 1", SVideoInputInfo::HDMI});
    checkGrouping({row.comboVideoFormat, row.comboMediaType,
                   [&](const auto& types, auto current) { row.InitMediaTypes(types, current); },
                   [&] { return row.GetMediaType(); }});
}

// The dialog reports how it ended through its own result codes: 0 for SAVE, 2 for CANCEL and
// Escape, 3 for both ways of closing. Saving is 0, which is the value of QDialog::Rejected, so
// callers must compare with these codes and not with Qt's accepted and rejected.
TEST(CamPropertiesWindow, ButtonsAndKeysEndTheDialogWithTheirCodes) {
    CamPropertiesWindow dialog;
    EXPECT_EQ(dialog.size(), QSize(317, 222));
    dialog.InitMediaTypes({type("UYVY", "640x480p 30.00fps")}, nullptr);
    struct Case {
        const char* name;
        std::function<void()> act;
        int result;
    };
    const Case cases[] = {
        {"SAVE", [&] { dialog.btnSave->click(); }, 0},
        {"CANCEL", [&] { dialog.btnCancel->click(); }, 2},
        {"close button", [&] { dialog.btnClose->click(); }, 3},
        {"Escape", [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }, 2},
        {"close from outside", [&] { dialog.close(); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // exec blocks until the dialog ends, so the action has to be queued first; the zero timer
        // fires once the modal loop runs. One dialog serves all cases, which also shows that it
        // can be run again after each ending.
        QTimer::singleShot(0, &dialog, c.act);
        EXPECT_EQ(dialog.exec(), c.result);
    }
}

TEST(DeviceConfInputItem, AudioChannelListsStartAtTheStoredChannelsOrOneAndTwo) {
    DeviceConfInputItemWidget row;
    row.SetInputInfo(SAudioInputInfo{3, "Embedded", SAudioInputInfo::Embedded});
    struct Case {
        int count, left, right;
        const char* shownLeft;
        const char* shownRight;
    };
    // Channels count from 1, and 0 means that none is stored. Each side falls back separately,
    // left to 1 and right to 2, when its value is 0 or above the count: with 4 channels, a stored
    // 4 and 5 become 4 and 2.
    const Case cases[] = {{16, 0, 0, "1", "2"}, {16, 3, 4, "3", "4"}, {16, 17, 0, "1", "2"}, {4, 4, 5, "4", "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.left << " " << c.right);
        row.InitAudioSettings(c.count, c.left, c.right);
        EXPECT_EQ(row.comboLeft->count(), c.count);
        EXPECT_EQ(row.comboLeft->currentText(), QLatin1String(c.shownLeft));
        EXPECT_EQ(row.comboRight->currentText(), QLatin1String(c.shownRight));
        // The start value of -1 is no channel number, so it shows whether GetAudioChannels really
        // wrote both sides.
        int left = -1;
        int right = -1;
        EXPECT_TRUE(row.GetAudioChannels(left, right));
        EXPECT_EQ(QString::number(left), QLatin1String(c.shownLeft));
        EXPECT_EQ(QString::number(right), QLatin1String(c.shownRight));
    }

    // An analog input has no channel choice: the call returns false and leaves left as it was,
    // even though channels were passed in. isHidden is asked, not isVisible, since a child of a
    // window that was never shown is invisible anyway but counts as hidden only when it was hidden
    // explicitly.
    DeviceConfInputItemWidget analog;
    analog.SetInputInfo(SAudioInputInfo{4, "Line in", SAudioInputInfo::AnalogXLR});
    analog.InitAudioSettings(16, 1, 2);
    int left = -1;
    int right = -1;
    EXPECT_FALSE(analog.GetAudioChannels(left, right));
    EXPECT_EQ(left, -1);
    EXPECT_TRUE(analog.comboLeft->isHidden());
}

TEST(DeviceConfInputItem, OnlyTheSelectedRowReportsItsChoices) {
    DeviceConfInputItemWidget row;
    row.SetInputInfo(SVideoInputInfo{1, "SDI", SVideoInputInfo::SDI});
    row.InitMediaTypes({type("UYVY", "1920x1080i 25.00fps"), type("V210", "1920x1080i 25.00fps"),
                        type("UYVY", "1280x720p 50.00fps")},
                       nullptr);
    QSignalSpy checked(&row, &DeviceConfInputItemWidget::checked);

    // Index 1 is V210, which has one size, so GetMediaType changes at once although no signal
    // leaves the row.
    chooseUserItem(row.comboVideoFormat, 1);
    chooseUserItem(row.comboMediaType, 0);
    EXPECT_EQ(checked.count(), 0) << "not selected: the row only updates itself";
    EXPECT_EQ(row.GetMediaType()->GetSrcFormatName(), "V210");

    // Only the left button selects. The signal comes once with the change to selected, and a
    // further press adds none.
    QTest::mousePress(&row, Qt::RightButton);
    EXPECT_EQ(checked.count(), 0);
    QTest::mousePress(&row, Qt::LeftButton);
    EXPECT_TRUE(row.IsSelected());
    EXPECT_EQ(checked.count(), 1);
    QTest::mousePress(&row, Qt::LeftButton);
    EXPECT_EQ(checked.count(), 1) << "a press on the selected row does nothing";

    // On a selected row each of the two choices sends its own signal, which takes the count from 1
    // to 3. Index 1 within UYVY is 1280x720p, since the V210 entry between the two is not counted.
    chooseUserItem(row.comboVideoFormat, 0);
    chooseUserItem(row.comboMediaType, 1);
    EXPECT_EQ(checked.count(), 3);
    EXPECT_EQ(row.GetMediaType()->GetName(), "1280x720p 50.00fps");
    // The window's own selection is not a choice.
    row.comboMediaType->setCurrentIndex(0);
    EXPECT_EQ(checked.count(), 3);
}

TEST(DeviceConfInputItem, RowsShowThePictureOfTheirKind) {
    struct Case {
        const char* name;
        std::function<void(DeviceConfInputItemWidget&)> set;
        QSize picture;
    };
    // The expected sizes are those of the picture for each kind. A type value outside the
    // enumeration must still give a picture, the same size as the one for SDI.
    const Case cases[] = {
        {"SDI", [](auto& r) { r.SetInputInfo(SVideoInputInfo{1, "a", SVideoInputInfo::SDI}); }, {24, 46}},
        {"DVI", [](auto& r) { r.SetInputInfo(SVideoInputInfo{1, "a", SVideoInputInfo::DVI}); }, {34, 55}},
        {"S-Video", [](auto& r) { r.SetInputInfo(SVideoInputInfo{1, "a", SVideoInputInfo::SVideo}); }, {24, 36}},
        {"unknown video", [](auto& r) { r.SetInputInfo(SVideoInputInfo{1, "a", SVideoInputInfo::EType(42)}); },
         {24, 46}},
        {"AES/EBU", [](auto& r) { r.SetInputInfo(SAudioInputInfo{1, "a", SAudioInputInfo::AESEBU}); }, {24, 46}},
        {"HDMI audio", [](auto& r) { r.SetInputInfo(SAudioInputInfo{1, "a", SAudioInputInfo::HDMI}); }, {34, 55}},
        {"S/PDIF", [](auto& r) { r.SetInputInfo(SAudioInputInfo{1, "a", SAudioInputInfo::SPDIF}); }, {24, 63}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceConfInputItemWidget row;
        EXPECT_EQ(row.size(), QSize(313, 83));
        c.set(row);
        // The picture starts 10 pixels from the left and is centred in the row's 83 pixels with
        // integer division: a height of 46 gives a top of 18, and 36 gives 23.
        EXPECT_EQ(row.labelImage->geometry(), QRect(QPoint(10, (83 - c.picture.height()) / 2), c.picture));
    }
    DeviceConfScrollWidgetContents contents;
    EXPECT_EQ(contents.size(), QSize(330, 366));
    // The second argument becomes the height of the contents, while the width stays at 330.
    contents.setBackground(QStringLiteral(":/res/transp/DeviceConfigWnd/scroll_area.png"), 486);
    EXPECT_EQ(contents.size(), QSize(330, 486));
}

// The preview's sample of a card picture is the whole-picture conversion's pixel at the centre of
// each preview pixel; frames it cannot read are refused.
TEST(PreviewSampler, SamplesMatchTheWholePictureConversion) {
    // The width is a multiple of 6 because V210 packs six pixels into 16 bytes: 48 pixels make 8
    // groups and a row of 128 bytes. The 4:2:2 formats with 8 bits take two bytes a pixel, so 96.
    constexpr int kW = 48;
    constexpr int kH = 6;
    struct Case {
        const char* name;
        VideoFrame::Format format;
        int stride;
        void (*convert)(const uint8_t*, int, int, int, uint8_t*, int, int);
    } cases[] = {{"UYVY", VideoFrame::UYVY, kW * 2, ColordepthConvert_uyvy_rgb},
                 {"HDYC", VideoFrame::HDYC, kW * 2, ColordepthConvert_hdyc_rgb},
                 {"YUY2", VideoFrame::YUVS422, kW * 2, ColordepthConvert_yuvs_rgb},
                 {"V210", VideoFrame::V210, kW / 6 * 16, ColordepthConvert_v210_rgb}};
    // A fixed seed makes the bytes the same on every run with the same C library, so a failure can
    // be repeated.
    std::srand(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> picture(size_t(c.stride) * kH);
        for (uint8_t& byte : picture)
            byte = uint8_t(std::rand());
        // The words are little-endian, so the byte holding the top two bits is the last of each
        // four, starting at index 3.
        if (c.format == VideoFrame::V210)
            for (size_t i = 3; i < picture.size(); i += 4)
                picture[i] &= 0x3F; // the two top bits of each word are unused
        VideoFrame frame;
        frame.format = c.format;
        frame.setSize(kW, kH);
        frame.bytesPerLine = c.stride;
        // The vector keeps the bytes and the frame only points into them, so the pointer is
        // cleared again at the end of each case.
        frame.data = reinterpret_cast<char*>(picture.data());
        frame.length = uint32_t(picture.size());
        frame.externalBuffer = true;
        std::vector<uint8_t> whole(size_t(kW) * kH * 4);
        c.convert(picture.data(), kW, kH, c.stride, whole.data(), 32, kW * 4);

        std::vector<uint8_t> sampled;
        ASSERT_TRUE(SamplePreviewPicture(frame, 8, 3, sampled));
        ASSERT_EQ(sampled.size(), size_t(8 * 3 * 4));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint8_t* got = &sampled[size_t(y * 8 + x) * 4];
                // The centre of preview pixel x of 8 is (2x + 1) * 48 / 16, and that of row y of 3
                // is (2y + 1) * 6 / 6. Pixel 2 of row 1 thus reads column 15 of picture row 3,
                // which is pixel 3 * 48 + 15 = 159 and byte 636.
                const uint8_t* want = &whole[size_t((2 * y + 1) * kH / 6 * kW + (2 * x + 1) * kW / 16) * 4];
                // The whole-picture conversion's SSE2 form has 6-bit fractions: a few steps off at
                // strong colours. A wrong sample or layout is tens of steps off.
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(got[channel], want[channel], 6) << x << "," << y << " channel " << channel;
                // The fourth byte of each sample must be fully opaque, whatever the source held.
                EXPECT_EQ(got[3], 255);
            }

        // One byte less than stride times height is enough for a refusal. The length is restored
        // before the next check, so that the zero width alone is the reason there.
        frame.length -= 1;
        EXPECT_FALSE(SamplePreviewPicture(frame, 8, 3, sampled)) << "a buffer shorter than the rows";
        frame.length += 1;
        EXPECT_FALSE(SamplePreviewPicture(frame, 0, 3, sampled));
        frame.data = nullptr;
    }
    VideoFrame rgb;
    rgb.format = VideoFrame::RGB32;
    rgb.setSize(4, 4);
    std::vector<uint8_t> unused;
    EXPECT_FALSE(SamplePreviewPicture(rgb, 2, 2, unused));
}

} // namespace
