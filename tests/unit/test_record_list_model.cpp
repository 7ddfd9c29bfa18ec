// The list model's reloads: records matched by key, reported as inserted, removed, moved and
// changed rows (never a reset while keys are unique), with persistent indexes following their
// records; checked by the model tester on every step. The same through a filter proxy, whose
// own filter changes are one layout change.

#include "widgets/record_list_model.h"
#include "widgets/row_filter_proxy.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The id is the key that matches records between reloads. Equality covers the text as well, so b:1
// and b:2 are the same row with changed content.
struct Rec {
    QString id;
    QString text;
    bool operator==(const Rec&) const = default;
};

class Model : public RecordListModel<Rec> {
public:
    using RecordListModel::RecordListModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        // An index without a record gives a null pointer, answered with an empty QVariant.
        const Rec* r = recordAt(index);
        return r && role == Qt::DisplayRole ? QVariant(r->id + u':' + r->text) : QVariant();
    }
};

// "a b c" -> records a, b, c with text "1"; "b=2" gives b the text "2".
QList<Rec> recs(const QString& spec)
{
    // Skipping empty parts makes an empty spec an empty list; otherwise it would yield one record
    // with an empty id.
    QList<Rec> out;
    for (const QString& part : spec.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList kv = part.split(u'=');
        out.append({kv[0], kv.size() > 1 ? kv[1] : QStringLiteral("1")});
    }
    return out;
}

// Reads through data() and not the records, so it sees what a view would see.
QString shown(const Model& m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) out.append(m.index(i).data().toString());
    return out.join(u' ');
}

TEST(RecordListModel, ReloadsReportWhatChanged)
{
    // In "a b c d" to "x d=2 b y", a and c are removed and x and y inserted. The kept b and d swap
    // places, which is the move, and d has new text, which is the one change. In the last row the
    // key a occurs twice, so records cannot be matched and a reset is expected.
    struct Case {
        const char *before, *after;
        int inserted, removed, changed; // rows
        bool moved;
        bool reset;
    };
    const Case cases[] = {
        {"", "a b c", 3, 0, 0, false, false},
        {"a b c", "a b c", 0, 0, 0, false, false},
        {"a b c", "", 0, 3, 0, false, false},
        {"a b c", "a x b c y", 2, 0, 0, false, false},
        {"a b c d", "b d", 0, 2, 0, false, false},
        {"a b c", "a b=2 c", 0, 0, 1, false, false},
        {"a b c", "c a b", 0, 0, 0, true, false},
        {"a b c d", "x d=2 b y", 2, 2, 1, true, false},
        {"a b", "a a", 0, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        Model m;
        // Attached before the first fill so that it is checked as well. In Fatal mode an
        // inconsistent signal aborts the run instead of recording a failure.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        m.setRecords(recs(QString::fromLatin1(c.before)));
        // A persistent index on every kept record follows it.
        std::vector<std::pair<QPersistentModelIndex, QString>> held;
        for (int i = 0; i < m.rowCount(); ++i) held.emplace_back(QPersistentModelIndex(m.index(i)), m.record(i).id);

        // The counters and the spy are attached after the first fill, so they see the second
        // setRecords alone.
        int inserted = 0, removed = 0, changed = 0, moved = 0;
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        // Signals give inclusive first and last rows, so rows 1 to 2 add 2. Counting rows and not
        // signals leaves the model free to group them into runs.
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int f, int l) { inserted += l - f + 1; });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int f, int l) { removed += l - f + 1; });
        QObject::connect(&m, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& f, const QModelIndex& l) { changed += l.row() - f.row() + 1; });
        // This counts signals, not rows: all moves of one reload must come as a single layout
        // change.
        QObject::connect(&m, &QAbstractItemModel::layoutChanged, [&] { ++moved; });
        const QList<Rec> after = recs(QString::fromLatin1(c.after));
        m.setRecords(after);

        QStringList expected;
        for (const Rec& r : after) expected.append(r.id + u':' + r.text);
        EXPECT_EQ(shown(m), expected.join(u' '));
        EXPECT_EQ(resets.size(), c.reset ? 1 : 0);
        // A reset drops persistent indexes and reports no rows, so the checks below do not apply.
        if (c.reset) continue;
        EXPECT_EQ(inserted, c.inserted);
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(moved, c.moved ? 1 : 0);
        for (const auto& [index, id] : held) {
            // A removed record has row -1 here, which matches the -1 used for an index that has
            // become invalid.
            const int row = m.rowOf(id);
            EXPECT_EQ(index.isValid() ? index.row() : -1, row) << id.toStdString();
        }
    }
}

