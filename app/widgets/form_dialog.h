#pragma once

#include "core/task.h"
#include "widgets/form_pieces.h"

#include <QDialog>
#include <QPointer>

class BusyButton;
class Controller;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A modal form dialog: rounded white panel with a title, the content, and the actions row at
// the bottom right, drawn inside the window (Router::showDialog). Esc does nothing (like a
// click outside): only its own actions close it.
//
// The flow of a form that writes: `addActions` puts "Cancel" and the submit button in the
// actions row; `saveThenClose` turns saving on (both buttons disabled, a ring in the submit
// button), awaits the write in the owner's scope, then closes the dialog and shows the success
// notice, or shows the failure's text under the form and leaves the dialog usable. A dialog
// closed while its write runs is left alone; the write itself goes on in the owner's scope.
class FormDialog : public QDialog {
    Q_OBJECT
public:
    FormDialog(const QString& title, int cornerRadius, QWidget* parent = nullptr);

    QVBoxLayout* content() const { return content_; }
    QHBoxLayout* actions() const { return actions_; }
    QLabel* titleLabel() const { return title_; }
    const FormState& formState() const { return state_; }

protected:
    // "Cancel" (closes the dialog) and the submit button, which runs submit().
    void addActions(const QString& cancelName, const QString& submitLabel, const QString& submitName);
    // Where the error text shows (formErrorLabel); scrolled into view when it appears.
    void setErrorLabel(QLabel* label) { error_ = label; }
    virtual void submit() {}
    // Draws the form state: the error text and the buttons' saving look. Dialogs add their own.
    virtual void render();
    // An empty notice title shows no notice.
    void saveThenClose(CoroutineScope& scope, Task<void> write, QString noticeTitle, QString noticeText);
    void saveThenClose(Controller& owner, Task<void> write, QString noticeTitle, QString noticeText);

    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent*) override;

    FormState state_;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    BusyButton* submit_ = nullptr;

private:
    Task<void> awaitWrite(Task<void> write, QString noticeTitle, QString noticeText);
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
