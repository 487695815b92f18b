/*
 * Builds and runs a frameless preferences window with six pages that share one set of child
 * widgets. The constructor first draws the fixed texts and frames of each page into a background
 * picture, then makes the tabs, then lets a builder turn the rows of settingsControls() into
 * widgets and sort them into per-page lists. switchToPage() hides one list, shows another and
 * changes the picture that paintEvent() copies out. The General page also holds a web view, made
 * on first need and loaded again just when its address has changed or its last load failed.
 * Closing goes through btnClose, except during closeForQuit().
 */
#include "gui/preferences/SettingsWindow.h"

#include "gui/preferences/ColouredButton.h"
#include "gui/preferences/SettingsControls.h"

#include "gui/web/WebOriginPolicy.h"
#include "gui/web/WebPage.h"
#include "gui/web/WebView.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/HandledEvent.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/SkinnedComboBox.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/TextStyle.h"

#include "Control/DebugLog.h"
#include "settings/Base64.h"
#include "settings/LanguageEntry.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

namespace {

// Many x positions below are written as kW minus a distance, so they keep their distance from the
// right edge if the window width changes.
constexpr int kW = SettingsWindow::kWidth;
constexpr const char* kContext = "SettingsWindow";
// QT_TRANSLATE_NOOP marks the text for the translation tools and leaves it untranslated here. It
// is shared by the page-6 background and makeComboBox(), which measures it, so the drawn text and
// the measured one cannot drift apart.
constexpr const char* kPage6Text = QT_TRANSLATE_NOOP("SettingsWindow", "Left and right channel positions");

QString translated(const char* text, ControlText how) {
    switch (how) {
    case ControlText::Window:
        return QCoreApplication::translate(kContext, text);
    case ControlText::None:
        return QString::fromUtf8(text);
    case ControlText::Global:
        // The replacement runs on the translated text, so the marker has to be kept in
        // translations too: "first||second" comes out as two lines.
        return QCoreApplication::translate("GlobalCommander", text).replace(QStringLiteral("||"), QStringLiteral("\n"));
    }
    return QString::fromUtf8(text);
}

QString tr6(const char* text) { return QCoreApplication::translate(kContext, text); }

QImage skin(const char* path) { return SkinCache::instance().image(QString::fromLatin1(path)); }

// A row title whose right edge is at `right`.
void drawRightAligned(QPainter& painter, const QString& text, int right, int y, const TextStyle& style) {
    // The text is rendered first because its width is known only from the image. With right = 160
    // and an image 60 pixels wide, drawing starts at x = 100, so longer translations grow to the
    // left, away from the field beside them.
    const QImage image = style.GenerateTextImage(text);
    painter.drawImage(QPoint(right - image.width(), y), image);
}

void drawAt(QPainter& painter, const QString& text, int x, int y, const TextStyle& style) {
    painter.drawImage(QPoint(x, y), style.GenerateTextImage(text));
}

// Each pair is an untranslated text and the y of its row; the texts are translated here, so
// callers pass them marked with QT_TRANSLATE_NOOP and not yet translated.
void drawTitles(QPainter& painter, std::initializer_list<std::pair<const char*, int>> rows, int right) {
    for (const auto& [text, y] : rows)
        drawRightAligned(painter, tr6(text), right, y, TextStyle::style_label_gray);
}

QFont controlFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    font.setWeight(QFont::Bold);
    return font;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The skin folder of the three bottom buttons; null for the other buttons.
const char* colouredFolder(ControlSkin skin) {
    switch (skin) {
    case ControlSkin::BlueButton:
        return "button_blue_20h";
    case ControlSkin::GreenButton:
        return "button_green_20h";
    case ControlSkin::RedButton:
        return "button_red_20h";
    default:
        return nullptr;
    }
}

// Every byte of the UTF-8 form but the unreserved ones as "%XX".
QString queryValue(const std::string& value) {
    // Base64 text can hold '+', '/' and '=', which have meanings of their own in a query; here
    // they become %2B, %2F and %3D, so "YQ==" is sent as "YQ%3D%3D".
    return QString::fromLatin1(QByteArray::fromStdString(value).toPercentEncoding());
}

} // namespace

// Makes the catalogue's controls; a friend of the window so it can fill the page lists.
class SettingsControlsBuilder {
public:
    explicit SettingsControlsBuilder(SettingsWindow& window) : w(window) {}

