#pragma once

#include "core/task.h"
#include "core/value.h"
#include "widgets/form_dialog.h"
#include "widgets/form_pieces.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BusyButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// The identifier an add dialog reserves from the shared counter as it opens: "..." until it
// arrives; a failure shows its text and a "Retry" that reserves again. Children are named
// `prefix` + "Uid", "UidError", "UidRetry".
class ReservedIdBadge : public QWidget {
    Q_OBJECT
public:
    using Reserve = std::function<Task<QString>()>;
    ReservedIdBadge(Reserve reserve, const QString& prefix, QWidget* parent = nullptr);

    void reserve();
    // The reserved identifier, none until it has arrived.
    const std::optional<QString>& value() const { return value_; }

signals:
    void changed();

private:
    Task<void> run();
    void render();

    Reserve reserve_;
    std::optional<QString> value_;
    QString error_;
    QLabel* badge_;
    QLabel* errorLabel_;
    QPushButton* retry_;
    CoroutineScope scope_;
};

// A small pill label: text on its fill, rounded.
QLabel* badgeLabel(const QString& text, QRgb textColor, QRgb fill);

// The form dialog of a directory record (a hospital or a laboratory): in add mode the reserved
// identifier, then the record's name, address, district, state, country, phone and e-mail, the
// owner's own content, the error text, "Cancel" and the main button. The main button waits for
// the reserved identifier in add mode. Children are named `prefix` + "Name", "Address",
// "District", "State", "Country", "Phone", "Email", "FormError", "Cancel", "Submit".
class DirectoryFormDialog : public FormDialog {
    Q_OBJECT
public:
    struct Texts {
        QString name = {}, address = {}, district = {}, state = {}, country = {}, phone = {}, email = {};

        // A record's texts; a new record's country is "India".
        template <class R>
        static Texts of(const std::optional<R>& r)
        {
            if (!r) return {.country = QStringLiteral("India")};
            return {r->name, r->address, r->district, r->state, r->country, r->phone, r->email};
        }
        // Into the record's fields of the same names.
        template <class R>
        void copyTo(R& r) const
        {
            r.name = name;
            r.address = address;
            r.country = country;
            r.state = state;
            r.district = district;
            r.phone = phone;
            r.email = email;
        }
        // The seven texts as the fields of an update, in the form's order.
        ValueMap fields() const;
    };

    bool isEdit() const { return !badge_; }

protected:
    // `reserve` is empty in edit mode.
    DirectoryFormDialog(const QString& title, const QString& prefix, ReservedIdBadge::Reserve reserve,
                        QWidget* parent = nullptr);

    // Adds the identifier (add mode) and the seven fields, filled with `initial`.
    void addRecordFields(const QString& nameCaption, const Texts& initial);
    // The column the owner adds its content to.
    QVBoxLayout* column() const { return column_; }
    // Adds the error text, the scroll frame and the actions.
    void finish(const QString& submitLabel);

    Texts texts() const; // each trimmed
    std::optional<QString> reservedId() const;
    void setError(const QString& text);

    // The save flow is FormDialog's (saveThenClose in the page controller's scope); the main
    // button also waits for the reserved identifier.
    void render() override;

    void showEvent(QShowEvent* e) override;

    QString prefix_;

private:
    QLineEdit* field(const QString& suffix, const QString& text);

    ReservedIdBadge* badge_ = nullptr;
    QVBoxLayout* column_;
    QWidget* body_;
    QScrollArea* scroll_ = nullptr;
    QLineEdit *name_ = nullptr, *address_ = nullptr, *district_ = nullptr, *stateField_ = nullptr,
              *country_ = nullptr, *phone_ = nullptr, *email_ = nullptr;
};

