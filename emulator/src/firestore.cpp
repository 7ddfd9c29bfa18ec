// Document database, REST v1: runQuery, get, create, patch (with and without update mask),
// commit with field transforms.

#include "impl.h"
#include "values.h"

#include <QJsonArray>
#include <QSet>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace emu {

using namespace detail;

namespace {

// Routes each request by its path and method: a path with an operation suffix runs a query or a
// commit, an odd number of segments names a collection, an even number a document. Stored data
// lives in docs, keyed by full collection path and then by document id, and every handler works on
// that one map. The token, project, database and path segments are checked before any handler
// runs. The helpers ahead of the router are pure: they parse filters, match documents, merge
// updates and apply increments on values passed in, reporting failure as a non-empty message that
// the router turns into a 400 reply.
Reply unauthenticated()
{
    return googleError(401,
                       QStringLiteral("Request had invalid authentication credentials. Expected OAuth 2 access token, login cookie "
                                      "or other valid authentication credential. See "
                                      "https://developers.google.com/identity/sign-in/web/devconsole-project."),
                       QStringLiteral("UNAUTHENTICATED"));
}

Reply invalidArgument(const QString& message) { return googleError(400, message, QStringLiteral("INVALID_ARGUMENT")); }

// Sizes are counted in UTF-8 bytes, so an id of 600 three-byte characters (1800 bytes) is refused.
// A slash is not rejected here: segments cut from a path cannot hold a literal one as a separator,
// and the callers that take an id from a query or a body check for it themselves.
bool validId(const QString& id)
{
    if (id.isEmpty() || id == u"." || id == u".." || id.toUtf8().size() > 1500) return false;
    // The length test keeps the two underscore pairs from overlapping: "__" and "___" start and
    // end with a pair yet stay allowed, while "____" and "__x__" are refused.
    return !(id.size() >= 4 && id.startsWith(u"__") && id.endsWith(u"__"));
}

// Returns the JSON object, or nullopt with `error` filled in for the caller to send as it is. A
// blank body counts as an empty object, so a create or patch without a body is accepted. A valid
// JSON array is refused, because the handlers look up keys.
std::optional<QJsonObject> parseBody(const Incoming& in, Reply& error)
{
    if (in.body.trimmed().isEmpty()) return QJsonObject();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(in.body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        error = invalidArgument(QStringLiteral("Invalid JSON payload received. Unexpected token.\n%1").arg(err.errorString()));
        return std::nullopt;
    }
    return doc.object();
}

// One node of the parsed where clause. A composite node uses only its children; a leaf compares
// `value` with the document name when byName is set, otherwise with the field at `path`.
struct Filter {
    bool composite = false;
    QStringList path;  // empty with byName
    bool byName = false;
    QJsonObject value;
    QList<Filter> children;
};

// Fills `f` and returns an empty string, or returns the error text and may leave `f` half filled,
// so a caller must drop it on failure. It calls itself for the children of a composite filter, so
// nesting follows the input.
QString parseFilter(const QJsonValue& v, Filter& f)
{
    if (!v.isObject() || v.toObject().size() != 1) return QStringLiteral("A filter must set exactly one of fieldFilter, compositeFilter, unaryFilter.");
    const QJsonObject o = v.toObject();
    if (o.contains(u"compositeFilter")) {
        const QJsonObject c = o.value(u"compositeFilter").toObject();
        if (c.value(u"op").toString() != u"AND") return QStringLiteral("Unsupported composite filter operator '%1'; only AND is handled.").arg(c.value(u"op").toString());
        const QJsonValue list = c.value(u"filters");
        // An absent list passes and leaves the node without children; matches() then accepts every
        // document for it.
        if (!list.isUndefined() && !list.isArray()) return QStringLiteral("compositeFilter.filters must be a list.");
        f.composite = true;
        for (const QJsonValue& child : list.toArray()) {
            Filter cf;
            if (QString e = parseFilter(child, cf); !e.isEmpty()) return e;
            f.children << cf;
        }
        return {};
    }
    if (o.contains(u"fieldFilter")) {
        const QJsonObject ff = o.value(u"fieldFilter").toObject();
        const QString path = ff.value(u"field").toObject().value(u"fieldPath").toString();
        if (ff.value(u"op").toString() != u"EQUAL") return QStringLiteral("Unsupported field filter operator '%1'; only EQUAL is handled.").arg(ff.value(u"op").toString());
        QString error;
        // The operand goes through the same normalisation as written fields, so that valuesEqual
        // compares values of the same form.
        if (!normalizeValue(ff.value(u"value"), f.value, error)) return error;
        // A name filter needs a reference operand, because matches() compares it with the document
        // name wrapped as a referenceValue.
        if (path == u"__name__") {
            if (!f.value.contains(u"referenceValue")) return QStringLiteral("__key__ filter value must be a Key");
            f.byName = true;
            return {};
        }
        const auto segs = parseFieldPath(path);
        if (!segs) return QStringLiteral("Invalid field path: \"%1\".").arg(path);
        f.path = *segs;
        return {};
    }
    if (o.contains(u"unaryFilter")) return QStringLiteral("Unary filters are not handled.");
    return QStringLiteral("Invalid JSON payload received. Unknown name \"%1\" at 'structured_query.where'.").arg(o.constBegin().key());
}

// `nameValue` makes the document's name as a reference value (asked for only by name filters).
template <class NameValue>
bool matches(const Filter& f, const QJsonObject& fields, const NameValue& nameValue)
{
    // all_of is true for an empty list, which is how a composite node without children selects
    // everything.
    if (f.composite) return std::all_of(f.children.begin(), f.children.end(), [&](const Filter& c) { return matches(c, fields, nameValue); });
    // A missing field gives nullopt and the document does not match. nameValue() runs only for
    // name filters, so other filters don't pay for building the name.
    const std::optional<QJsonObject> v = f.byName ? std::optional<QJsonObject>(nameValue()) : getField(fields, f.path);
    return v && valuesEqual(*v, f.value);
}

QJsonObject numericSum(const QJsonObject& current, const QJsonObject& increment)
{
    if (!current.isEmpty() && isInteger(current) && isInteger(increment)) {
        const qint64 a = integerOf(current), b = integerOf(increment);
        qint64 r = 0;
        // Overflow clamps instead of wrapping. Addition can overflow only when both operands have
        // the same sign, so the sign of b alone picks the limit: the largest qint64 plus 1 stays
        // at the largest qint64.
        if (__builtin_add_overflow(a, b, &r)) r = b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        return integerValue(r);
    }
    const auto asDouble = [](const QJsonObject& v) { return isInteger(v) ? double(integerOf(v)) : doubleOf(v); };
    return doubleValue(asDouble(current) + asDouble(increment));
}

// Applies field transforms in order; `results` gets each transform's resulting value.
QString applyTransforms(QJsonObject& fields, const QJsonValue& transforms, QJsonArray& results)
{
    if (!transforms.isArray()) return QStringLiteral("fieldTransforms must be a list.");
    // Each transform reads the fields left by the ones before it: with n = 1, two increments of 2
    // on n report 3 and then 5. An error partway leaves `fields` partly changed, so the caller
    // must pass a copy it can throw away.
    for (const QJsonValue& t : transforms.toArray()) {
        const QJsonObject ft = t.toObject();
        const auto path = parseFieldPath(ft.value(u"fieldPath").toString());
        if (!path) return QStringLiteral("Invalid field path: \"%1\".").arg(ft.value(u"fieldPath").toString());
        // Exactly two keys are accepted, fieldPath and increment. Two kinds of transform in one
        // entry are therefore refused, and the message lists every key other than fieldPath.
        if (ft.size() != 2 || !ft.contains(u"increment")) {
            QStringList kinds = ft.keys();
            kinds.removeAll(QStringLiteral("fieldPath"));
            return QStringLiteral("Unsupported field transform (%1); only increment is handled.").arg(kinds.join(u", "));
        }
        QJsonObject inc;
        QString error;
        if (!normalizeValue(ft.value(u"increment"), inc, error)) return error;
        if (!isInteger(inc) && !isDouble(inc)) return QStringLiteral("Increment value must be an integer or a double.");
        const auto current = getField(fields, *path);
        const bool numeric = current && (isInteger(*current) || isDouble(*current));
        // A missing or non-numeric field is replaced by the increment itself: adding 3 to a string
        // leaves 3.
        const QJsonObject result = numeric ? numericSum(*current, inc) : inc;
        setField(fields, *path, result);
        results.append(result);
    }
    return {};
}

// Fields after an update: the whole body, or with a mask only the listed paths (a listed
// path absent from the body is removed).
QString mergeUpdate(const QJsonObject* existing, const QJsonObject& body, const std::optional<QStringList>& mask, QJsonObject& out)
{
    if (!mask) {
        out = body;
        return {};
    }
    // Starting from the stored fields keeps whatever the mask does not list. A mask that is
    // present but empty therefore changes nothing, unlike no mask at all, which replaces the whole
    // document.
    out = existing ? *existing : QJsonObject();
    for (const QString& p : *mask) {
        const auto path = parseFieldPath(p);
        if (!path) return QStringLiteral("Invalid field path in update mask: \"%1\".").arg(p);
        // With {a:1, b:2} stored, body {a:5, c:9} and mask [a, b], the result is {a:5}: a is
        // copied, b is removed because the body lacks it, and c is ignored because the mask does
        // not name it.
        if (const auto v = getField(body, *path)) setField(out, *path, *v);
        else removeField(out, *path);
    }
    return {};
}

}  // namespace

