#pragma once

#include <QIcon>
#include <QStringList>
#include <QStringListModel>

#include <vector>

// The list behind the skinned drop-down: one row per selectable item with a display text, a second
// text, an optional decoration icon, an optional badge (whether a row has one is all the delegate
// asks) and the id its owner finds it by again. Five parallel lists, row i in entry i of each.
// Adding, removing and clearing tell attached views (begin/end insert, remove, reset), so no view
// reads a row that is gone; data() answers an invalid value outside the rows. GUI thread only.
class DeviceListModel : public QStringListModel {
    Q_OBJECT
public:
    // The role whose value is the row's badge icon.
    static constexpr int BadgeRole = 34;

    // The parent is not used: the drop-down owns its model.
    explicit DeviceListModel(QObject* parent = nullptr);
    ~DeviceListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The base's own string list stays empty: these answer from the rows above instead.
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void addItem(const QString& text, const QString& id);
    void addItem(const QString& text, const QString& detail, const QIcon& badge, const QString& id);
    void addItem(const QString& text, const QIcon& badge, const QString& id);
    void addItem(const QIcon& icon, const QString& text, const QString& id);
    void addItemDev(const QString& text, const QString& detail, const QString& id);
    void removeItem(int row);
    void clear();

    // The row's id; outside the rows one log line and an empty string.
    QString getId(int row) const;
    // The row's decoration icon; a null icon outside the rows.
    QIcon getIcon(const QModelIndex& index) const;
    // How many rows have exactly this text.
    int count(const QString& text) const;

private:
    void append(const QString& text, const QString& detail, const QIcon& icon, const QIcon& badge,
                const QString& id);
    bool hasRow(int row) const { return row >= 0 && row < m_names.size(); }

    QStringList m_names;
    QStringList m_details;
    std::vector<QIcon> m_icons;
    std::vector<QIcon> m_badges;
    QStringList m_ids;
};