// The records of a Model whose text is not the hidden one.
class Shown : public RowFilterProxy {
public:
    // Attaching the source may call acceptsRow, which reads m_ and hidden_. Both are initialised
    // before the body runs, so setSourceModel belongs here and not earlier.
    explicit Shown(Model* m) : m_(m) { setSourceModel(m); }
    // The proxy cannot notice a change of hidden_ by itself, so refilter has to follow the
    // assignment.
    void hide(const QString& text)
    {
        hidden_ = text;
        refilter();
    }
    // Returns id:text pairs, the same form as shown(), for the visible rows.
    QString ids() const
    {
        QStringList out;
        for (int i = 0; i < rowCount(); ++i) out.append(index(i, 0).data().toString());
        return out.join(u' ');
    }

protected:
    // The row is a source row, so it indexes the model's records directly.
    bool acceptsRow(int row) const override { return m_->record(row).text != hidden_; }

private:
    // Not owned. The tests declare the model before the proxy, so it is destroyed after it.
    Model* m_;
    // Records written as "=0" in a spec are therefore hidden from the start.
    QString hidden_ = QStringLiteral("0");
};

TEST(RowFilterProxy, FollowsReloadsOfItsSource)
{
    struct Case {
        const char *before, *after;
        bool reset;
    };
    // In "a b=0 c=0 d" to "a=0 b c d=0" all four source rows change text while their order stays.
    // The proxy goes from a and d to b and c, so rows 0 and 3 leave and 1 and 2 join.
    const Case cases[] = {
        {"", "a=0 b c=0", false},
        {"a b=0 c", "a b c", false},          // b joins
        {"a b c", "a b=0 c", false},          // b leaves
        {"a b=0 c=0 d", "a=0 b c d=0", false}, // one run of changes: rows leave and join
        {"a b=0 c d", "x a c=0 y=0 d z", false},
        {"a b c", "c a b=0", false},          // moved and changed
        {"a b c=0", "", false},
        {"a b", "a a", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        Model m;
        Shown proxy(&m);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
        m.setRecords(recs(QString::fromLatin1(c.before)));
        std::vector<std::pair<QPersistentModelIndex, QString>> held;
        // Proxy rows differ from source rows once something is hidden, so sourceRow translates
        // before the record is looked up.
        for (int i = 0; i < proxy.rowCount(); ++i)
            held.emplace_back(QPersistentModelIndex(proxy.index(i, 0)), m.record(proxy.sourceRow(i)).id);
        QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);

        const QList<Rec> after = recs(QString::fromLatin1(c.after));
        m.setRecords(after);

        QStringList expected, expectedIds;
        for (const Rec& r : after)
            if (r.text != u"0") {
                expected.append(r.id + u':' + r.text);
                expectedIds.append(r.id);
            }
        EXPECT_EQ(proxy.ids(), expected.join(u' '));
        EXPECT_EQ(resets.size(), c.reset ? 1 : 0);
        if (c.reset) continue;
        // indexOf gives -1 both for a record that is gone and for one that is now hidden. From "a
        // b c" to "a b=0 c", the index on b becomes invalid and the one on c moves from 2 to 1.
        for (const auto& [index, id] : held)
            EXPECT_EQ(index.isValid() ? index.row() : -1, expectedIds.indexOf(id)) << id.toStdString();
        // Mapping to the source and back must return the same row, which shows that the two
        // directions agree after the reload.
        for (int i = 0; i < proxy.rowCount(); ++i)
            EXPECT_EQ(proxy.mapFromSource(proxy.mapToSource(proxy.index(i, 0))).row(), i);
    }
}

TEST(RowFilterProxy, NewFilterIsOneLayoutChange)
{
    Model m;
    Shown proxy(&m);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setRecords(recs(QStringLiteral("a=1 b=2 c=1 d=2")));
    // With the default hidden text of 0 all four records are visible, so a is row 0 and d row 3.
    const QPersistentModelIndex a(proxy.index(0, 0)), d(proxy.index(3, 0));
    // The spies start after the first load, so its inserted rows are not counted.
    QSignalSpy layouts(&proxy, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(&proxy, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&proxy, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);

    proxy.hide(QStringLiteral("2"));
    EXPECT_EQ(proxy.ids(), "a:1 c:1");
    EXPECT_EQ(a.row(), 0);
    EXPECT_FALSE(d.isValid());
    proxy.hide(QStringLiteral("2")); // the same rows again: nothing
    proxy.hide(QStringLiteral("1"));
    EXPECT_EQ(proxy.ids(), "b:2 d:2");
    EXPECT_FALSE(a.isValid());
    // No record has this text, so everything becomes visible again.
    proxy.hide(QStringLiteral("x"));
    EXPECT_EQ(proxy.ids(), "a:1 b:2 c:1 d:2");
    // Four calls to hide give three layout changes, because the repeated 2 alters no rows.
    EXPECT_EQ(layouts.size(), 3);
    EXPECT_EQ(inserted.size() + removed.size() + resets.size(), 0);

    // Source rows come and go while part of them is hidden.
    proxy.hide(QStringLiteral("1"));
    // Here a and c disappear from the source, x arrives hidden, y arrives visible, and d drops out
    // because its text changes from 2 to 1.
    m.setRecords(recs(QStringLiteral("x=1 b=2 y=2 d=1")));
    EXPECT_EQ(proxy.ids(), "b:2 y:2");
    m.setRecords({});
    EXPECT_EQ(proxy.rowCount(), 0);
}

} // namespace
