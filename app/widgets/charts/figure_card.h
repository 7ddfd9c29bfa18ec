#pragma once

#include "widgets/color_pane.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

// A white card with a thin light-grey border: a header line (title in semi-bold and, after
// it, a smaller grey subtitle or an upper-case grey caption) over its content.
class FigureCard : public QWidget {
    Q_OBJECT
public:
    enum class Header { TitleAndSubtitle, Caption };
    FigureCard(const QString& title, const QString& subtitle, Header header = Header::TitleAndSubtitle,
               QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }
    // Adds a column without margins or spacing to the body, for rows that are rebuilt on each
    // change (see clearCardRows); the column's own widget is its parentWidget().
    QVBoxLayout* addRows();
    // Widget placed at the right end of the header line (a "View all" button).
    void setHeaderAction(QWidget* action);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* body_;
    class QHBoxLayout* header_;
};

// Empties a box of rows that a card rebuilds on each change. The widgets are hidden and lose
// their names at once, and go once the event loop runs (a clicked one finishes its click).
void clearCardRows(QBoxLayout* box);

// A white rounded card with a thin light-grey border: an icon on a faint tile of its colour
// (`badgePx` square) and, beside it, a column that the card fills with its texts.
class IconCard : public ColorPane {
public:
    IconCard(const QString& icon, QRgb color, int badgePx, int iconPx, Qt::Alignment badgeAlign = {},
             QWidget* parent = nullptr);

protected:
    QVBoxLayout* texts() const { return texts_; }

private:
    QVBoxLayout* texts_;
};

// A small figure: the label in small grey text over the value in semi-bold.
class MiniStat : public QWidget {
    Q_OBJECT
public:
    MiniStat(const QString& label, const QString& value = {}, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;

private:
    QLabel* value_;
};

// A small square swatch of a colour and a label in small grey text beside it.
class Legend : public QWidget {
    Q_OBJECT
public:
    Legend(QColor color, const QString& label, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const;

private:
    QLabel* label_;
};

// A short thin bar filled to a fraction (green on light grey).
class RateBar : public QWidget {
    Q_OBJECT
public:
    RateBar(double fraction, QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(48, 6); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double fraction_;
    QColor color_;
};
