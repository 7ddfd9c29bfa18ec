#pragma once

#include <QPointer>
#include <QWidget>

class QDialog;

// Shows a dialog inside its window: a barrier over the whole window dims it (black at about
// 54 %) and takes every click, and the dialog sits centred on it, drawing its own shadow.
// Keyboard focus stays in the dialog while it is the top one and goes back where it was when
// the dialog goes away. The barrier goes away with the dialog. A click on the barrier closes a
// dialog whose property "closeOnClickOutside" is true, unless its property "busy" is (a write runs).
class DialogBarrier : public QWidget {
    Q_OBJECT
public:
    DialogBarrier(QWidget* window, QDialog* dialog);
    ~DialogBarrier() override;

    QDialog* dialog() const { return live(); }
    // The barrier of the dialog shown last that is still open, or nullptr.
    static DialogBarrier* top();
    // Gives keyboard focus to the dialog's first widget that takes it.
    void focusFirst();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();           // covers the window, dialog centred
    bool moveFocus(bool next);
    // The dialog while it is one; nullptr once it is gone or while it is being destroyed (its
    // QWidget and QObject parts still send events then, but it is no longer a QDialog).
    QDialog* live() const;

    QPointer<QObject> dialog_;
    QPointer<QWidget> previousFocus_;
};