    // Builds every row of the given kinds, in table order.
    void build(std::initializer_list<ControlKind> kinds) {
        // The whole table is walked on each call and rows of other kinds are skipped, so table
        // order holds within one call while the order of the calls decides which kinds come first.
        for (const ControlSpec& row : settingsControls()) {
            if (std::find(kinds.begin(), kinds.end(), row.kind) == kinds.end())
                continue;
            QWidget* widget = make(row);
            // The member is set before the next row is made, because makeButton() reads
            // btnVideoSettings and btnRemoveBackground through the window. The rows of those two
            // must therefore stand before the rows placed or sized by them.
            row.bind(w, widget);
            file(row, widget);
            previous = widget;
        }
    }

private:
    QWidget* make(const ControlSpec& row) {
        switch (row.kind) {
        case ControlKind::Label:
            return makeLabel(row);
        case ControlKind::Button:
            return makeButton(row);
        case ControlKind::Edit:
        case ControlKind::HotKeyEdit:
        case ControlKind::LineEdit:
            return makeEdit(row);
        case ControlKind::CheckBox:
            return makeCheckBox(row);
        case ControlKind::Slider:
            return makeSlider(row);
        case ControlKind::ComboBox:
            return makeComboBox(row);
        }
        // Reached only with a value outside the enumeration. A new kind needs its own case, since
        // build() hands the result on to file(), which uses it without a null check.
        return nullptr;
    }

    // Sorts the widget by page number: page 3 goes to pageWidgets[2], a negative page to
    // hiddenWidgets, and page 0 to no list. The tooltip is set before the early return so that
    // controls shown on all pages get theirs too.
    void file(const ControlSpec& row, QWidget* widget) {
        if (row.tooltip)
            widget->setToolTip(translated(row.tooltip, row.tooltipText));
        if (row.page == 0)
            return;
        // An explicit hide keeps the widget out of sight when the window itself is shown;
        // showPage() later finds it through isHidden(). Without this, the controls of all pages
        // would appear on top of each other.
        widget->hide();
        if (row.page < 0)
            w.hiddenWidgets.push_back(widget);
        else
            w.pageWidgets[row.page - 1].push_back(widget);
    }

    QWidget* makeLabel(const ControlSpec& row) {
        auto* label = new Label(&w);
        label->setFont(controlFont());
        const QColor colour = row.skin == ControlSkin::LabelWhite ? QColor(255, 255, 255) : QColor(204, 204, 204);
        QPalette palette = label->palette();
        // The Disabled group is left alone, so a disabled label keeps the palette's own colour for
        // that state.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::WindowText, colour);
        label->setPalette(palette);
        label->setText(translated(row.caption, row.captionText));
        // A row with a width must give a height as well, since both are taken as they stand.
        // Without a width the label is fitted to its text, which is why font and text are set
        // before this point.
        if (row.width > 0)
            label->setGeometry(row.x, row.y, row.width, row.height);
        else {
            label->move(row.x, row.y);
            label->adjustSize();
        }
        return label;
    }

    QWidget* makeButton(const ControlSpec& row) {
        const QString caption = row.caption ? translated(row.caption, row.captionText) : QString();
        // The bottom buttons are finished by their own factory with the row's rectangle taken
        // literally, so the zero-means-own-size rule applied further down does not reach them.
        if (const char* folder = colouredFolder(row.skin))
            return makeColouredButton(&w, folder, QRect(row.x, row.y, row.width, row.height), caption, row.icon);
        auto* button = new Button(&w);
        switch (row.skin) {
        case ControlSkin::CloseButton:
            button->move(w.buttonClosePos());
            button->setImages(":/res/transp/close.png", ":/res/transp/close_h.png", ":/res/transp/close_p.png",
                              ":/res/transp/close_d.png");
            return button;
        case ControlSkin::AboutButton:
            button->move(w.buttonAboutPos());
            button->setImages(":/res/transp/button/About/about_btn.png", ":/res/transp/button/About/about_btn_h.png",
                              ":/res/transp/button/About/about_btn_p.png", ":/res/transp/button/About/about_btn.png");
            return button;
        case ControlSkin::MixerButton: {
            // Takes the height of btnRemoveBackground if that button has been built already, and
            // 20 otherwise. The row's own height is not used.
            const int height = w.btnRemoveBackground ? w.btnRemoveBackground->height() : 20;
            button->setImages(":/res/transp/recording_ctls/btn_audio.png", ":/res/transp/recording_ctls/btn_audio_hi.png",
                              ":/res/transp/recording_ctls/btn_audio_p.png", ":/res/transp/recording_ctls/btn_audio.png");
            button->setGeometry(row.x, row.y, row.width, height);
            return button;
        }
        default:
            break;
        }
        // A page button.
        button->setImages(":/res/transp/button/button.png", ":/res/transp/button/button_h.png",
                          ":/res/transp/button/button_p.png", ":/res/transp/button/button_d.png");
        // Zero width or height falls back to the button's current size. It is read after
        // setImages(), so a size taken from the images counts.
        QRect place(row.x, row.y, row.width > 0 ? row.width : button->width(),
                    row.height > 0 ? row.height : button->height());
        // AfterSettings replaces the whole rectangle, size included, and uses row.x as an offset:
        // with row.x = 40 and a 90 pixel wide btnVideoSettings, the button starts at 130.
        // RightOfPrevious changes just the left edge and needs an earlier widget: one at x = 50
        // and 90 wide puts this button at 150.
        if (row.placement == ControlPlacement::AfterSettings)
            place = QRect(row.x + w.btnVideoSettings->width(), row.y, w.btnVideoSettings->width(),
                          w.btnVideoSettings->height());
        else if (row.placement == ControlPlacement::RightOfPrevious)
            place.moveLeft(previous->x() + previous->width() + 10);
        button->setGeometry(place.x(), place.y(), place.width(), place.height());
        button->setTextStyled(caption, &TextStyle::style_button_white_9, &TextStyle::style_button_white_disable_9);
        return button;
    }

