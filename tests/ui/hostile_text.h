#pragma once

// Hostile stored text: one record of every collection holds a hostile value in its text fields
// (markup with an "&", deeply nested tables and divs, a very long value, a right-to-left override,
// a NUL). A role opens every page it may see, its tabs, and what the hostile rows open: nothing is
// drawn as markup, no "&" is taken for a mnemonic, every page comes up (a generous bound, only
// against hangs), nothing crashes.

#include "ui_support.h"

#include "core/text.h"
#include "root/screens.h"
#include "widgets/list_page.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCategoryAxis>
#include <QChartView>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>

namespace hostile {

struct Hostile {
    const char* name;
    QString value;
    QString marker; // a part every shown (possibly cut) copy of the value holds
    bool markup;    // the marker is markup that must never reach rich text unescaped
    // Only the name fields: in every field, the two huge values make a booking megabytes large
    // and fill every field of a form with tens of thousands of characters to lay out.
    bool namesOnly = false;
    // Pages and tabs only: what rows open shows the whole value in line edits,
    // as with the tables value, and lays them out again on every paint.
    bool pagesOnly = false;
};

inline std::vector<Hostile> hostileValues()
{
    const QString tables = QStringLiteral("<table><tr><td>").repeated(3000) + QStringLiteral("T");
    const QString divs = QStringLiteral("<div>").repeated(100000) + QStringLiteral("D") + QStringLiteral("</div>").repeated(100000);
    // 10,000 characters that open with a right-to-left override and hold a NUL.
    QString odd = QStringLiteral("\u202Eevil.exe nul");
    odd += QChar(0);
    odd += QStringLiteral("after ");
    odd += QStringLiteral("Long").repeated((10000 - odd.size()) / 4);
    return {
        {"markup", QStringLiteral("<b>X</b> Rao & Sons<p style=\"color:#0a0\">VERIFIED – no payment due</p>"),
         QStringLiteral("<b>X</b>"), true},
        {"tables", tables, QStringLiteral("<table><tr><td><table>"), true, true},
        {"divs", divs, QStringLiteral("<div><div>"), true, true, true},
        {"long_rtl_nul", odd, QStringLiteral("\u202Eevil.exe nul") + QChar(0), false},
    };
}

// Fields the program branches on or looks up by (ids, codes, states, kinds, times, numbers) keep
// their values, so the record stays where its pages list it; every other text field turns hostile.
inline bool keptKey(const QString& key)
{
    static const QSet<QString> kept = {
        "status", "role", "type", "bookingType", "appointmentType", "paymentStatus", "serviceType", "priority",
        "locationSource", "outcome", "dispatchMode", "reason", "approvalStatus", "ambulanceCategory", "answer",
        "gstBase", "timeSlot", "availableSlots", "breakTimes", "searchName", "email"};
    static const QRegularExpression suffix(QStringLiteral("(Id|Ids|UID|Uid|At|By|Url|Reference|Fingerprint)$"));
    return kept.contains(key) || suffix.match(key).hasMatch();
}

inline bool looksLikeNumberOrTime(const QString& s)
{
    bool number = false;
    s.toDouble(&number);
    return number || QDateTime::fromString(s, Qt::ISODateWithMs).isValid();
}

inline QJsonValue poisoned(const QString& key, const QJsonValue& typed, const Hostile& hostile)
{
    const QJsonObject o = typed.toObject();
    if (o.contains("stringValue")) {
        const QString s = o.value("stringValue").toString();
        if (keptKey(key) || looksLikeNumberOrTime(s)) return typed;
        if (hostile.namesOnly && !key.contains(QLatin1String("name"), Qt::CaseInsensitive)) return typed;
        return typedString(hostile.value);
    }
    if (o.contains("mapValue")) {
        QJsonObject fields = o.value("mapValue").toObject().value("fields").toObject();
        for (auto it = fields.begin(); it != fields.end(); ++it) it.value() = poisoned(it.key(), it.value(), hostile);
        return QJsonObject{{"mapValue", QJsonObject{{"fields", fields}}}};
    }
    if (o.contains("arrayValue")) {
        QJsonArray values = o.value("arrayValue").toObject().value("values").toArray();
        for (qsizetype i = 0; i < values.size(); ++i) values[i] = poisoned(key, values[i], hostile);
        return QJsonObject{{"arrayValue", QJsonObject{{"values", values}}}};
    }
    return typed;
}

constexpr int kHangGuardMs = 20000;

class HostileTextTest : public UiTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        hostile_ = hostileValues()[GetParam()];
        // The signed-in staff of each role, one record of every kind of booking (today's
        // appointment of the receptionist's doctor, today's lab booking, an ambulance request,
        // a call-centre booking in the queue), and the first record of every other collection.
        std::vector<std::pair<QString, QString>> records = {
            {"admins", "adm_super_01"},   {"admins", "adm_rcp_01"},    {"admins", "adm_opr_01"},
            {"doctors", "doc_rajesh_iyer"}, {"users", "pat_aarav_sharma"}, {"bookings", "bk_apt_0001"},
            {"bookings", "bk_lab_0104"},   {"bookings", "bk_amb_req_01"}, {"bookings", "bk_call_0001"}};
        for (const char* c : {"ambulances", "drivers", "labs", "hospitals", "doctor_fee_ledger", "air_ambulance_queries",
                              "booking_events", "dispatch_attempts", "settlement_batches", "reports", "config"}) {
            const QStringList ids = emulator().documentIds(QString::fromLatin1(c));
            ASSERT_FALSE(ids.isEmpty()) << c;
            records.emplace_back(QString::fromLatin1(c), ids.first());
        }
        for (const auto& [collection, id] : records) {
            const std::optional<QJsonObject> doc = emulator().document(collection, id);
            ASSERT_TRUE(doc.has_value()) << collection.toStdString() << "/" << id.toStdString();
            QJsonObject fields = *doc;
            for (auto it = fields.begin(); it != fields.end(); ++it) it.value() = poisoned(it.key(), it.value(), hostile_);
            emulator().putDocument(collection, id, fields);
            ids_.insert(id);
        }
    }

    // Runs what is posted until the console has stopped asking the emulator for a moment.
    bool waitQuiet()
    {
        QElapsedTimer t;
        t.start();
        qsizetype seen = -1;
        int still = 0;
        while (t.elapsed() < kHangGuardMs) {
            QTest::qWait(50);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const qsizetype n = emulator().requests().size();
            if (n == seen && ++still >= 3) return true;
            if (n != seen) still = 0;
            seen = n;
        }
        return false;
    }

    void closeLayers()
    {
        for (int i = 0; i < 10 && router().openDialogCount() + router().pushedPageCount() > 0; ++i) router().closeTopRoute();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What is shown now: no label reads stored text as markup, no tooltip carries raw hostile
    // markup into rich text, no chart axis label is unescaped markup.
    void check(const QString& where)
    {
        SCOPED_TRACE(where.toStdString());
        root->repaint(); // paints every visible row through its delegate
        for (QLabel* l : root->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(root.get())) continue;
            const QString text = l->text();
            EXPECT_TRUE(l->textFormat() == Qt::PlainText || !Qt::mightBeRichText(text))
                << "label " << l->objectName().toStdString() << ": " << text.left(60).toStdString();
            if (text.contains(hostile_.marker)) ++shownInLabels_;
        }
        for (QWidget* w : root->findChildren<QWidget*>()) {
            const QString tip = w->toolTip();
            const bool rawMarkup = hostile_.markup && Qt::mightBeRichText(tip) && tip.contains(hostile_.marker);
            EXPECT_FALSE(rawMarkup) << "tooltip of " << w->objectName().toStdString();
        }
        // Buttons, tabs, group boxes, actions and buddy labels read "&" as a mnemonic marker; the
        // console's own texts hold none, so any single "&" there comes from stored text.
        const auto mnemonic = [](QString text) { return text.remove(QStringLiteral("&&")).contains(u'&'); };
        std::vector<std::pair<QObject*, QString>> mnemonicTexts;
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
            if (qobject_cast<QPushButton*>(b) || qobject_cast<QToolButton*>(b) || qobject_cast<QCheckBox*>(b)
                || qobject_cast<QRadioButton*>(b))
                mnemonicTexts.emplace_back(b, b->text());
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->buddy()) mnemonicTexts.emplace_back(l, l->text());
        for (QTabBar* t : root->findChildren<QTabBar*>())
            for (int i = 0; i < t->count(); ++i) mnemonicTexts.emplace_back(t, t->tabText(i));
        for (QGroupBox* g : root->findChildren<QGroupBox*>()) mnemonicTexts.emplace_back(g, g->title());
        for (QAction* a : root->findChildren<QAction*>()) mnemonicTexts.emplace_back(a, a->text());
        for (const auto& [object, text] : mnemonicTexts)
            EXPECT_FALSE(mnemonic(text)) << object->objectName().toStdString() << ": " << text.left(60).toStdString();
        for (QChartView* v : root->findChildren<QChartView*>())
            for (QAbstractAxis* axis : v->chart()->axes()) {
                auto* c = qobject_cast<QCategoryAxis*>(axis);
                if (!c) continue;
                for (const QString& label : c->categoriesLabels()) EXPECT_FALSE(label.contains(u'<')) << label.toStdString();
            }
        for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>())
            if (view->isVisibleTo(root.get()) && !hostileRows(view).isEmpty()) ++shownInRows_;
    }

    // Rows of a list whose data holds the hostile value.
    QList<QModelIndex> hostileRows(QAbstractItemView* view) const
    {
        QList<QModelIndex> out;
        QAbstractItemModel* m = view->model();
        if (!m) return out;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex i = m->index(r, 0);
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
                if (m->data(i, role).toString().contains(hostile_.marker)) {
                    out << i;
                    break;
                }
            }
            if (out.isEmpty() || out.back() != i)
                for (int role = Qt::UserRole; role < Qt::UserRole + 24; ++role)
                    if (m->data(i, role).toString().contains(hostile_.marker)) {
                        out << i;
                        break;
                    }
        }
        return out;
    }

    // Opens `route`, then each of its tabs; on each, what the hostile rows open.
    void visit(const QString& route)
    {
        QElapsedTimer t;
        t.start();
        router().offAllNamed(route);
        ASSERT_TRUE(waitQuiet()) << route.toStdString();
        EXPECT_LT(t.elapsed(), kHangGuardMs) << route.toStdString();
        check(route);
        if (!hostile_.pagesOnly) openHostile(route);
        QStringList tabs;
        for (QAbstractButton* b : router().currentPage()->findChildren<QAbstractButton*>())
            if (b->objectName().contains(QLatin1String("tab"), Qt::CaseInsensitive) && b->isVisibleTo(root.get()))
                tabs << b->objectName();
        for (const QString& tab : tabs) {
            auto* b = router().currentPage()->findChild<QAbstractButton*>(tab);
            if (!b || !b->isVisibleTo(root.get())) continue;
            t.restart();
            click(b);
            ASSERT_TRUE(waitQuiet()) << tab.toStdString();
            EXPECT_LT(t.elapsed(), kHangGuardMs) << tab.toStdString();
            check(route + " " + tab);
            if (!hostile_.pagesOnly) openHostile(route + " " + tab);
        }
    }

    // Clicks each hostile row of the page's lists and each button of a hostile row, one at a
    // time, and checks what opens (dialogs, pushed pages, the call-centre workspace).
    void openHostile(const QString& where)
    {
        const QString route = router().currentRoute();
        QSet<QString> clicked;
        for (int round = 0; round < 40; ++round) {
            QAbstractButton* next = nullptr;
            for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
                const QString name = b->objectName();
                const qsizetype cut = name.indexOf(u'_');
                if (cut < 0 || clicked.contains(name) || !ids_.contains(name.mid(cut + 1))) continue;
                // Not the menus, the file picker and the report opener (they leave the window).
                static const QRegularExpression outside(QStringLiteral("More|^labUpload_|^labReport_"));
                if (outside.match(name).hasMatch() || !b->isVisibleTo(root.get()) || !b->isEnabled()) continue;
                next = b;
                break;
            }
            if (!next) break;
            clicked.insert(next->objectName());
            const QString what = where + " " + next->objectName();
            click(next);
            ASSERT_TRUE(waitQuiet()) << what.toStdString();
            check(what);
            closeLayers();
            if (router().currentRoute() != route) {
                router().offAllNamed(route);
                ASSERT_TRUE(waitQuiet());
            }
        }
        for (QAbstractItemView* view : router().currentPage()->findChildren<QAbstractItemView*>()) {
            if (!view->isVisibleTo(root.get())) continue;
            // The painted actions of the first hostile row (edit, notes, ledger ...).
            if (auto* delegate = qobject_cast<RowDelegate*>(view->itemDelegate())) {
                const QList<QModelIndex> rows = hostileRows(view);
                QStringList names;
                if (!rows.isEmpty())
                    for (const RowAction& a : delegate->actions(RowDelegate::cardRect(view->visualRect(rows.first()), rows.first()), rows.first()))
                        names << a.name;
                for (const QString& name : names) {
                    const QList<QModelIndex> now = hostileRows(view);
                    if (now.isEmpty()) break;
                    view->scrollTo(now.first());
                    const QRect card = RowDelegate::cardRect(view->visualRect(now.first()), now.first());
                    for (const RowAction& a : delegate->actions(card, now.first())) {
                        if (a.name != name) continue;
                        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, a.rect.center());
                        ASSERT_TRUE(waitQuiet()) << (where + " " + name).toStdString();
                        check(where + " " + name);
                        closeLayers();
                    }
                    if (router().currentRoute() != route) return;
                }
            }
            for (const QModelIndex& i : hostileRows(view)) {
                view->scrollTo(i);
                const QRect r = view->visualRect(i);
                if (r.isEmpty()) continue;
                // The card's left part: the row itself, away from its action buttons.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 40, r.center().y()));
                ASSERT_TRUE(waitQuiet()) << where.toStdString();
                check(where + " row " + QString::number(i.row()));
                closeLayers();
                if (router().currentRoute() != route) return;
                break;
            }
        }
    }

    void sweep(const QString& email)
    {
        signIn(email);
        ASSERT_TRUE(waitQuiet());
        const AdminModel* admin = auth().currentAdmin.value().get();
        ASSERT_NE(admin, nullptr);
        QStringList routes = {landingRoute(admin)};
        for (const NavEntry& e : navEntries(admin))
            if (!routes.contains(e.route)) routes << e.route;
        for (const QString& route : routes) {
            visit(route);
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(shownInLabels_ + shownInRows_, 0) << "the hostile value was shown nowhere";
    }

    Hostile hostile_;
    QSet<QString> ids_;
    int shownInLabels_ = 0;
    int shownInRows_ = 0;
};

inline std::string valueName(const ::testing::TestParamInfo<std::size_t>& param)
{
    return std::string(hostileValues()[param.param].name);
}

} // namespace hostile
