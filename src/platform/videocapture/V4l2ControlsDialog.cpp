/*
 * Builds a modal form from one listing of the device's controls and ties each widget's signal to a
 * write to the device. The listing is taken once, in the constructor, so later changes on the
 * device show only where a refused write makes a row read its value again. The handlers keep using
 * the V4l2Controls reference, which must therefore outlive the dialog.
 */
#include "platform/videocapture/V4l2ControlsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

V4l2ControlsDialog::V4l2ControlsDialog(V4l2Controls& controls, const QString& deviceName, QWidget* parent)
    : QDialog(parent), m_controls(controls) {
    setWindowTitle(deviceName);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const std::vector<V4l2Control> list = m_controls.list();
    for (const V4l2Control& control : list)
        form->addRow(QString::fromStdString(control.name), makeRow(control));
    if (list.empty())
        form->addRow(new QLabel(tr("This device has no settings."), this));
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Never smaller than its rows and buttons, and wide enough that a window manager's title bar
    // (its icon and three buttons beside the title) shows the device's whole name.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumWidth(QFontMetrics(font()).horizontalAdvance(deviceName) + 160);
}

QWidget* V4l2ControlsDialog::makeRow(const V4l2Control& control) {
    // Eight hex digits padded with zeros, so id 0x980900 gives "control_00980900".
    const QString name = QString("control_%1").arg(control.id, 8, 16, QChar('0'));
    const uint32_t id = control.id;
    QWidget* row = nullptr;
    switch (control.kind) {
    case V4l2Control::Kind::Integer: {
        row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* slider = new QSlider(Qt::Horizontal, row);
        slider->setObjectName(name);
        // The range is set before the value, which the slider would otherwise clamp to its default
        // range. The signal is connected only after both, so filling in the row writes nothing to
        // the device.
        slider->setRange(control.minimum, control.maximum);
        slider->setSingleStep(control.step);
        // A tenth of the range, but at least one step: 0 to 255 with step 1 pages by 25, while 0
        // to 5 would give 0 and so pages by 1.
        slider->setPageStep(std::max(control.step, (control.maximum - control.minimum) / 10));
        slider->setValue(control.value);
        slider->setMinimumWidth(220);
        auto* number = new QLabel(QString::number(control.value), row);
        number->setMinimumWidth(40);
        line->addWidget(slider);
        line->addWidget(number);
        connect(slider, &QSlider::valueChanged, this, [this, id, slider, number](int value) {
            if (!m_controls.set(id, value)) {
                int held = value;
                if (m_controls.get(id, held)) {
                    // Without the blocker, moving the slider back would emit valueChanged and
                    // write to the device again.
                    const QSignalBlocker block(slider);
                    slider->setValue(held);
                }
                // Read from the slider, not from held, so that the number matches the slider even
                // if its range clamped the value or the device could not be read.
                value = slider->value();
            }
            number->setText(QString::number(value));
        });
        break;
    }
    case V4l2Control::Kind::Boolean: {
        auto* box = new QCheckBox(this);
        box->setObjectName(name);
        box->setChecked(control.value != 0);
        connect(box, &QCheckBox::toggled, this, [this, id, box](bool on) {
            if (!m_controls.set(id, on ? 1 : 0)) {
                const QSignalBlocker block(box);
                // A toggle always flips the box, so the opposite of the new state is the one
                // before it; no read from the device is needed.
                box->setChecked(!on);
            }
        });
        row = box;
        break;
    }
    case V4l2Control::Kind::Menu: {
        auto* list = new QComboBox(this);
        list->setObjectName(name);
        for (const auto& [index, text] : control.menu) {
            // The driver's index travels as item data because gaps in a menu make it differ from
            // the position in the list.
            list->addItem(QString::fromStdString(text), index);
            if (index == control.value)
                list->setCurrentIndex(list->count() - 1);
        }
        // activated comes only from the user's choice, not from setCurrentIndex, and position has
        // to be mapped back to the driver's index before writing.
        connect(list, &QComboBox::activated, this, [this, id, list](int position) {
            int held = 0;
            if (!m_controls.set(id, list->itemData(position).toInt()) && m_controls.get(id, held)) {
                const QSignalBlocker block(list);
                list->setCurrentIndex(list->findData(held));
            }
        });
        row = list;
        break;
    }
    case V4l2Control::Kind::Button: {
        auto* button = new QPushButton(QString::fromStdString(control.name), this);
        button->setObjectName(name);
        // The write itself triggers the action; V4L2 ignores the value sent to a button control.
        connect(button, &QPushButton::clicked, this, [this, id] { m_controls.set(id, 1); });
        row = button;
        break;
    }
    }
    // Disabling the row also disables its children, so a read-only slider still shows its value
    // but cannot be moved.
    row->setEnabled(!control.readOnly);
    return row;
}