    QWidget* makeEdit(const ControlSpec& row) {
        QLineEdit* edit = nullptr;
        // A LineEdit row gets a plain QLineEdit, so the look and the context menu that belong to
        // Edit are attached by hand. The other two kinds are Edit objects and need neither.
        if (row.kind == ControlKind::LineEdit) {
            edit = new QLineEdit(&w);
            Edit::applySharedLook(*edit);
            edit->setContextMenuPolicy(Qt::CustomContextMenu);
            // The signal reports the position in the widget's coordinates while the menu is opened
            // in screen coordinates, hence mapToGlobal(). Passing edit as the context object ends
            // the connection together with the widget.
            QObject::connect(edit, &QWidget::customContextMenuRequested, edit,
                             [edit](const QPoint& at) { Edit::showContextMenu(*edit, edit->mapToGlobal(at)); });
            edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        } else {
            Edit* skinned = row.kind == ControlKind::HotKeyEdit ? new EditHotKey(&w) : new Edit(&w);
            // DigitsMinus takes both calls: the digits restriction first, then the minus sign as
            // an exception to it.
            if (row.skin == ControlSkin::Digits || row.skin == ControlSkin::DigitsMinus)
                skinned->setOnlyDigital(true);
            if (row.skin == ControlSkin::DigitsMinus)
                skinned->allowMinus(true);
            skinned->setAlignment(Qt::AlignCenter);
            edit = skinned;
        }
        edit->setFont(controlFont());
        edit->setGeometry(row.x, row.y, row.width, row.height);
        // Zero leaves Qt's default limit in place; passing it on would allow no text at all.
        if (row.maxLength > 0)
            edit->setMaxLength(row.maxLength);
        return edit;
    }

    QWidget* makeCheckBox(const ControlSpec& row) {
        auto* box = new CheckBox(&w);
        const std::string dir = ":/res/transp/button/check_box/";
        box->move(row.x, row.y);
        box->setImages(dir + "check_box_C.png", dir + "check_box_C_H.png", dir + "check_box_C_D.png",
                       dir + "check_box_U.png", dir + "check_box_U_H.png", dir + "check_box_U_D.png");
        QString caption = translated(row.caption, row.captionText);
        // The service's mobile site by its host name, or by its name where no host is configured.
        if (std::string_view(row.name) == "checkIphoneStream")
            caption += w.m_mobileSite.isEmpty() ? QStringLiteral("Marendowle Mobile") : w.m_mobileSite;
        // The caption colour depends on the page: white on page 1, grey elsewhere, including page
        // 0.
        box->setTextStyled(caption, row.page == 1 ? &TextStyle::style_check_box_white : &TextStyle::style_check_box_gray);
        return box;
    }

    QWidget* makeSlider(const ControlSpec& row) {
        auto* slider = new Slider(Qt::Horizontal, &w);
        slider->setBackgroundImage(QStringLiteral(":/res/transp/slider/bk.png"));
        slider->setCarriageImage(QStringLiteral(":/res/transp/slider/btn.png"), QStringLiteral(":/res/transp/slider/btn_h.png"),
                                 QStringLiteral(":/res/transp/slider/btn_p.png"), QStringLiteral(":/res/transp/slider/btn_d.png"));
        // Gives 1024 positions, so code that reads or sets a slider has to convert between its own
        // unit and 0 to 1023. The row's width and height are not used for sliders.
        slider->setRange(0, 1023);
        slider->move(row.x, row.y);
        return slider;
    }

