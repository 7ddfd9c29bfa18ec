#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

// A filter chip of a list's status row: indigo text of weight 500 on light indigo with an
// indigo border when selected, grey on the page colour with a grey border otherwise.
class StatusChip : public QAbstractButton {
    Q_OBJECT
public:
    StatusChip(const QString& label, bool selected, QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool selected_;
};

// A row of status chips, one per (value, label), left-aligned. A tap reports the chip's value;
// the row shows the selection it is told (`select`). Chips are named `<prefix>Chip_<value>`.
class StatusChipRow : public QWidget {
    Q_OBJECT
public:
    StatusChipRow(const QString& prefix, std::vector<std::pair<QString, QString>> chips, const QString& selected,
                  std::function<void(const QString&)> onPick, QWidget* parent = nullptr);
    void select(const QString& value);
    StatusChip* chip(const QString& value) const;

private:
    std::vector<std::pair<QString, StatusChip*>> chips_;
};
