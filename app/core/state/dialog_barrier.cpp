/*
 * Embeds a dialog in a window, above a dimming layer that covers the window and takes clicks
 * beside the dialog. Each barrier joins a shared list in the order shown, and the last one still
 * showing a live dialog is the top, the only one that steers keyboard focus. Event filters on the
 * dialog, the window and the application drive the work: size changes lead to place(), Tab to
 * moveFocus(), and focus landing elsewhere in the window to focusFirst(). When the dialog finishes
 * the barrier hides, and when the dialog is destroyed the barrier deletes itself and hands focus
 * back.
 */
#include "core/state/dialog_barrier.h"

#include "core/state/router.h"
#include "core/theme.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {
std::vector<DialogBarrier*>& barriers()
{
    static std::vector<DialogBarrier*> list; // in the order shown
    return list;
}

// Visibility is judged relative to the window, so it holds even while the window itself is hidden.
// Testing the Tab bit also covers policies that include it, such as StrongFocus.
bool takesTabFocus(const QWidget* w)
{
    return w->isVisibleTo(w->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}
} // namespace

DialogBarrier::DialogBarrier(QWidget* window, QDialog* dialog) : QWidget(window), dialog_(dialog)
{
    setObjectName(QStringLiteral("dialogBarrier"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Read before the dialog is moved in and shown, while focus is still where the user left it.
    previousFocus_ = QApplication::focusWidget();
    barriers().push_back(this);

    // As a plain child widget the dialog has no window of its own. setParent() also hides it, so
    // it has to be shown afterwards, and that Show event sizes and centres it.
    dialog->setParent(this, Qt::Widget);
    dialog->installEventFilter(this);
    window->installEventFilter(this);
    // The application filter sees the events of all widgets, which is how Tab and focus changes
    // outside the dialog are noticed. It also sees those of the dialog and window, so one event
    // can arrive twice; placing again changes nothing.
    qApp->installEventFilter(this);
    connect(dialog, &QDialog::finished, this, [this] { hide(); });
    connect(dialog, &QObject::destroyed, this, [this] {
        hide();
        // The dialog is a child of this widget and still inside its destructor here, so deletion
        // waits for the event loop.
        deleteLater();
    });
    place();
    raise();
    show();
}

DialogBarrier::~DialogBarrier()
{
    // The list holds plain pointers, so the entry must go before the object does.
    std::erase(barriers(), this);
    if (previousFocus_ && previousFocus_->isVisible()) previousFocus_->setFocus(Qt::OtherFocusReason);
}

// Null once the dialog is gone, and also during its destruction, when only the QObject part is
// left and the cast fails.
QDialog* DialogBarrier::live() const { return qobject_cast<QDialog*>(dialog_.data()); }

DialogBarrier* DialogBarrier::top()
{
    // Searches from the newest back. Finished dialogs may wait for deletion behind a hidden
    // barrier, and those are skipped.
    for (auto it = barriers().rbegin(); it != barriers().rend(); ++it)
        if ((*it)->live() && !(*it)->isHidden()) return *it;
    return nullptr;
}

void DialogBarrier::place()
{
    // Only the barrier is resized and the dialog just moved, so calling this from a resize event
    // does not set off another one. A dialog 600 wide in a window of 1000 lands at 200; one of
    // 1200 starts at 0, keeping its left edge in view.
    if (QWidget* w = parentWidget()) setGeometry(w->rect());
    QDialog* dialog = live();
    if (!dialog) return;
    const QSize size = dialog->size();
    // Moving also tells the dialog not to place itself.
    dialog->move(std::max(0, (width() - size.width()) / 2), std::max(0, (height() - size.height()) / 2));
}

void DialogBarrier::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // fromRgba() keeps the alpha of the constant, which a QColor made directly from the number
    // would drop.
    p.fillRect(rect(), QColor::fromRgba(AppTheme::kDialogBarrier));
}

void DialogBarrier::mousePressEvent(QMouseEvent* e)
{
    // An ignored press would be passed on to the parent window.
    e->accept();
    // Confirmations close on a click outside them; forms only by their own buttons.
    QDialog* dialog = live();
    // A property that was never set reads as false, so a dialog must opt in to closing this way,
    // and setting "busy" suspends it.
    if (dialog && dialog->property("closeOnClickOutside").toBool() && top() == this
        && !dialog->property("busy").toBool())
        Router::instance().closeTopRoute();
}

void DialogBarrier::focusFirst()
{
    QDialog* dialog = live();
    if (!dialog) return;
    // The focus chain is a ring through the whole window, so the walk skips widgets outside the
    // dialog and ends on returning to it.
    for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain())
        if (dialog->isAncestorOf(w) && takesTabFocus(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    dialog->setFocus(Qt::OtherFocusReason);
}

bool DialogBarrier::moveFocus(bool next)
{
    QDialog* dialog = live();
    if (!dialog) return false;
    QWidget* from = QApplication::focusWidget();
    if (!from || !dialog->isAncestorOf(from)) from = dialog;
    // Walk the window's focus chain, keeping to the dialog's widgets; it wraps round.
    QWidget* w = from;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != from && dialog->isAncestorOf(w) && takesTabFocus(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != from);
    // Still true when no other widget takes focus, so the key is consumed and Qt does not move
    // focus out of the dialog.
    return true;
}

bool DialogBarrier::eventFilter(QObject* watched, QEvent* event)
{
    // Compared as objects: the dialog may be half destroyed and no longer a QDialog.
    QDialog* dialog = live();
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (watched == dialog_.data()) {
        if (!dialog) {
            // Being destroyed: nothing to place.
        } else if (event->type() == QEvent::Show) {
            // Sized first, because centring uses the dialog's size.
            dialog->adjustSize();
            place();
        } else if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            place();
        }
    } else if (top() == this && dialog && isVisible()) {
        // Keyboard focus stays in the top dialog.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            // Shift+Tab can arrive as Backtab or as Tab with Shift. The second also sets tab, so
            // backtab alone decides the direction.
            const bool backtab = key->key() == Qt::Key_Backtab
                                 || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
            // The type check must precede the cast, since the filter also sees objects that are
            // not widgets. Other top-level windows keep their own Tab handling.
            if ((tab || backtab) && watched->isWidgetType() && window()->isAncestorOf(static_cast<QWidget*>(watched)))
                return moveFocus(!backtab);
        } else if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            // The focus set here raises FocusIn again, but for a widget within the dialog, so it
            // does not repeat.
            if (w != dialog && !dialog->isAncestorOf(w) && window()->isAncestorOf(w)) focusFirst();
        }
    }
    return QWidget::eventFilter(watched, event);
}
