#pragma once

#include "core/errors.h"
#include "core/task.h"
#include "core/value.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <vector>

// A request the document database refused; the message is what screens show.
class FirestoreRestException : public AppException {
public:
    using AppException::AppException;
    // The reply's HTTP status and its error status word ("FAILED_PRECONDITION", ...), when known.
    FirestoreRestException(QString message, int status, QString reason)
        : AppException(std::move(message)), status_(status), reason_(std::move(reason))
    {
    }
    int status() const { return status_; }
    const QString& reason() const { return reason_; }
    // A precondition of the write did not hold: the document changed since it was read, or it
    // exists (does not exist) where the write needed the opposite.
    // An update-time precondition did not hold: the document changed (or went) since it was read.
    bool changedSinceRead() const { return reason_ == QLatin1String("FAILED_PRECONDITION"); }
    bool preconditionFailed() const
    {
        return reason_ == QLatin1String("FAILED_PRECONDITION") || reason_ == QLatin1String("ALREADY_EXISTS")
            || reason_ == QLatin1String("NOT_FOUND");
    }

private:
    int status_ = 0;
    QString reason_;
};

// A write whose reply was lost and whose stored state could not be read back either: it may or
// may not have been applied. Nothing that depends on it may be undone.
class WriteOutcomeUnknown : public AppException {
public:
    using AppException::AppException;
};

// Whether the failure is a WriteOutcomeUnknown.
bool isWriteOutcomeUnknown(const std::exception_ptr& failure);

// A document as read, with the time of its last change (kept as the service's text, to be sent
// back unchanged in a precondition).
struct StoredDocument {
    ValueMap fields;
    QString updateTime;
};

// One write of a documents:commit; the writes of one commit succeed or fail together.
struct FirestoreWrite {
    enum class Kind { Create, Set, Update, Delete, Verify };
    Kind kind = Kind::Set;
    QString collection;
    QString id;
    ValueMap data;
    // When set, the write applies only while the document's last change is still this one.
    QString baseUpdateTime;

    // A new document; the commit fails when it exists already.
    static FirestoreWrite create(QString collection, QString id, ValueMap data);
    // The whole document, created or replaced.
    static FirestoreWrite set(QString collection, QString id, ValueMap data);
    // Only the keys given (update mask); the commit fails when the document does not exist.
    static FirestoreWrite update(QString collection, QString id, ValueMap data);
    static FirestoreWrite remove(QString collection, QString id);
    // Changes nothing; the commit fails unless the document was last changed at `updateTime`.
    static FirestoreWrite verify(QString collection, QString id, QString updateTime);
    // This write, applied only while the document was last changed at `updateTime`.
    FirestoreWrite unchangedSince(QString updateTime) &&;
};

// Client of the document database's REST interface. Stateless; every operation is one request.
class FirestoreRest {
public:
    // With `select`, only those fields of each document are asked for and kept (and "id").
    static Task<std::vector<ValueMap>> queryCollection(QString collection, QString token, ValueMap filters = {},
        std::optional<int> limit = std::nullopt, std::optional<QString> orderByField = std::nullopt,
        bool orderDescending = false, QStringList select = {});
    // The same query's reply body as it came (status checked), for forEachResult.
    static Task<QByteArray> queryReply(QString collection, QString token, ValueMap filters, QStringList select,
        std::optional<QString> orderByField = std::nullopt, bool orderDescending = false);
    static Task<std::optional<ValueMap>> getDocument(QString collection, QString id, QString token);
    // The document with its update time; none when it does not exist.
    static Task<std::optional<StoredDocument>> readDocument(QString collection, QString id, QString token);
    static Task<QString> createDocument(QString collection, ValueMap data, QString token);
    static Task<void> createDocumentWithId(QString collection, QString id, ValueMap data, QString token);
    static Task<void> updateDocument(QString collection, QString id, ValueMap data, QString token);
    // All writes in one documents:commit. Ids are checked before anything is sent; an update
    // without keys is refused. Failure: FirestoreRestException "Commit failed (<status>): <body>".
    // A commit without a reply that says it was refused (no reply at all, or a server error) is
    // read back: when every written document holds what was written it succeeded; when not, its
    // failure is raised; when the read-back fails too, WriteOutcomeUnknown.
    static Task<void> commit(std::vector<FirestoreWrite> writes, QString token);
    // Whether the stored documents hold what the writes wrote (a read per written document).
    static Task<bool> writesApplied(std::vector<FirestoreWrite> writes, QString token);
    // The commit request body (also used by the tests).
    static nlohmann::ordered_json buildCommit(const std::vector<FirestoreWrite>& writes);

    // Wire-format helpers (also used by the counter, the tests and the benchmark).

    // A plain value as a typed value. Throws AppException for a non-finite double or an invalid date-time.
    static nlohmann::ordered_json encodeValue(const Value& value);
    // A field map as {"fields": {...}}.
    static nlohmann::ordered_json encodeFields(const ValueMap& data);
    // The JSON text of one typed value as a plain value; FormatException when malformed.
    static Value decodeValue(const QByteArray& typedValueJson);
    // A runQuery reply as result maps ("id" first); FormatException when malformed. With `select`,
    // a result holds only those of the document's fields (and "id"); the others are not read.
    static std::vector<ValueMap> decodeQueryReply(const QByteArray& body, const QStringList& select = {});
    // The same results one at a time, in one map that is reused (taken by reference, valid
    // during the call); `expect` is first told how many entries the reply holds.
    static void forEachResult(const QByteArray& body, const QStringList& select,
        const std::function<void(std::size_t)>& expect, const std::function<void(const ValueMap&)>& use);
    // A document reply's decoded "fields" (empty when absent); FormatException when malformed.
    static ValueMap decodeDocumentFields(const QByteArray& body);
    // Any JSON object as plain values (numbers stay integers or doubles); FormatException otherwise.
    static ValueMap parseJsonObject(const QByteArray& body);

    static nlohmann::ordered_json buildStructuredQuery(const QString& collection, const ValueMap& filters,
        std::optional<int> limit, std::optional<QString> orderByField, bool orderDescending,
        const QStringList& select = {});
    // "updateMask.fieldPaths=a&updateMask.fieldPaths=b" for the keys of data, in order.
    static QString updateMaskQuery(const ValueMap& data);
    // The URL path segment of a document id; throws FirestoreRestException("Invalid document id").
    static QString documentIdSegment(const QString& id);
    // "<endpoint>/v1/projects/<project>/databases/(default)/documents"
    static QString documentsBase();
};
