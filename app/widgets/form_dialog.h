#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A modal form dialog: rounded white panel with a title, the content, and the actions row
// at the bottom right. Esc does nothing (like a click outside): only its own actions close it.
class FormDialog : public QDialog {
    Q_OBJECT
public:
    FormDialog(const QString& title, int cornerRadius, QWidget* parent = nullptr);

    QVBoxLayout* content() const { return content_; }
    QHBoxLayout* actions() const { return actions_; }
    QLabel* titleLabel() const { return title_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    int radius_;
    QLabel* title_;
    QVBoxLayout* content_;
    QHBoxLayout* actions_;
};

// The red error text of a form (12 px #DC2626), optionally on a light red rounded box.
// Hidden while the text is empty.
QLabel* formErrorLabel(bool boxed);
void setFormError(QLabel* label, const QString& text);