    QWidget* makeComboBox(const ControlSpec& row) {
        // The box placed after its caption takes its width from the sheet's size hint.
        QComboBox* combo = nullptr;
        if (row.placement == ControlPlacement::AfterPage6Text)
            combo = ComboBoxCreateWithStyle(&w, false);
        else
            combo = new SkinnedComboBox(&w, row.skin == ControlSkin::Editable ? SkinnedComboBox::Editable
                                                                              : SkinnedComboBox::ReadOnly);
        combo->setMaxVisibleItems(row.maxVisible);
        // Item data counts from 1 while combo indexes count from 0: the third item has index 2 and
        // data 3. Code that selects by stored value has to search by data and not use the value as
        // an index.
        int data = 1;
        for (const char* item : row.items) {
            if (row.itemData)
                combo->addItem(translated(item, row.itemText), data++);
            else
                combo->addItem(translated(item, row.itemText));
        }
        if (row.skin == ControlSkin::Languages) {
            // The names are added as they stand in the language table and in its order, after any
            // items of the row. If the row has no items, the combo index equals the index in
            // g_language_list.
            for (int i = 0; i < settings::g_language_list_size; ++i)
                combo->addItem(settings::g_language_list[i].name);
        }
        // lineEdit() is null for a list that cannot be edited. The length is set here without the
        // zero test that makeEdit() has, so an Editable row must give a positive maxLength. The
        // validator stays owned by the window; setValidator() does not take it over.
        if (row.skin == ControlSkin::Editable && combo->lineEdit()) {
            combo->lineEdit()->setMaxLength(row.maxLength);
            combo->lineEdit()->setValidator(&w.frameRateValidator);
        }
        int x = row.x;
        // DrawBackgroundLabels() draws this text at x = 42, so adding 50 leaves a gap of 8 pixels:
        // a text 200 wide ends at 242 and the box starts at 250. Both places must use the same
        // text and style.
        if (row.placement == ControlPlacement::AfterPage6Text)
            x = TextStyle::style_label_gray.GenerateTextImage(tr6(kPage6Text)).width() + 50;
        combo->setGeometry(x, row.y, row.width, row.height);
        // Done after the items are added, because the size hint depends on them. The box may grow
        // beyond the row's width for long translations but does not get narrower than it.
        if (row.placement == ControlPlacement::AfterPage6Text)
            combo->resize(std::max(row.width, combo->sizeHint().width()), row.height);
        return combo;
    }

    SettingsWindow& w;
    // The widget of the last row built, whatever its kind; it carries over from one build() call
    // to the next and is null before the first.
    QWidget* previous = nullptr;
};

