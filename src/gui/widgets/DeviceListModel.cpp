/*
 * Keeps a row's text, detail, icon, badge and id in five parallel lists, where the same position
 * in each belongs to the same row. Every addItem form goes through append, which fills the parts
 * it was not given with empty values. The string list inside the QStringListModel base is not
 * filled here, so the overrides answer from the model's own lists instead.
 */
#include "gui/widgets/DeviceListModel.h"

#include "Control/DebugLog.h"

// The parent argument is not passed on, so no QObject parent deletes the model; whoever creates it
// must.
DeviceListModel::DeviceListModel(QObject*) : QStringListModel(nullptr) {
}

DeviceListModel::~DeviceListModel() = default;

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    // A list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (!index.isValid() || !hasRow(row))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_names[row];
    case Qt::DecorationRole:
        // A null icon is reported as an invalid variant, so a caller can test isValid() to learn
        // whether the row has one, as ComboBoxDelegate does for badges.
        return m_icons[size_t(row)].isNull() ? QVariant() : QVariant(m_icons[size_t(row)]);
    case BadgeRole:
        return m_badges[size_t(row)].isNull() ? QVariant() : QVariant(m_badges[size_t(row)]);
    default:
        return {};
    }
}

QModelIndex DeviceListModel::sibling(int row, int column, const QModelIndex& index) const {
    // QStringListModel checks the row against its own string list, which stays empty here, and
    // would reject every row. The grandparent's version goes through the virtual calls; itemData
    // below skips a level for the same reason.
    return QAbstractListModel::sibling(row, column, index);
}

QMap<int, QVariant> DeviceListModel::itemData(const QModelIndex& index) const {
    return QAbstractListModel::itemData(index);
}

bool DeviceListModel::setData(const QModelIndex&, const QVariant&, int) {
    return false; // the rows are the owner's to change
}

void DeviceListModel::append(const QString& text, const QString& detail, const QIcon& icon, const QIcon& badge,
                             const QString& id) {
    const int row = int(m_names.size());
    // The new row's number is the old size: with three rows present, row 3 is announced. All five
    // lists must grow before endInsertRows(), because views may read the row as soon as it is
    // signalled.
    beginInsertRows(QModelIndex(), row, row);
    m_names.append(text);
    m_details.append(detail);
    m_icons.push_back(icon);
    m_badges.push_back(badge);
    m_ids.append(id);
    endInsertRows();
}

void DeviceListModel::addItem(const QString& text, const QString& id) {
    append(text, QString(), QIcon(), QIcon(), id);
}

void DeviceListModel::addItem(const QString& text, const QString& detail, const QIcon& badge, const QString& id) {
    append(text, detail, QIcon(), badge, id);
}

void DeviceListModel::addItem(const QString& text, const QIcon& badge, const QString& id) {
    append(text, QString(), QIcon(), badge, id);
}

void DeviceListModel::addItem(const QIcon& icon, const QString& text, const QString& id) {
    append(text, QString(), icon, QIcon(), id);
}

void DeviceListModel::addItemDev(const QString& text, const QString& detail, const QString& id) {
    append(text, detail, QIcon(), QIcon(), id);
}

void DeviceListModel::removeItem(int row) {
    if (!hasRow(row))
        return;
    // The range check has to come before this call, since a begin without its matching end would
    // leave attached views out of step.
    beginRemoveRows(QModelIndex(), row, row);
    m_names.removeAt(row);
    m_details.removeAt(row);
    m_icons.erase(m_icons.begin() + row);
    m_badges.erase(m_badges.begin() + row);
    m_ids.removeAt(row);
    endRemoveRows();
}

void DeviceListModel::clear() {
    // A reset makes attached views drop their current row and selection, and every earlier index
    // becomes invalid.
    beginResetModel();
    m_names.clear();
    m_details.clear();
    m_icons.clear();
    m_badges.clear();
    m_ids.clear();
    endResetModel();
}

QString DeviceListModel::getId(int row) const {
    if (row < 0 || row >= m_ids.size()) {
        DebugLog("DeviceListModel::getId Error index %d", row);
        return QString();
    }
    return m_ids[row];
}

QIcon DeviceListModel::getIcon(const QModelIndex& index) const {
    // An invalid index has row -1 and so falls through to the null icon, without the log line
    // getId writes.
    const int row = index.row();
    return row >= 0 && row < m_ids.size() ? m_icons[size_t(row)] : QIcon();
}

int DeviceListModel::count(const QString& text) const {
    // Counts whole, case-sensitive matches of the row text.
    return int(m_names.count(text));
}
