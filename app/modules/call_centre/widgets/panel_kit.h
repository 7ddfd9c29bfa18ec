#pragma once

#include "core/state/observable.h"
#include "widgets/elided_label.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

class QHBoxLayout;

// Pieces shared by the call-centre panels.
namespace CallCentreKit {

// A box whose content `build` makes again whenever one of the observables it is bound to
// changes. Rebuilds are coalesced and run from the event loop, never inside a child's own
// signal; the old children are hidden at once and deleted later.
class ReactiveBox : public QWidget {
    Q_OBJECT
public:
    explicit ReactiveBox(std::function<void(QVBoxLayout*)> build, QWidget* parent = nullptr);
    template <class T>
    ReactiveBox* on(Observable<T>& o)
    {
        o.listen(this, [this](const T&) { schedule(); });
        return this;
    }
    void schedule();
    void rebuildNow();
    // Stops rebuilding once `owner` (the controller the build reads) is gone.
    void bindTo(QObject* owner);
    // Binds every box under `root` to `owner`.
    static void bindAll(QWidget* root, QObject* owner);

private:
    QPointer<QObject> owner_;
    bool bound_ = false;
    std::function<void(QVBoxLayout*)> build_;
    QVBoxLayout* layout_;
    bool scheduled_ = false;
};

// White rounded card with a thin grey border; its layout has the given padding and spacing.
QFrame* card(QWidget* parent, int radius, int padding, int spacing, QVBoxLayout** layout);
// Caption: 11 px, weight 600, letter spacing 0.4, grey.
QLabel* caption(const QString& text);
// Text in a colour and pixel size.
QLabel* text(const QString& s, QRgb colour, int px, QFont::Weight weight = QFont::Normal);
// A rounded box named `name`, filled with `fill` and bordered with `border` (none when transparent).
QFrame* tintedBox(const QString& name, QRgb fill, QRgb border, int radius, QHBoxLayout** layout);
// A small chip: text in `fg` on `bg`.
QLabel* chip(const QString& s, QRgb fg, QRgb bg, bool monospace = false);
// Material icon label.
QLabel* icon(const QString& name, QRgb colour, int size);
// Button with a Material icon; `kind`: "filled", "outlined", "text".
QPushButton* button(const QString& label, const QString& iconName, const QString& kind, const QString& objectName);
// Removes and deletes every item of a layout (widgets are hidden at once, deleted later).
void clearLayout(QLayout* layout);

} // namespace CallCentreKit