SettingsWindow::SettingsWindow(QWidget* parent, const QString& mobileSite)
    : TopLevelWindow(parent), m_mobileSite(mobileSite) {
    // The background pictures come first, since sizeHint() and paintEvent() read through
    // currentBackground.
    DrawBackgroundLabels(PrepareWindowImage(kW, kHeight, 45));
    currentBackground = &pageBackground[0];

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The size is set before centring, which needs it to work out the position.
    setGeometry(0, 0, kW, kHeight);
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(this);

    CreateTabs();
    // One builder serves all the calls because it remembers the previous widget. The order of the
    // calls is also the stacking order: widgets made later lie above earlier ones.
    SettingsControlsBuilder builder(*this);
    builder.build({ControlKind::Label});                                                      // CreateLabels
    builder.build({ControlKind::Button});                                                     // CreateButtons
    builder.build({ControlKind::Edit, ControlKind::HotKeyEdit, ControlKind::LineEdit});        // CreateEdits
    builder.build({ControlKind::CheckBox});                                                   // CreateCheckBoxes
    builder.build({ControlKind::Slider});                                                     // CreateSliders
    builder.build({ControlKind::ComboBox});                                                   // CreateComboBoxes
    // Has to follow the build of the edits, which fills this pointer.
    editKeyframeInterval->setValidator(&keyFrameValidator);

    highlightCursor = QPixmap::fromImage(skin(":/res/transp/highlight_cursor.png"));
    // highlightOverlay is the image paintEvent() draws; it starts out as the plain highlight and
    // can be replaced without losing highlightCursor.
    highlightOverlay = highlightCursor;
    cameraOverlay = QPixmap::fromImage(skin(":/res/transp/preferences_wnd/highlight_cursor_cam.png"));
    cursorOverlay = QPixmap::fromImage(skin(":/res/transp/cursor_main.png"));

    setWindowIconText(QStringLiteral("Preferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    setWindowIcon(QIcon(QPixmap::fromImage(skin(":/res/transp/vry.png"))));
}

SettingsWindow::~SettingsWindow() {
    // The detached tab has no parent that would delete it.
    delete btnTab3DLive;
}

void SettingsWindow::DrawBackgroundLabels(const QImage& frame) {
    // The separator is kW - 54 wide and drawn from x = 27, which leaves 27 pixels free on both
    // sides.
    const QImage line = skin(":/res/transp/preferences_wnd/line_bg.png")
                            .scaled(kW - 54, 1, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage frameA = skin(":/res/transp/preferences_wnd/hotkeys_edit.png");
    const QImage frameB = skin(":/res/transp/preferences_wnd/edit_black.png");
    const TextStyle& white = TextStyle::style_label_white;

    // One picture per page, each starting as a copy of the same frame. The page() helper takes
    // page numbers from 1, as the catalogue does. Each painter lives in its own block so that it
    // has finished before its picture is turned into a pixmap at the end.
    std::array<QImage, kPageCount> faces;
    faces.fill(frame);
    auto page = [&](int n) -> QImage& { return faces[n - 1]; };
    {
        QPainter p(&page(1));
        drawTitles(p,
                   {{QT_TRANSLATE_NOOP("SettingsWindow", "Live"), 101},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "On-demand"), 123},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "Auto-pilot"), 145},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "Auto-record"), 167},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "Mobile stream"), 189},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "Enable anti-lag"), 211}},
                   160);
        p.drawImage(27, 241, line);
    }
    {
        QPainter p(&page(2));
        drawTitles(p,
                   {{QT_TRANSLATE_NOOP("SettingsWindow", "Source"), 111},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "Encoder"), 148},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "Output Resolution"), 173},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "Output Aspect Ratio"), 198},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "Target frame rate"), 234},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "Target bitrate"), 258},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "Keyframe intervals"), 282}},
                   160);
        p.drawImage(27, 135, line);
        p.drawImage(27, 222, line);
        // A field is a value frame with a unit box joined to its right side: 166 + 31 = 197 is
        // where the first box starts. The second pair ends at 269 + 22 = 291, and the fields below
        // end at 291 as well, so a change to one width has to be balanced in its neighbour.
        DrawImageScaled(p, frameA, 166, 169, 31, 18);
        DrawImageScaled(p, frameB, 197, 169, 22, 18);
        DrawImageScaled(p, frameA, 238, 169, 31, 18);
        DrawImageScaled(p, frameB, 269, 169, 22, 18);
        drawAt(p, tr6(QT_TRANSLATE_NOOP("SettingsWindow", "px")), 202, 172, white);
        drawAt(p, tr6(QT_TRANSLATE_NOOP("SettingsWindow", "px")), 274, 172, white);
        drawAt(p, QStringLiteral("X"), 225, 171, TextStyle::style_label_gray_11);
        DrawImageScaled(p, frameB, 264, 230, 27, 18);
        drawAt(p, tr6(QT_TRANSLATE_NOOP("SettingsWindow", "fps")), 269, 233, white);
        DrawImageScaled(p, frameA, 166, 254, 90, 18);
        DrawImageScaled(p, frameB, 256, 254, 35, 18);
        drawAt(p, tr6(QT_TRANSLATE_NOOP("SettingsWindow", "kbps")), 261, 258, white);
        DrawImageScaled(p, frameA, 166, 278, 125, 18);
    }
    {
        QPainter p(&page(3));
        drawTitles(p,
                   {{QT_TRANSLATE_NOOP("SettingsWindow", "Target bitrate"), 124},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "Sampling rate"), 148},
                    {QT_TRANSLATE_NOOP("SettingsWindow", "Channels"), 172}},
                   160);
        drawAt(p, tr6(QT_TRANSLATE_NOOP("SettingsWindow", "Open Audio Mixer")), 96, 250,
               TextStyle::style_label_gray);
    }
    {
        QPainter p(&page(4));
        drawAt(p, tr6(QT_TRANSLATE_NOOP("SettingsWindow", "Background:")), 42, 266,
               TextStyle::style_label_gray);
        drawRightAligned(p, tr6(QT_TRANSLATE_NOOP("SettingsWindow", "Effect render method")), 400, 345,
                         TextStyle::style_label_gray);
        const QImage preview = TextStyle::style_label_gray_11.GenerateTextImage(
            tr6(QT_TRANSLATE_NOOP("SettingsWindow", "PREVIEW")));
        // Centres the text in a strip 126 pixels wide that starts at kW - 166: a text 46 wide is
        // moved right by 40.
        p.drawImage(kW - 166 + (126 - preview.width()) / 2, 204, preview);
        DrawImageScaled(p, frameA, 150, 141, 33, 18);
        DrawImageScaled(p, frameB, 183, 141, 51, 18);
        drawAt(p, tr6(QT_TRANSLATE_NOOP("SettingsWindow", "px wide")), 188, 144, white);
        DrawImageScaled(p, frameA, 177, 342, 33, 18);
        DrawImageScaled(p, frameB, 210, 342, 51, 18);
        drawAt(p, tr6(QT_TRANSLATE_NOOP("SettingsWindow", "hours")), 220, 346, white);
        p.drawImage(kW - 168, 98, skin(":/res/transp/preferences_wnd/bg_plate.png"));
        p.drawImage(kW - 161, 105, skin(":/res/transp/preferences_wnd/highlight_cursor_bk.png"));
    }
    {
        QPainter p(&page(5));
        const char* rows[] = {QT_TRANSLATE_NOOP("SettingsWindow", "Broadcast Start"),
                              QT_TRANSLATE_NOOP("SettingsWindow", "Broadcast Stop"),
                              QT_TRANSLATE_NOOP("SettingsWindow", "Zoom in"),
                              QT_TRANSLATE_NOOP("SettingsWindow", "Zoom out"),
                              QT_TRANSLATE_NOOP("SettingsWindow", "Camera"),
                              QT_TRANSLATE_NOOP("SettingsWindow", "3D mix"),
                              QT_TRANSLATE_NOOP("SettingsWindow", "2D mix"),
                              QT_TRANSLATE_NOOP("SettingsWindow", "Capture"),
                              QT_TRANSLATE_NOOP("SettingsWindow", "Minimize"),
                              QT_TRANSLATE_NOOP("SettingsWindow", "Green Brackets")};
        for (int k = 0; k < 10; ++k) {
            // Rows are 24 pixels apart, so the tenth frame is at y = 99 + 216 = 315. The edits
            // laid over these frames get their positions from the catalogue, and both must be
            // changed together.
            DrawImageScaled(p, frameA, 135, 99 + 24 * k, 125, 18);
            drawRightAligned(p, tr6(rows[k]), 128, 102 + 24 * k, TextStyle::style_label_gray);
        }
    }
    {
        QPainter p(&page(6));
        drawAt(p, tr6(kPage6Text), 42, 144, TextStyle::style_label_gray);
    }
    for (int i = 0; i < kPageCount; ++i)
        pageBackground[i] = QPixmap::fromImage(faces[i]);
}

