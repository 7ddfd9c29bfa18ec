#pragma once

#include "core/state/notifications.h"
#include "core/task.h"
#include "widgets/form_pieces.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class BusyButton;
class Controller;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Runs a dialog's write in its owner's scope (the controller), so that closing the dialog
// does not cancel a write that has been sent.
using LaunchFn = std::function<void(Task<void>)>;

// A modal form dialog: rounded white panel with a title, the content, and the actions row at
// the bottom right, drawn inside the window (Router::showDialog). Esc does nothing (like a
// click outside): only its own actions close it.
//
// The flow of a form that writes: `addActions` puts "Cancel" and the submit button in the
// actions row; `saveThenClose` turns saving on (both buttons disabled, a ring in the submit
// button), awaits the write in the owner's scope, then closes the dialog and shows the success
// notice, or shows the failure's text under the form and leaves the dialog usable. A dialog
// closed while its write runs is left alone; the write itself goes on in the owner's scope.
//
// Writes fail by throwing; the exception's text (errorText) is what the form shows.
//
// Lifetime of a dialog's coroutine: it runs in the owner's scope, so it may outlive the dialog
// (closed, deleted) and is cancelled only with the owner. It therefore holds the dialog through
// a QPointer taken before its first co_await and, after any co_await, touches the dialog (its
// members included) only while that pointer is alive and the dialog is not hidden. What it needs
// of the dialog afterwards is copied into the coroutine (parameters by value), never read from
// `this`. A member coroutine of a dialog is written the same way or not at all.
class FormDialog : public QDialog {
    Q_OBJECT
public:
    FormDialog(const QString& title, int cornerRadius, QWidget* parent = nullptr);

    QVBoxLayout* content() const { return content_; }
    QHBoxLayout* actions() const { return actions_; }
    QLabel* titleLabel() const { return title_; }
    const FormState& formState() const { return state_; }

signals:
    // A write run by saveThenClose succeeded and the dialog has closed (the page under it may
    // follow; the notice comes after).
    void saved();

protected:
    // "Cancel" (closes the dialog) and the submit button, which runs submit().
    void addActions(const QString& cancelName, const QString& submitLabel, const QString& submitName);
    // Where the error text shows (formErrorLabel); scrolled into view when it appears.
    void setErrorLabel(QLabel* label) { error_ = label; }
    virtual void submit() {}
    // Draws the form state: the error text and the buttons' saving look. Dialogs add their own.
    virtual void render();
    // An empty notice title shows no notice.
    void saveThenClose(Controller& owner, Task<void> write, QString noticeTitle, QString noticeText,
                       NoticeKind noticeKind = NoticeKind::Success, NoticePosition noticeAt = NoticePosition::Bottom);
    void saveThenClose(const LaunchFn& launch, Task<void> write, QString noticeTitle, QString noticeText,
                       NoticeKind noticeKind = NoticeKind::Success, NoticePosition noticeAt = NoticePosition::Bottom);

    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent*) override;

    FormState state_;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    BusyButton* submit_ = nullptr;

private:
    static Task<void> awaitWrite(QPointer<FormDialog> self, Task<void> write, QString noticeTitle, QString noticeText,
                                 NoticeKind noticeKind, NoticePosition noticeAt);
    void revealError();

    bool revealNext_ = false;
    int radius_;
    QLabel* title_;
    QVBoxLayout* content_;
    QHBoxLayout* actions_;
};

// The red error text of a form (12 px), optionally on a light red rounded box.
// Hidden while the text is empty.
QLabel* formErrorLabel(bool boxed);
// A flat text button of a dialog ("Cancel", "Add test").
QPushButton* dialogTextButton(const QString& label, const QString& name);
void setFormError(QLabel* label, const QString& text);
