#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QRgb>
#include <QWidget>

#include <functional>

class QPainter;

// A rounded pill holding a short text (status and role badges): 11 px text of weight 500.
class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(QString text, QColor textColor, QColor fill, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    QColor textColor() const { return textColor_; }
    QColor fillColor() const { return fill_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The font, size and look of a pill with `base`'s family (list rows draw it without a widget).
    static QFont pillFont(const QFont& base);
    static QSize sizeFor(const QString& text, const QFont& base);
    static void paint(QPainter& p, const QRectF& rect, const QString& text, const QColor& textColor,
                      const QColor& fill, const QFont& base);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor textColor_, fill_;
};

// Status pill of a booking: colours by the exact status word, text with its first
// character upper-cased ("—" when empty).
class StatusBadge : public Pill {
    Q_OBJECT
public:
    explicit StatusBadge(const QString& status, QWidget* parent = nullptr);
    static QString label(const QString& status);
    static QColor textColorFor(const QString& status);
    static QColor fillColorFor(const QString& status);
};

// Tinted action button: icon and label in `color` on `color` at 8 %, with a thin border of
// `color` at 30 %.
class ActionBtn : public QAbstractButton {
    Q_OBJECT
public:
    ActionBtn(const QString& label, const QColor& color, const QString& iconName, std::function<void()> onTap,
              QWidget* parent = nullptr);
    QColor color() const { return color_; }
    QSize sizeHint() const override;
    // The size and look of a button with `base`'s family (list rows draw it without a widget).
    static QSize sizeFor(const QString& label, const QFont& base);
    static void paint(QPainter& p, const QRectF& rect, const QString& label, const QColor& color,
                      const QString& iconName, const QFont& base, bool hovered, bool pressed);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont labelFont() const;
    QColor color_;
    QString iconName_;
};

// Tab chip (also the bookings list's type chip): indigo when selected, grey otherwise.
// It never changes its own look: the caller rebuilds the chips with the new choice.
class TabChip : public QAbstractButton {
    Q_OBJECT
public:
    TabChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont labelFont() const;
    bool selected_;
};

// Upper-cases the first character of a stored word and keeps the rest ("en_route" -> "En_route").
QString capitalizeFirst(const QString& word);

class QLabel;
class QLayout;
class QVBoxLayout;

// A label of `px` pixels in `colour` (the rows' and toolbars' texts).
QLabel* textLabel(const QString& text, int px, QRgb colour, QFont::Weight weight = QFont::Normal);
// textLabel on one line that is as wide as its text while there is room and is cut with an
// ellipsis when the row is too narrow (names followed by tags in a row).
QLabel* elidedTextLabel(const QString& text, int px, QRgb colour, QFont::Weight weight = QFont::Normal);
// textLabel that wraps its words (dialog texts, messages).
QLabel* wrappedLabel(const QString& text, int px, QRgb colour, QFont::Weight weight = QFont::Normal);

// Takes the items of `layout` out but the last `keep`; their widgets are hidden and deleted later.
void removeLayoutItems(QLayout* layout, int keep = 0);