void SettingsWindow::CreateTabs() {
    // Pairs a window member with its caption, so one loop can create each tab and store it through
    // the member pointer.
    struct Tab {
        EmbeddedButton* SettingsWindow::*member;
        const char* caption;
    };
    const Tab tabs[] = {{&SettingsWindow::btnTabGeneral, "MARENDOWLE"},
                        {&SettingsWindow::btnTabVideo, QT_TRANSLATE_NOOP("SettingsWindow", "VIDEO")},
                        {&SettingsWindow::btnTabAudio, QT_TRANSLATE_NOOP("SettingsWindow", "AUDIO")},
                        {&SettingsWindow::btnTabDesktop, QT_TRANSLATE_NOOP("SettingsWindow", "DESKTOP")},
                        {&SettingsWindow::btnTabHotkeys, QT_TRANSLATE_NOOP("SettingsWindow", "HOTKEYS")},
                        {&SettingsWindow::btnTab3DLive, QT_TRANSLATE_NOOP("SettingsWindow", "3D LIVE")}};
    const std::string dir = ":/res/transp/button/TabCommon/";
    int x = 28;
    for (const Tab& tab : tabs) {
        // This tab is created and stored like the others but gets no parent and stays out of
        // tabGroup, so it does not appear in the window. Without a parent it also has to be
        // deleted by the destructor.
        const bool detached = tab.member == &SettingsWindow::btnTab3DLive;
        auto* button = new EmbeddedButton(detached ? nullptr : this);
        button->move(x, 65);
        button->setImages(dir + "common_tab.png", dir + "common_tab_h.png", dir + "common_tab_p.png",
                          dir + "common_tab_d.png");
        button->setEmbeddedTextStyled(tr6(tab.caption), &TextStyle::style_tab_white_11, 0xFFAAAAAA, 0xFFAAAAAA,
                                      0xFFFFFFFF, 0xFF444444);
        if (!detached)
            tabGroup.addButton(button);
        this->*tab.member = button;
        // The next tab starts where this one ends. The width is read after the images and the text
        // are set, so that it is the final one.
        x += button->width();
    }
}