QJsonObject Emulator::Impl::documentJson(const QString& collection, const QString& id, const StoredDoc& doc) const
{
    QJsonObject o{{QStringLiteral("name"), documentName(collection + u'/' + id)},
                  {QStringLiteral("createTime"), formatMicros(doc.createMicros)},
                  {QStringLiteral("updateTime"), formatMicros(doc.updateMicros)}};
    // A document without fields is sent with no "fields" key rather than an empty object; the
    // query projection follows the same rule.
    if (!doc.fields.isEmpty()) o.insert(QStringLiteral("fields"), doc.fields);
    return o;
}

Reply Emulator::Impl::firestore(const Incoming& in)
{
    // The size test comes first, as indexes up to 5 are read below. `rest` then holds the path
    // under "documents", alternating collection and document ids.
    const QStringList& s = in.segments;  // v1 projects P databases D documents[:op] ...
    if (s.size() < 6 || s[3] != u"databases") return notFoundPage(in.rawPath);
    QString head = s[5];
    QStringList rest = s.mid(6);
    QString op;
    // "documents:" is 10 characters long, so mid(10) leaves the bare operation name, such as
    // "commit". With further segments behind it the path falls to the not-found reply.
    if (head.startsWith(u"documents:") && rest.isEmpty()) op = head.mid(10);
    else if (head != u"documents") return notFoundPage(in.rawPath);
    // A query under a parent document carries its suffix on the last segment: users/u1:runQuery
    // becomes the parent users/u1. The 9 characters of ":runQuery" must be cut before the ids are
    // validated and before the path is used as a parent. An even count is required because a
    // parent is a document, not a collection.
    if (op.isEmpty() && !rest.isEmpty() && rest.size() % 2 == 0 && in.method == u"POST" && rest.last().endsWith(u":runQuery")) {
        op = QStringLiteral("runQuery");
        rest.last().chop(9);
    }

    const auto token = bearerToken(in, false);
    // Authentication comes before the project and database checks, so a caller without a valid
    // token gets 401 whatever the path names.
    if (!token || !userForIdToken(*token)) return unauthenticated();
    if (s[2] != options.projectId)
        return googleError(403, QStringLiteral("Permission denied on resource project %1.").arg(s[2]), QStringLiteral("PERMISSION_DENIED"));
    if (s[4] != u"(default)")
        return googleError(404, QStringLiteral("The database %1 does not exist for project %2.").arg(s[4], s[2]), QStringLiteral("NOT_FOUND"));
    // Runs for every operation, so the handlers below can join `rest` into keys without checking
    // its segments again.
    for (const QString& seg : rest)
        if (!validId(seg)) return invalidArgument(QStringLiteral("Invalid resource path segment \"%1\".").arg(seg));

    Reply error;
    if (op == u"runQuery" && in.method == u"POST") {
        const auto body = parseBody(in, error);
        if (!body) return error;
        // Empty for a query at the root, where the collection key is the collection id alone;
        // otherwise the key is like users/u1/posts.
        const QString parent = rest.join(u'/');
        const QJsonValue sqv = body->value(u"structuredQuery");
        if (!sqv.isObject()) return invalidArgument(QStringLiteral("structuredQuery is required."));
        const QJsonObject sq = sqv.toObject();
        // A clause that is not implemented is refused, since ignoring it would return rows that
        // don't obey it.
        for (auto it = sq.begin(); it != sq.end(); ++it)
            if (it.key() != u"from" && it.key() != u"where" && it.key() != u"orderBy" && it.key() != u"limit"
                && it.key() != u"select")
                return invalidArgument(QStringLiteral("structuredQuery.%1 is not handled by this emulator.").arg(it.key()));
        const QJsonArray from = sq.value(u"from").toArray();
        if (from.size() != 1 || from[0].toObject().value(u"collectionId").toString().isEmpty())
            return invalidArgument(QStringLiteral("structuredQuery.from must name exactly one collection."));
        if (from[0].toObject().value(u"allDescendants").toBool())
            return invalidArgument(QStringLiteral("Collection group queries are not handled by this emulator."));
        const QString collectionId = from[0].toObject().value(u"collectionId").toString();
        // The slash test matters because the id is appended to the parent path: "a/b" would
        // otherwise address a different level of the tree.
        if (!validId(collectionId) || collectionId.contains(u'/')) return invalidArgument(QStringLiteral("Invalid collection id \"%1\".").arg(collectionId));
        const QString collection = parent.isEmpty() ? collectionId : parent + u'/' + collectionId;

        Filter where;
        where.composite = true;  // no filter: every document
        // The default node is reset first because parseFilter sets its flags to true but never
        // clears them; a leaf left marked composite would match every document.
        if (sq.contains(u"where")) {
            where = Filter();
            if (QString e = parseFilter(sq.value(u"where"), where); !e.isEmpty()) return invalidArgument(e);
        }
        // One sort criterion; `path` stays empty when byName is set.
        struct Order {
            QStringList path;
            bool byName = false;
            bool descending = false;
        };
        QList<Order> orders;
        const QJsonValue orderBy = sq.value(u"orderBy");
        if (!orderBy.isUndefined() && !orderBy.isArray()) return invalidArgument(QStringLiteral("structuredQuery.orderBy must be a list."));
        for (const QJsonValue& ov : orderBy.toArray()) {
            const QJsonObject o = ov.toObject();
            const QString path = o.value(u"field").toObject().value(u"fieldPath").toString();
            // A missing direction means ascending, and so does DIRECTION_UNSPECIFIED, as only
            // DESCENDING sets the flag.
            const QString dir = o.value(u"direction").toString(QStringLiteral("ASCENDING"));
            if (dir != u"ASCENDING" && dir != u"DESCENDING" && dir != u"DIRECTION_UNSPECIFIED")
                return invalidArgument(QStringLiteral("Invalid value at 'structured_query.order_by[0].direction', \"%1\".").arg(dir));
            Order order;
            order.descending = dir == u"DESCENDING";
            if (path == u"__name__") order.byName = true;
            else if (const auto segs = parseFieldPath(path)) order.path = *segs;
            else return invalidArgument(QStringLiteral("Invalid field path: \"%1\".").arg(path));
            orders << order;
        }
        // Ties go by document name, in the direction of the last explicit order.
        if (orders.isEmpty() || !orders.last().byName) orders << Order{{}, true, !orders.isEmpty() && orders.last().descending};

        // -1 stands for no limit, which keeps it apart from an explicit 0 that returns no
        // documents.
        qint64 limit = -1;
        if (sq.contains(u"limit")) {
            QJsonValue lv = sq.value(u"limit");
            // The limit may come as a plain number, as a numeric string or wrapped as {"value":
            // n}; the wrapper is peeled off first, then both remaining forms are read as a double.
            if (lv.isObject()) lv = lv.toObject().value(u"value");
            bool ok = lv.isDouble() || lv.isString();
            const double n = lv.isString() ? lv.toString().toDouble(&ok) : lv.toDouble();
            // Comparing with trunc rejects fractions such as 2.5, and also NaN, which is unequal
            // to itself. The qint32 bound rejects infinity and makes the cast below exact.
            if (!ok || n < 0 || n != std::trunc(n) || n > std::numeric_limits<qint32>::max())
                return invalidArgument(QStringLiteral("Invalid value at 'structured_query.limit'."));
            limit = qint64(n);
        }

        // A projection keeps only the named fields (top-level names here); none named: no fields.
        std::optional<QSet<QString>> selected;
        if (sq.contains(u"select")) {
            const QJsonValue fields = sq.value(u"select").toObject().value(u"fields");
            if (!fields.isUndefined() && !fields.isArray())
                return invalidArgument(QStringLiteral("structuredQuery.select.fields must be a list."));
            // Engaged even if no field follows, since an empty set means "no fields" while a
            // disengaged one means "no projection".
            selected.emplace();
            for (const QJsonValue& fv : fields.toArray()) {
                const QString path = fv.toObject().value(u"fieldPath").toString();
                const auto segs = parseFieldPath(path);
                if (!segs) return invalidArgument(QStringLiteral("Invalid field path: \"%1\".").arg(path));
                if (segs->size() != 1)
                    return invalidArgument(QStringLiteral("Nested select paths are not handled by this emulator."));
                // The name is part of each returned document anyway, so selecting it adds nothing
                // to the set. Selecting it alone gives documents with no fields.
                if (segs->first() != u"__name__") selected->insert(segs->first());
            }
        }

        // A matching document with its sort keys, where keys[i] belongs to orders[i]. `doc` points
        // into docs, so docs must not be changed while rows are in use.
        struct Row {
            QString id;
            const StoredDoc* doc;
            QList<QJsonObject> keys;
        };
        QList<Row> rows;
        const auto coll = docs.constFind(collection);
        if (coll != docs.constEnd()) {
            for (auto it = coll->constBegin(); it != coll->constEnd(); ++it) {
                const auto nameOf = [&] {
                    return QJsonObject{{QStringLiteral("referenceValue"), documentName(collection + u'/' + it.key())}};
                };
                if (!matches(where, it->fields, nameOf)) continue;
                const QJsonObject nameValue = nameOf();
                Row row{it.key(), &it.value(), {}};
                bool complete = true;
                // A document that lacks one of the sort fields is left out of the result
                // altogether: ordering by age drops those without an age.
                for (const Order& o : orders) {
                    const auto v = o.byName ? std::optional<QJsonObject>(nameValue) : getField(it->fields, o.path);
                    if (!v) {
                        complete = false;
                        break;
                    }
                    row.keys << *v;
                }
                if (complete) rows << row;
            }
        }
        // Incomplete rows were dropped above, so keys[i] exists for each order. The first unequal
        // key decides, and the last criterion is always the document name, which settles ties
        // between equal field values.
        std::stable_sort(rows.begin(), rows.end(), [&orders](const Row& a, const Row& b) {
            for (qsizetype i = 0; i < orders.size(); ++i) {
                const int c = compareValues(a.keys[i], b.keys[i]);
                if (c != 0) return orders[i].descending ? c > 0 : c < 0;
            }
            return false;
        });
        // Cut after sorting, so the limit keeps the first rows in the requested order and not the
        // first ones met in the map.
        if (limit >= 0 && rows.size() > limit) rows.resize(limit);

        // Taken once, so that all rows of a reply carry the same read time.
        const QString readTime = formatMicros(clockMicros());
        QJsonArray out;
        for (const Row& row : rows) {
            QJsonObject document = documentJson(collection, row.id, *row.doc);
            if (selected) {
                QJsonObject kept;
                for (auto f = row.doc->fields.begin(); f != row.doc->fields.end(); ++f)
                    if (selected->contains(f.key())) kept.insert(f.key(), f.value());
                // Covers both an empty projection and a document that has none of the selected
                // fields; documentJson may have put the full set in already, so it has to be taken
                // out.
                if (kept.isEmpty()) document.remove(QStringLiteral("fields"));
                else document.insert(QStringLiteral("fields"), kept);
            }
            out.append(QJsonObject{{QStringLiteral("document"), document}, {QStringLiteral("readTime"), readTime}});
        }
        // A query without hits still answers with one element, which has a readTime and no
        // document.
        if (out.isEmpty()) out.append(QJsonObject{{QStringLiteral("readTime"), readTime}});
        return jsonReply(200, QJsonDocument(out));
    }

    if (op == u"commit" && in.method == u"POST") {
        const auto body = parseBody(in, error);
        if (!body) return error;
        const QJsonValue writes = body->value(u"writes");
        if (!writes.isUndefined() && !writes.isArray()) return invalidArgument(QStringLiteral("writes must be a list."));
        // The name of the empty path is the common start of all document names here; a write for
        // another project or database does not begin with it and is refused by parseName.
        const QString prefix = documentName(QString());
        const auto parseName = [&prefix](const QString& name) -> std::optional<QPair<QString, QString>> {
            if (!name.startsWith(prefix)) return std::nullopt;
            const QStringList segs = name.mid(prefix.size()).split(u'/');
            // A document path has an even number of segments: users/u1/posts/p1 splits into
            // collection users/u1/posts and id p1. A name equal to the bare prefix yields a single
            // empty segment, which is odd, and is refused.
            if (segs.size() % 2 != 0 || !std::all_of(segs.begin(), segs.end(), validId)) return std::nullopt;
            return QPair<QString, QString>{segs.mid(0, segs.size() - 1).join(u'/'), segs.last()};
        };

        // The writes are staged apart and applied together once all of them passed; the store
        // itself is not copied (a collection may hold many documents).
        QMap<QPair<QString, QString>, std::optional<StoredDoc>> staged;
        // Looks at the staged writes before the store, so a later write in the same commit sees
        // the earlier ones. A staged nullopt is a deletion and is returned as such, without
        // falling back to the stored document.
        const auto current = [this, &staged](const QPair<QString, QString>& key) -> std::optional<StoredDoc> {
            if (const auto it = staged.constFind(key); it != staged.constEnd()) return *it;
            const auto coll = std::as_const(docs).constFind(key.first);
            if (coll == docs.constEnd()) return std::nullopt;
            const auto doc = coll->constFind(key.second);
            if (doc == coll->constEnd()) return std::nullopt;
            return *doc;
        };
        // One timestamp serves the whole commit, so documents changed together share their update
        // time.
        const qint64 commitMicros = writeMicros();
        const QString commitTime = formatMicros(commitMicros);
        QJsonArray results;
        for (const QJsonValue& wv : writes.toArray()) {
            const QJsonObject w = wv.toObject();
            const int kinds = int(w.contains(u"update")) + int(w.contains(u"delete")) + int(w.contains(u"transform"));
            if (kinds != 1) return invalidArgument(QStringLiteral("A write must set exactly one of update, delete, transform."));
            const QString name = w.contains(u"update") ? w.value(u"update").toObject().value(u"name").toString()
                                 : w.contains(u"delete") ? w.value(u"delete").toString()
                                                          : w.value(u"transform").toObject().value(u"document").toString();
            const auto target = parseName(name);
            if (!target) return invalidArgument(QStringLiteral("Invalid document name: \"%1\".").arg(name));
            // This is a copy, so changes to it below do not reach the store or an earlier staged
            // entry until it is staged again.
            std::optional<StoredDoc> existing = current(*target);
            const bool exists = existing.has_value();
            if (w.contains(u"currentDocument")) {
                const QJsonObject pre = w.value(u"currentDocument").toObject();
                if (pre.contains(u"exists") && pre.contains(u"updateTime"))
                    return invalidArgument(QStringLiteral("A precondition sets exactly one of exists, updateTime."));
                // exists:true on a missing document gives 404, and exists:false on a present one
                // gives 409. Both look at the staged state, so a document created earlier in this
                // commit counts as present.
                if (pre.contains(u"exists")) {
                    if (pre.value(u"exists").toBool() && !exists)
                        return googleError(404, QStringLiteral("No document to update: %1").arg(name), QStringLiteral("NOT_FOUND"));
                    if (!pre.value(u"exists").toBool() && exists)
                        return googleError(409, QStringLiteral("Document already exists: %1").arg(name), QStringLiteral("ALREADY_EXISTS"));
                }
                if (pre.contains(u"updateTime")) {
                    // The document must exist and have been last changed at exactly that time.
                    const auto t = parseTimestamp(pre.value(u"updateTime").toString());
                    if (!t) return invalidArgument(QStringLiteral("Invalid value at 'writes.current_document.update_time' (type.googleapis.com/google.protobuf.Timestamp), \"%1\"").arg(pre.value(u"updateTime").toString()));
                    // Times are stored in whole microseconds: 5 s and 250000 ns become 5000250.
                    // The division drops any remainder, so the test below also refuses a time with
                    // nanoseconds left over, which no stored version can equal.
                    const qint64 required = t->seconds * 1000000 + t->nanos / 1000;
                    const qint64 stored = exists ? existing->updateMicros : 0;
                    if (stored != required || t->nanos % 1000 != 0)
                        return googleError(400, QStringLiteral("the stored version (%1) does not match the required base version (%2)").arg(stored).arg(required),
                                           QStringLiteral("FAILED_PRECONDITION"));
                }
            }
            QJsonObject result{{QStringLiteral("updateTime"), commitTime}};
            if (w.contains(u"delete")) {
                // Deleting a document that does not exist succeeds too, unless a precondition
                // forbids it. If a later write recreates the document, it counts as new and gets a
                // new create time.
                staged.insert(*target, std::nullopt);
                results.append(result);
                continue;
            }
            QJsonObject fields;
            QJsonValue transforms;
            if (w.contains(u"update")) {
                QJsonObject bodyFields;
                QString e;
                if (!normalizeFields(w.value(u"update").toObject().value(u"fields"), bodyFields, e)) return invalidArgument(e);
                std::optional<QStringList> mask;
                if (w.contains(u"updateMask")) {
                    // Set as soon as updateMask is present, even without paths, so that
                    // mergeUpdate keeps the stored fields instead of replacing them.
                    mask = QStringList();
                    for (const QJsonValue& p : w.value(u"updateMask").toObject().value(u"fieldPaths").toArray()) *mask << p.toString();
                }
                if (QString me = mergeUpdate(exists ? &existing->fields : nullptr, bodyFields, mask, fields); !me.isEmpty()) return invalidArgument(me);
                transforms = w.value(u"updateTransforms");
            } else {
                // A transform write has no body, so it starts from the current fields, or from
                // none when the document is new.
                fields = exists ? existing->fields : QJsonObject();
                transforms = w.value(u"transform").toObject().value(u"fieldTransforms");
            }
            // Transforms run after the merge and so act on the new values: an update setting n to
            // 10 with an increment of 1 stores 11.
            if (!transforms.isUndefined()) {
                QJsonArray transformResults;
                if (QString te = applyTransforms(fields, transforms, transformResults); !te.isEmpty()) return invalidArgument(te);
                result.insert(QStringLiteral("transformResults"), transformResults);
            }
            if (exists) {
                // A write that changes nothing keeps the document's update time and reports it.
                if (existing->fields == fields) result.insert(QStringLiteral("updateTime"), formatMicros(existing->updateMicros));
                else existing->updateMicros = commitMicros;
                // Only the fields and perhaps the update time change in the copy, so the create
                // time survives the update.
                existing->fields = fields;
                staged.insert(*target, existing);
            } else {
                staged.insert(*target, StoredDoc{fields, commitMicros, commitMicros});
            }
            results.append(result);
        }
        // The store is changed from here on and nothing below can return an error, so any failure
        // above leaves it untouched.
        for (auto it = staged.constBegin(); it != staged.constEnd(); ++it) {
            const auto& [collection, id] = it.key();
            if (it.value()) {
                docs[collection].insert(id, *it.value());
                continue;
            }
            // find is used because docs[collection] would create an empty collection just to
            // delete from it.
            const auto coll = docs.find(collection);
            if (coll == docs.end()) continue;
            coll->remove(id);
            // Empty collections are dropped, so a key in docs stands for a collection that holds
            // documents.
            if (coll->isEmpty()) docs.erase(coll);
        }
        return jsonReply(200, QJsonObject{{QStringLiteral("writeResults"), results}, {QStringLiteral("commitTime"), commitTime}});
    }

    // Catches unknown operations as well as known ones sent with a method other than POST, before
    // the path could be taken for a plain create, get or patch.
    if (!op.isEmpty()) return notFoundPage(in.rawPath);

    // An odd number of segments names a collection, so POST creates a document in it.
    if (rest.size() % 2 == 1 && in.method == u"POST") {
        const auto body = parseBody(in, error);
        if (!body) return error;
        QJsonObject fields;
        QString e;
        if (!normalizeFields(body->value(u"fields"), fields, e)) return invalidArgument(e);
        const QString collection = rest.join(u'/');
        QString id = in.query.queryItemValue(QStringLiteral("documentId"), QUrl::FullyDecoded);
        // Without a documentId, a 20-character id is drawn from the 62 letters and digits; the
        // bound of 62 leaves out the string's terminating zero. The draw repeats while the id is
        // taken, and docs.value() looks this up without creating the collection.
        if (id.isEmpty()) {
            static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
            do {
                id.clear();
                for (int i = 0; i < 20; ++i) id += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
            } while (docs.value(collection).contains(id));
        } else if (!validId(id) || id.contains(u'/')) {
            return invalidArgument(QStringLiteral("Invalid document id \"%1\".").arg(id));
        }
        // This creates the collection if needed. The conflict reply cannot leave an empty one
        // behind, since it requires that the id is already in there.
        auto& coll = docs[collection];
        if (coll.contains(id))
            return googleError(409, QStringLiteral("Document already exists: %1").arg(documentName(collection + u'/' + id)), QStringLiteral("ALREADY_EXISTS"));
        const qint64 now = writeMicros();
        const auto it = coll.insert(id, StoredDoc{fields, now, now});
        return jsonReply(200, documentJson(collection, id, *it));
    }

    // An even number of segments names a document: the last is its id and the others form the
    // collection key. The root path with no segments is excluded, as last() needs an element.
    if (rest.size() >= 2 && rest.size() % 2 == 0) {
        const QString collection = rest.mid(0, rest.size() - 1).join(u'/');
        const QString id = rest.last();
        const QString name = documentName(collection + u'/' + id);
        if (in.method == u"GET") {
            // constFind keeps a read from adding an empty collection.
            const auto coll = docs.constFind(collection);
            if (coll == docs.constEnd() || !coll->contains(id))
                return googleError(404, QStringLiteral("Document \"%1\" not found.").arg(name), QStringLiteral("NOT_FOUND"));
            return jsonReply(200, documentJson(collection, id, coll->value(id)));
        }
        if (in.method == u"PATCH") {
            const auto body = parseBody(in, error);
            if (!body) return error;
            QJsonObject bodyFields;
            QString e;
            if (!normalizeFields(body->value(u"fields"), bodyFields, e)) return invalidArgument(e);
            std::optional<QStringList> mask;
            // The parameter is repeated once per path. When it is absent the mask stays unset and
            // the body replaces all fields.
            if (in.query.hasQueryItem(QStringLiteral("updateMask.fieldPaths")))
                mask = in.query.allQueryItemValues(QStringLiteral("updateMask.fieldPaths"), QUrl::FullyDecoded);
            // May insert an empty collection for a new document. The error exits below that can be
            // reached in that state remove it again, and return at once because `coll` refers to
            // the removed entry.
            auto& coll = docs[collection];
            auto existing = coll.find(id);
            const bool exists = existing != coll.end();
            if (in.query.hasQueryItem(QStringLiteral("currentDocument.exists"))) {
                // Any value other than the exact text "true" is taken as a demand that the
                // document must not exist.
                const bool wanted = in.query.queryItemValue(QStringLiteral("currentDocument.exists")) == u"true";
                if (wanted && !exists) {
                    if (coll.isEmpty()) docs.remove(collection);
                    return googleError(404, QStringLiteral("No document to update: %1").arg(name), QStringLiteral("NOT_FOUND"));
                }
                if (!wanted && exists) return googleError(409, QStringLiteral("Document already exists: %1").arg(name), QStringLiteral("ALREADY_EXISTS"));
            }
            QJsonObject fields;
            if (QString me = mergeUpdate(exists ? &existing->fields : nullptr, bodyFields, mask, fields); !me.isEmpty()) {
                if (coll.isEmpty()) docs.remove(collection);
                return invalidArgument(me);
            }
            const qint64 now = writeMicros();
            if (exists) {
                existing->fields = fields;
                // The update time moves on each successful patch, even if the fields are equal,
                // whereas a commit keeps it in that case. The create time is left alone.
                existing->updateMicros = now;
            } else {
                // Reusing the iterator lets the reply below read the stored document in both
                // cases.
                existing = coll.insert(id, StoredDoc{fields, now, now});
            }
            return jsonReply(200, documentJson(collection, id, *existing));
        }
    }
    return notFoundPage(in.rawPath);
}

}  // namespace emu
