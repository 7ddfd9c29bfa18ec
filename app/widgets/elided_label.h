#pragma once

#include <QLabel>
#include <QString>

// One line of plain text cut with an ellipsis to the width it is given (the whole text as
// tooltip).
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QString full, QWidget* parent = nullptr);
    const QString& fullText() const { return full_; }
    void setFullText(const QString& full);
    QSize sizeHint() const override; // the whole text's width
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QString full_;
};