void SettingsWindow::CreateWebviews() {
    // A plain child: a sub-window would keep Tab inside the page, which hands the focus back to
    // its view at its last link.
    webview = new WebView(this);
    webview->setEscapeToWindow(true);
    webview->setGeometry(36, 246, kW - 71, 121);
    webview->setDelegateAllLinks(true);
    // Hidden and filed under page 1 like a catalogue control, so showPage() and hidePage() treat
    // it as one more widget of that page.
    webview->hide();
    pageWidgets[0].push_back(webview);
    connect(webview, &WebView::linkClicked, this, &SettingsWindow::onLinkClicked);
    connect(webview, &QWebEngineView::loadFinished, this, &SettingsWindow::onLoadFinished);
}

// Builds the address of the channel page, or returns an empty string if the site is refused. A
// plain http site is accepted just for a loopback host; a bare host name without a scheme is
// refused too, because QUrl then finds no host in it.
QString SettingsWindow::channelPageUrl(const PageSource& source) {
    const QUrl site(QString::fromStdString(source.siteHost));
    const QString scheme = site.scheme().toLower();
    const bool allowed =
        site.isValid() && !site.host().isEmpty() &&
        (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(site.host())));
    if (!allowed)
        return {};
    std::string password;
    settings::Base64::Encode(reinterpret_cast<const unsigned char*>(source.password.data()),
                   static_cast<long>(source.password.size()), password);
    QString base = QString::fromStdString(source.siteHost);
    // The path added below begins with a slash, so trailing ones are removed, however many there
    // are.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/modules/preferences?channel=") + queryValue(source.channel) +
           QStringLiteral("&userName=") + queryValue(source.userName) + QStringLiteral("&password=") +
           queryValue(password);
}

// Makes the view on first use, so a window whose General page is not shown does without a web
// view.
WebView* SettingsWindow::channelView() {
    if (!webview)
        CreateWebviews();
    return webview;
}

// Brings the web view in line with the current page source. Both callers run it for the General
// page only, as it ends by making the view visible. An unchanged address is not loaded again,
// which keeps the state of the page when the user comes back to it.
void SettingsWindow::ReloadWebPage() {
    channelView();
    const PageSource source = m_pageSource ? m_pageSource() : PageSource{};
    const QString url = channelPageUrl(source);
    if (url.isEmpty()) {
        // The refused site is remembered so that showing the page repeatedly does not repeat the
        // message; a different refused site is logged again.
        if (source.siteHost != m_refusedSite) {
            DebugLog("SettingsWindow: the channel page is not loaded: the site \"%s\" is neither https nor "
                     "http to a loopback host",
                     WebOriginPolicy::loggable(QUrl(QString::fromStdString(source.siteHost))).toStdString());
            m_refusedSite = source.siteHost;
        }
        // Clears what an earlier, accepted address left in the view. Forgetting the address
        // afterwards makes that page load again if its site returns.
        if (!loadedPageUrl.isEmpty())
            webview->setHtml(QString());
        loadedPageUrl.clear();
    } else if (url.toUtf8() != loadedPageUrl.toUtf8()) {
        // The full address carries the user name and password in its query, so the log is given
        // the form made by loggable() instead.
        DebugLog("SettingsWindow: loading the channel page %s",
                 WebOriginPolicy::loggable(QUrl(url)).toStdString());
        // Recorded before the load starts, so that onLoadFinished() can clear it again on failure.
        loadedPageUrl = url;
        webview->load(QUrl(url));
    }
    webview->setVisible(true);
}

void SettingsWindow::onLoadFinished(bool ok) {
    if (ok)
        return;
    // Tried again at the next show of the page.
    DebugLog("SettingsWindow: the channel page did not load");
    loadedPageUrl.clear();
}

void SettingsWindow::onLinkClicked(const QUrl& url) {
    // Stored before the event is raised, so that a handler can read which link was clicked.
    lastClickedLink = url.toString();
    if (webviewPressedEvent)
        webviewPressedEvent->occured();
}

