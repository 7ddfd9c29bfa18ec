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

bool takesTabFocus(const QWidget* w)
{
    return w->isVisibleTo(w->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}
} // namespace

DialogBarrier::DialogBarrier(QWidget* window, QDialog* dialog) : QWidget(window), dialog_(dialog)
{
    setObjectName(QStringLiteral("dialogBarrier"));
    setAttribute(Qt::WA_NoSystemBackground);
    previousFocus_ = QApplication::focusWidget();
    barriers().push_back(this);

    dialog->setParent(this, Qt::Widget);
    dialog->installEventFilter(this);
    window->installEventFilter(this);
    qApp->installEventFilter(this);
    connect(dialog, &QDialog::finished, this, [this] { hide(); });
    connect(dialog, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    place();
    raise();
    show();
}

DialogBarrier::~DialogBarrier()
{
    std::erase(barriers(), this);
    if (previousFocus_ && previousFocus_->isVisible()) previousFocus_->setFocus(Qt::OtherFocusReason);
}

DialogBarrier* DialogBarrier::top()
{
    for (auto it = barriers().rbegin(); it != barriers().rend(); ++it)
        if ((*it)->dialog_ && !(*it)->isHidden()) return *it;
    return nullptr;
}

void DialogBarrier::place()
{
    if (QWidget* w = parentWidget()) setGeometry(w->rect());
    if (!dialog_) return;
    const QSize size = dialog_->size();
    // Moving also tells the dialog not to place itself.
    dialog_->move(std::max(0, (width() - size.width()) / 2), std::max(0, (height() - size.height()) / 2));
}

void DialogBarrier::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppTheme::kDialogBarrier));
}

void DialogBarrier::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    // Confirmations close on a click outside them; forms only by their own buttons.
    if (dialog_ && dialog_->property("closeOnClickOutside").toBool() && top() == this
        && !dialog_->property("busy").toBool())
        Router::instance().closeTopRoute();
}

void DialogBarrier::focusFirst()
{
    if (!dialog_) return;
    for (QWidget* w = dialog_->nextInFocusChain(); w && w != dialog_; w = w->nextInFocusChain())
        if (dialog_->isAncestorOf(w) && takesTabFocus(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    dialog_->setFocus(Qt::OtherFocusReason);
}

bool DialogBarrier::moveFocus(bool next)
{
    if (!dialog_) return false;
    QWidget* from = QApplication::focusWidget();
    if (!from || !dialog_->isAncestorOf(from)) from = dialog_;
    // Walk the window's focus chain, keeping to the dialog's widgets; it wraps round.
    QWidget* w = from;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != from && dialog_->isAncestorOf(w) && takesTabFocus(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != from);
    return true;
}

bool DialogBarrier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (watched == dialog_) {
        if (event->type() == QEvent::Show) {
            dialog_->adjustSize();
            place();
        } else if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            place();
        }
    } else if (top() == this && dialog_ && isVisible()) {
        // Keyboard focus stays in the top dialog.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            const bool backtab = key->key() == Qt::Key_Backtab
                                 || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
            if ((tab || backtab) && watched->isWidgetType() && window()->isAncestorOf(static_cast<QWidget*>(watched)))
                return moveFocus(!backtab);
        } else if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w != dialog_ && !dialog_->isAncestorOf(w) && window()->isAncestorOf(w)) focusFirst();
        }
    }
    return QWidget::eventFilter(watched, event);
}