// The flag is needed just during close(), which delivers closeEvent() before it returns. Resetting
// it lets later closes go through btnClose again.
void SettingsWindow::closeForQuit() {
    m_closingForQuit = true;
    close();
    m_closingForQuit = false;
}

void SettingsWindow::showPage(int page) {
    if (page >= GeneralPage && page <= Live3DPage) {
        currentBackground = &pageBackground[page - 1];
        // Must run before the loop: the first call creates the web view and appends it to this
        // page's list, which must not change while it is being walked.
        if (page == GeneralPage)
            ReloadWebPage();
        for (QWidget* widget : pageWidgets[page - 1]) {
            // isHidden() reports the widget's own state, while isVisible() would also be false
            // whenever the window is not shown. The test therefore works for a page chosen before
            // the window opens.
            if (widget->isHidden())
                widget->setVisible(true);
        }
    }
    update();
}

void SettingsWindow::hidePage(int page) {
    if (page < GeneralPage || page > Live3DPage)
        return;
    for (QWidget* widget : pageWidgets[page - 1]) {
        if (!widget->isHidden())
            widget->setVisible(false);
    }
}

void SettingsWindow::switchToPage(int page) {
    // Choosing the current page again does nothing, so it does not reload the web page either.
    if (page == currentPage)
        return;
    // The old page is hidden while currentPage still names it; showPage() then runs with the new
    // number already set, as paintEvent() reads it for the repaint.
    hidePage(currentPage);
    currentPage = page;
    showPage(page);
}

// The strip above the tabs, which start at y = 65, less 25 pixels at each side.
QRect SettingsWindow::captionRect() const { return QRect(25, 0, kW - 50, 65); }

QSize SettingsWindow::sizeHint() const { return currentBackground->size(); }

void SettingsWindow::mousePressEvent(QMouseEvent* event) { TopLevelWindow::mousePressEvent(event); }

void SettingsWindow::mouseMoveEvent(QMouseEvent* event) { TopLevelWindow::mouseMoveEvent(event); }

void SettingsWindow::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect();
    if (area.size() == QSize(10, 18))
        return;
    ++m_paintCount;
    QPainter painter(this);
    // The same rectangle serves as target and source, so just the part to be repainted is copied,
    // at its own place.
    painter.drawPixmap(area, *currentBackground, area);
    if (currentPage != DesktopPage)
        return;
    // x and y are the centre of the image: one 40 pixels wide placed at kW - 76 starts at kW - 96.
    // Replacing an image by one of another size keeps it centred on the same point.
    auto overlay = [&](const QPixmap& image, int x, int y) {
        painter.drawPixmap(x - image.width() / 2, y - image.height() / 2, image);
    };
    // The highlight is drawn before the cursor so that the cursor lies on top of it.
    if (checkHighlightMouse->isChecked())
        overlay(highlightOverlay, kW - 76, 140);
    if (checkShowMouse->isChecked())
        overlay(cursorOverlay, kW - 72, 149);
    if (checkShowPreview->isChecked())
        overlay(cameraOverlay, kW - 148, 187);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    isShown = true;
    // For other pages the web page waits until switchToPage() reaches the General page.
    if (currentPage == GeneralPage)
        ReloadWebPage();
    TopLevelWindow::showEvent(event);
    activateWindow();
    // Once the page to show is chosen (the opener switches to it right after the show).
    if (!event->spontaneous())
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                m_focusOrder.focusFirst();
        });
}

bool SettingsWindow::focusNextPrevChild(bool next) {
    // Qt calls this for Tab and Shift+Tab. The window's own focus order replaces Qt's order of
    // creation, and the result tells Qt whether the focus was moved.
    return m_focusOrder.moveFocus(next);
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    isShown = false;
    TopLevelWindow::hideEvent(event);
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    // Escape together with a modifier, or before btnCancel exists, goes to the base class. The key
    // is accepted before the click, so the event is settled whatever the click's handlers do.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && btnCancel) {
        event->accept();
        btnCancel->click();
        return;
    }
    TopLevelWindow::keyPressEvent(event);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    // Any close but the program's own at quit is the Close button (the window manager's above all).
    if (!m_closingForQuit && btnClose) {
        // Ignoring the event keeps the window open; whether it then goes away is up to the
        // handlers of btnClose, so the window manager's close takes the same path as the button.
        event->ignore();
        btnClose->click();
        return;
    }
    TopLevelWindow::closeEvent(event);
}
