/*
 * Pins down how values travel between the program's Value type and Firestore's typed JSON, in both
 * directions. Tables of cases drive the encoder, the decoder and the query builder, and further
 * tests cover whole replies, repeated names, update masks and document ids. Two policies run
 * through the decoding tests: a typed value with unreadable content such as bad digits or a bad
 * date falls back to 0 or null, while JSON of the wrong shape raises FormatException. Order
 * matters nearly everywhere, so key lists and dumped text are compared as well as values. The last
 * reply tests hold the selective reader to the results of the full decode.
 */
#include "core/deployment_settings.h"
#include "core/errors.h"
#include "models/admin_booking_model.h"
#include "services/firestore_rest.h"

#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using ojson = nlohmann::ordered_json;

// Builds an instant in UTC, so that expected values do not depend on the zone of the machine.
static QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

struct EncodeCase {
    const char* name;
    Value value;
    const char* json;
};

class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, WritesTypedValue)
{
    // The dumped texts are compared, because as JSON values 3 and 3.0 are equal while their texts
    // differ. The expected text is parsed first to drop its spacing and normalise its escapes; the
    // ordered JSON type keeps the keys in the order written, so a changed order fails too.
    EXPECT_EQ(FirestoreRest::encodeValue(GetParam().value).dump(), ojson::parse(GetParam().json).dump());
}

// The integer is -(2^53 + 1), which a double cannot hold, so it shows that integers travel as
// decimal strings without passing through floating point. An integral double keeps its ".0" and
// with it its kind. The instant with an offset is 10:00 at +05:30, written as 04:30 UTC, with
// three fraction digits even when they are zero. Case names become test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, Encode,
    ::testing::Values(EncodeCase{"Text", Value("é \"q\""), R"({"stringValue":"é \"q\""})"},
        EncodeCase{"Bool", Value(false), R"({"booleanValue":false})"},
        EncodeCase{"Int", Value(std::int64_t(-9007199254740993)), R"({"integerValue":"-9007199254740993"})"},
        EncodeCase{"IntegralDouble", Value(3.0), R"({"doubleValue":3.0})"},
        EncodeCase{"Double", Value(0.1), R"({"doubleValue":0.1})"},
        EncodeCase{"InstantUtc", Value(utc(2024, 2, 29, 23, 59, 59, 7)), R"({"timestampValue":"2024-02-29T23:59:59.007Z"})"},
        EncodeCase{"InstantWithOffset",
            Value(QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone(5 * 3600 + 30 * 60))),
            R"({"timestampValue":"2024-05-01T04:30:00.000Z"})"},
        EncodeCase{"Null", Value(), R"({"nullValue":null})"},
        EncodeCase{"List", Value(ValueList{1, "a"}),
            R"({"arrayValue":{"values":[{"integerValue":"1"},{"stringValue":"a"}]}})"},
        EncodeCase{"EmptyList", Value(ValueList{}), R"({"arrayValue":{"values":[]}})"},
        EncodeCase{"MapKeepsOrder", Value(ValueMap{{"z", true}, {"a", ValueMap{}}}),
            R"({"mapValue":{"fields":{"z":{"booleanValue":true},"a":{"mapValue":{"fields":{}}}}}})"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Encode, RefusesWhatJsonCannotHold)
{
    // JSON has no NaN or infinity, and the JSON library would silently write null for them, so the
    // encoder has to refuse. Wrapping the number in a list shows that the check reaches nested
    // values.
    for (double d : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(FirestoreRest::encodeValue(Value(ValueList{Value(d)})), AppException);
    }
    // An invalid instant is refused as well, rather than being written as null.
    EXPECT_THROW(FirestoreRest::encodeValue(Value(QDateTime())), AppException);
}

TEST(Encode, LocalInstantIsWrittenAsUtc)
{
    // Same instant whatever the machine's zone.
    const QDateTime local = utc(2024, 5, 1, 4, 30, 0).toLocalTime();
    EXPECT_EQ(FirestoreRest::encodeValue(Value(local))["timestampValue"], "2024-05-01T04:30:00.000Z");
}

// Pairs one typed JSON value with the plain value it must decode to; the name labels the generated
// test.
struct DecodeCase {
    const char* name;
    const char* json;
    Value expected;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, ReadsPlainValue)
{
    const Value v = FirestoreRest::decodeValue(QByteArray(GetParam().json));
    // The kind is checked apart from the value, so an int returned where a double is due fails
    // with a clear message.
    EXPECT_EQ(v.type(), GetParam().expected.type()) << v.text().toStdString();
    EXPECT_EQ(v, GetParam().expected) << v.text().toStdString();
}

// Integers that are not plain decimals, or exceed the 64-bit maximum even by one, give 0.
// Fractions of a second are cut to milliseconds: .123456789 becomes 123 and .5 becomes 500.
// Offsets are taken out, so 02:00 at +05:30 is 20:30 UTC on the day before. A timestamp without a
// zone, with trailing text or with an impossible date gives null, and so do references and geo
// points. When several kinds stand in one value, the decoder's own order decides and not the text:
// integerValue wins although nullValue comes first.
INSTANTIATE_TEST_SUITE_P(Values, Decode,
    ::testing::Values(DecodeCase{"Text", R"({"stringValue":"a\u00e9"})", Value("aé")},
        DecodeCase{"Bool", R"({"booleanValue":true})", Value(true)},
        DecodeCase{"Int", R"({"integerValue":"-42"})", Value(-42)},
        DecodeCase{"IntMax", R"({"integerValue":"9223372036854775807"})", Value(std::numeric_limits<std::int64_t>::max())},
        DecodeCase{"IntNotDecimal", R"({"integerValue":"12a"})", Value(0)},
        DecodeCase{"IntOverflow", R"({"integerValue":"9223372036854775808"})", Value(0)},
        DecodeCase{"IntEmpty", R"({"integerValue":""})", Value(0)},
        DecodeCase{"IntegralDouble", R"({"doubleValue":3})", Value(3.0)},
        DecodeCase{"Double", R"({"doubleValue":-2.5e-3})", Value(-0.0025)},
        DecodeCase{"TimestampNanos", R"({"timestampValue":"2024-01-02T03:04:05.123456789Z"})",
            Value(utc(2024, 1, 2, 3, 4, 5, 123))},
        DecodeCase{"TimestampNoFraction", R"({"timestampValue":"2024-01-02T03:04:05Z"})", Value(utc(2024, 1, 2, 3, 4, 5))},
        DecodeCase{"TimestampOneDigit", R"({"timestampValue":"2024-01-02T03:04:05.5Z"})", Value(utc(2024, 1, 2, 3, 4, 5, 500))},
        DecodeCase{"TimestampOffset", R"({"timestampValue":"2024-01-01T02:00:00.000+05:30"})",
            Value(utc(2023, 12, 31, 20, 30, 0))},
        DecodeCase{"TimestampNegativeOffset", R"({"timestampValue":"2024-01-01T23:00:00-02:00"})",
            Value(utc(2024, 1, 2, 1, 0, 0))},
        DecodeCase{"TimestampGarbage", R"({"timestampValue":"yesterday"})", Value()},
        DecodeCase{"TimestampBadDate", R"({"timestampValue":"2023-02-29T00:00:00Z"})", Value()},
        DecodeCase{"TimestampNoZone", R"({"timestampValue":"2024-01-02T03:04:05"})", Value()},
        DecodeCase{"TimestampTrailing", R"({"timestampValue":"2024-01-02T03:04:05Zx"})", Value()},
        DecodeCase{"Null", R"({"nullValue":null})", Value()},
        DecodeCase{"ArrayWithoutValues", R"({"arrayValue":{}})", Value(ValueList{})},
        DecodeCase{"Array", R"({"arrayValue":{"values":[{"integerValue":"1"},{"nullValue":null}]}})",
            Value(ValueList{1, Value()})},
        DecodeCase{"MapWithoutFields", R"({"mapValue":{}})", Value(ValueMap{})},
        DecodeCase{"MapKeepsOrder", R"({"mapValue":{"fields":{"z":{"stringValue":"1"},"a":{"booleanValue":false}}}})",
            Value(ValueMap{{"z", "1"}, {"a", false}})},
        DecodeCase{"Reference", R"({"referenceValue":"projects/p/databases/(default)/documents/a/b"})", Value()},
        DecodeCase{"GeoPoint", R"({"geoPointValue":{"latitude":1,"longitude":2}})", Value()},
        DecodeCase{"FirstKindInTableOrderWins", R"({"nullValue":null,"integerValue":"5"})", Value(5)}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Decode, MalformedValuesFailWithFormatException)
{
    // Here the JSON type itself is wrong: a double must be a number, so even the quoted "1.5"
    // fails, a string must be a string, values must be an array and fields an object. Text that is
    // cut off or empty fails in the same way.
    for (const char* json : {R"({"doubleValue":"NaN"})", R"({"doubleValue":"1.5"})", R"({"stringValue":5})",
             R"("plain")", R"({"arrayValue":{"values":{}}})", R"({"mapValue":{"fields":[]}})", "{", ""}) {
        EXPECT_THROW(FirestoreRest::decodeValue(QByteArray(json)), FormatException) << json;
    }
}

TEST(QueryReply, IdComesFirstFromTheDocumentName)
{
    // The id is the last segment of the document name and takes first place; a stored field called
    // id must not replace it. Entries without a document, such as a bare read time or the number
    // 7, yield no row, while a document without fields yields a row holding only its id.
    const QByteArray body = R"([
      {"readTime":"2024-01-01T00:00:00Z"},
      {"document":{"name":"projects/p/databases/(default)/documents/admins/u1",
                   "fields":{"name":{"stringValue":"Asha"},"id":{"stringValue":"forged"},"n":{"integerValue":"2"}}}},
      {"document":{"name":"projects/p/databases/(default)/documents/admins/u2"}},
      7
    ])";
    const auto rows = FirestoreRest::decodeQueryReply(body);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (ValueMap{{"id", "u1"}, {"name", "Asha"}, {"n", 2}}));
    EXPECT_EQ(rows[1], (ValueMap{{"id", "u2"}}));
}

TEST(QueryReply, MalformedRepliesFailWithFormatException)
{
    // In turn: the reply is not a list, it is not JSON, a document has no name, a document is not
    // an object, and a field holds a double given as text. One bad value fails the whole reply.
    for (const char* body : {"{}", "<html>", R"([{"document":{"fields":{}}}])", R"([{"document":5}])",
             R"([{"document":{"name":"a/b","fields":{"x":{"doubleValue":"Infinity"}}}}])"}) {
        EXPECT_THROW(FirestoreRest::decodeQueryReply(QByteArray(body)), FormatException) << body;
    }
    EXPECT_TRUE(FirestoreRest::decodeQueryReply("[]").empty());
}

// The documents of a list repeat names and texts, which the reader shares between them: every
// document still reads as each of its values read alone, whatever repeats and whatever does not.
TEST(QueryReply, EachDocumentReadsAsItsValuesAlone)
{
    // Chosen to catch mistaken sharing: "pending" and "pendinG" have the same length and differ
    // only in the last letter, and there are an empty text, non-ASCII letters and a quote that
    // needs an escape.
    const char* texts[] = {"pending", "confirmed", "", "é ü", "pendinG", "a\"b", "Dr. Meera Nair", "x"};
    ojson reply = ojson::array();
    for (int i = 0; i < 300; ++i) {
        ojson fields = ojson::object();
        fields["status"] = {{"stringValue", texts[i % 8]}};
        fields["ref"] = {{"stringValue", "APT-" + std::to_string(1000 + i)}};
        // Present in every seventh document only, which shifts the fields behind it, so a name
        // cannot be inferred from its position in the previous document.
        if (i % 7 == 0) fields["extra"] = {{"integerValue", std::to_string(i)}};
        fields["who"] = {{"stringValue", texts[(i * 5) % 8]}};
        // The nested map reuses the name status with a boolean, so a name shared between depths
        // must not bring along the other one's value.
        fields["tags"] = {{"arrayValue", {{"values", ojson::array({{{"stringValue", texts[i % 3]}},
            {{"stringValue", texts[(i + 1) % 8]}}, {{"mapValue", {{"fields", {{"status", {{"booleanValue", true}}}}}}}}})}}}};
        // The city stays the same for four documents in a row and then changes, while ref
        // alternates between two texts, which gives both long and short runs of repeats.
        fields["address"] = {{"mapValue", {{"fields", {{"city", {{"stringValue", texts[(i / 4) % 8]}}},
            {"ref", {{"stringValue", i % 2 ? "same" : "other"}}}}}}}};
        // Assigning to a name already present replaces its value in place, so status stays the
        // first field and is null in every eleventh document.
        if (i % 11 == 0) fields["status"] = {{"nullValue", nullptr}};
        reply.push_back({{"document", {{"name", "projects/p/databases/(default)/documents/c/d" + std::to_string(i)},
            {"fields", std::move(fields)}}}});
    }
    const auto rows = FirestoreRest::decodeQueryReply(QByteArray::fromStdString(reply.dump()));
    ASSERT_EQ(rows.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        ValueMap expected{{"id", QStringLiteral("d%1").arg(i)}};
        // Each expected field is decoded on its own from its own text, where nothing can be shared
        // with another document; the id comes first, as in the reply's rows.
        for (const auto& [key, typedValue] : reply[i]["document"]["fields"].items())
            expected.append(QString::fromStdString(key), FirestoreRest::decodeValue(QByteArray::fromStdString(typedValue.dump())));
        // Comparing the key lists separately pins the order of the fields and makes a misplaced
        // one easy to read in the failure.
        EXPECT_EQ(rows[i].keys(), expected.keys());
        EXPECT_EQ(rows[i], expected);
    }
    // A malformed reply between two good ones changes nothing for the next.
    EXPECT_THROW(FirestoreRest::decodeQueryReply(R"([{"document":{"name":"a/b","fields":{"s":{"stringValue":1}}}}])"),
        FormatException);
    EXPECT_EQ(FirestoreRest::decodeQueryReply(QByteArray::fromStdString(reply.dump())), rows);
}

TEST(DocumentReply, FieldsOrEmpty)
{
    EXPECT_EQ(FirestoreRest::decodeDocumentFields(R"({"name":"a/b","fields":{"k":{"booleanValue":true}}})"),
        (ValueMap{{"k", true}}));
    // A document without a fields member is a valid empty document; only a reply that is not an
    // object is refused.
    EXPECT_TRUE(FirestoreRest::decodeDocumentFields(R"({"name":"a/b"})").empty());
    EXPECT_THROW(FirestoreRest::decodeDocumentFields("[]"), FormatException);
}

TEST(PlainJson, KeepsIntegersAndDoublesApart)
{
    const ValueMap m = FirestoreRest::parseJsonObject(R"({"a":1,"b":1.0,"c":[true,null,"x"],"d":{"e":-1}})");
    EXPECT_EQ(m, (ValueMap{{"a", 1}, {"b", 1.0}, {"c", ValueList{true, Value(), "x"}}, {"d", ValueMap{{"e", -1}}}}));
    // The spelling decides the kind: 1 is read as an int and 1.0 as a double. Checking the kinds
    // directly keeps this from hiding behind a numeric comparison.
    EXPECT_TRUE(m.get("a").isInt());
    EXPECT_TRUE(m.get("b").isDouble());
    EXPECT_THROW(FirestoreRest::parseJsonObject("[1]"), FormatException);
    EXPECT_THROW(FirestoreRest::parseJsonObject("not json"), FormatException);
}

// A name repeated in one object keeps its first place and takes its last value, in plain JSON
// and in documents alike, for small objects and for ones past the scan (forty names twice).
TEST(RepeatedNames, KeepTheirFirstPlaceAndTakeTheLastValue)
{
    QByteArray plainMany = "{", fieldsMany = "{";
    ValueMap many;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 40; ++i) {
            // The second round runs backwards, so each name returns at a different distance from
            // its first place. For example k0 opens the object with 0 and closes it with 100. The
            // result must still run from k0 to k39, now with the values 100 to 139.
            const int k = round == 0 ? i : 39 - i;
            const QByteArray key = "\"k" + QByteArray::number(k) + "\":";
            const QByteArray n = QByteArray::number(round * 100 + k);
            plainMany += key + n + ",";
            fieldsMany += key + "{\"integerValue\":\"" + n + "\"},";
            many.set(QStringLiteral("k%1").arg(k), round * 100 + k);
        }
    }
    // Each entry was written with a comma after it; the last comma is overwritten by the closing
    // brace.
    plainMany.back() = '}';
    fieldsMany.back() = '}';

    // Each case carries its own reader, so one loop can check plain objects, document fields and
    // query rows. The rule holds at each depth, even for the kind inside a typed value, where "x"
    // gives way to "new". A name inside a nested object is separate from the same name outside it.
    // A repeated object replaces the earlier one and is not merged with it: after the second
    // fields object only b is left.
    const struct {
        const char* name;
        std::function<ValueMap()> read;
        ValueMap expected;
    } cases[] = {
        {"plain", [] { return FirestoreRest::parseJsonObject(R"({"a":1,"b":2,"a":3,"c":{"x":1,"x":{"y":2,"y":3}}})"); },
            ValueMap{{"a", 3}, {"b", 2}, {"c", ValueMap{{"x", ValueMap{{"y", 3}}}}}}},
        {"plain, many names", [&] { return FirestoreRest::parseJsonObject(plainMany); }, many},
        {"plain, the name inside a nested object between", [] {
             return FirestoreRest::parseJsonObject(R"({"a":1,"m":{"a":2,"b":0},"b":5,"a":3,"m":{"a":4}})");
         },
            ValueMap{{"a", 3}, {"m", ValueMap{{"a", 4}}}, {"b", 5}}},
        {"document fields", [] {
             return FirestoreRest::decodeDocumentFields(R"({"fields":{"a":{"stringValue":"old"},"b":{"booleanValue":true},
                 "a":{"stringValue":"x","stringValue":"new"},"m":{"mapValue":{"fields":{"z":{"nullValue":null},
                 "z":{"integerValue":"5"}}}}}})");
         },
            ValueMap{{"a", "new"}, {"b", true}, {"m", ValueMap{{"z", 5}}}}},
        {"document fields, many names", [&] { return FirestoreRest::decodeDocumentFields("{\"fields\":" + fieldsMany + "}"); },
            many},
        {"document fields, the name inside a nested map between", [] {
             return FirestoreRest::decodeDocumentFields(R"({"fields":{"a":{"integerValue":"1"},
                 "m":{"mapValue":{"fields":{"a":{"integerValue":"2"}}}},"a":{"integerValue":"3"}}})");
         },
            ValueMap{{"a", 3}, {"m", ValueMap{{"a", 2}}}}},
        {"a repeated fields object", [] {
             return FirestoreRest::decodeDocumentFields(
                 R"({"fields":{"a":{"integerValue":"1"}},"fields":{"b":{"integerValue":"2"}}})");
         },
            ValueMap{{"b", 2}}},
        {"query result", [] {
             return FirestoreRest::decodeQueryReply(R"([{"document":{"name":"x/admins/u1","fields":{
                 "n":{"integerValue":"1"},"id":{"stringValue":"forged"},"n":{"integerValue":"2"}}}}])").at(0);
         },
            ValueMap{{"id", "u1"}, {"n", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ValueMap got = c.read();
        // Checks the first-place half of the rule: the order of names must be that of their first
        // appearance.
        EXPECT_EQ(got.keys(), c.expected.keys());
        EXPECT_EQ(got, c.expected);
    }
}

TEST(PlainValue, NumbersReadAsIntAndText)
{
    // A double always shows a fraction, so 3.0 is not mistaken for the int 3, and large ones are
    // written out in digits: 1e15 gives 1000000000000000.0 and no exponent.
    const std::pair<Value, const char*> texts[] = {{Value(0.1), "0.1"}, {Value(2.5), "2.5"}, {Value(3.0), "3.0"},
        {Value(9876543210.0), "9876543210.0"}, {Value(1e15), "1000000000000000.0"}, {Value(std::int64_t(42)), "42"}};
    for (const auto& [v, text] : texts) EXPECT_EQ(v.text(), text);

    // Conversion cuts towards zero, so -2.9 gives -2. Values beyond the 64-bit range stop at its
    // limits, because a plain cast of them is undefined in C++. NaN has no nearest integer and
    // yields the fallback passed in, here 7.
    EXPECT_EQ(Value(-2.9).toInt(), -2);
    EXPECT_EQ(Value(1e30).toInt(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Value(-1e30).toInt(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Value(std::nan("")).toInt(7), 7);
}

// Holds the arguments for one query and the JSON it must produce; an absent limit or sort field
// must leave its member out of the query altogether.
struct QueryCase {
    const char* name;
    ValueMap filters;
    std::optional<int> limit;
    std::optional<QString> orderBy;
    bool descending;
    const char* expected;
};

class StructuredQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(StructuredQuery, Builds)
{
    const auto& c = GetParam();
    EXPECT_EQ(FirestoreRest::buildStructuredQuery(QStringLiteral("bookings"), c.filters, c.limit, c.orderBy, c.descending).dump(),
        ojson::parse(c.expected).dump());
}

// The where member is written even without filters, as an AND over an empty list. A single filter
// stands alone, and two are joined by AND in the order of the map, b before a. Unlike an
// integerValue, the limit is a bare JSON number.
INSTANTIATE_TEST_SUITE_P(Queries, StructuredQuery,
    ::testing::Values(
        QueryCase{"NoFilterSendsEmptyComposite", {}, std::nullopt, std::nullopt, false,
            R"({"from":[{"collectionId":"bookings"}],"where":{"compositeFilter":{"op":"AND","filters":[]}}})"},
        QueryCase{"OneFilterAlone", {{"status", "pending"}}, std::nullopt, std::nullopt, false,
            R"({"from":[{"collectionId":"bookings"}],
                "where":{"fieldFilter":{"field":{"fieldPath":"status"},"op":"EQUAL","value":{"stringValue":"pending"}}}})"},
        QueryCase{"TwoFiltersInOrderThenSortAndLimit", {{"b", 1}, {"a", true}}, 1, QStringLiteral("date"), true,
            R"({"from":[{"collectionId":"bookings"}],
                "where":{"compositeFilter":{"op":"AND","filters":[
                  {"fieldFilter":{"field":{"fieldPath":"b"},"op":"EQUAL","value":{"integerValue":"1"}}},
                  {"fieldFilter":{"field":{"fieldPath":"a"},"op":"EQUAL","value":{"booleanValue":true}}}]}},
                "orderBy":[{"field":{"fieldPath":"date"},"direction":"DESCENDING"}],
                "limit":1})"},
        QueryCase{"Ascending", {}, std::nullopt, QStringLiteral("id"), false,
            R"({"from":[{"collectionId":"bookings"}],"where":{"compositeFilter":{"op":"AND","filters":[]}},
                "orderBy":[{"field":{"fieldPath":"id"},"direction":"ASCENDING"}]})"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(StructuredQuery, ProjectionNamesEachFieldQuotingOddNames)
{
    const ojson q = FirestoreRest::buildStructuredQuery(QStringLiteral("bookings"), {}, std::nullopt, std::nullopt,
        false, {"status", "fee_2", "a.b", "9x", "back`tick\\"});
    EXPECT_EQ(q["select"].dump(), ojson::parse(R"({"fields":[{"fieldPath":"status"},{"fieldPath":"fee_2"},
        {"fieldPath":"`a.b`"},{"fieldPath":"`9x`"},{"fieldPath":"`back\\`tick\\\\`"}]})").dump());
    // The projection comes before the from member, which the exact comparisons of dumped text
    // depend on.
    EXPECT_EQ(q.begin().key(), "select");
}

// The list reads a reply straight into its records, keeping only the fields they use: for every
// reply, hostile or not, that gives the records the whole decode gives, or the same refusal.
TEST(SelectedReply, ReadsAsTheWholeDecodeWouldForTheRecords)
{
    const QStringList& fields = AdminBookingModel::storedFields();
    // Turns decoded rows into records the way the selective path does below, so that the two
    // results differ only if the decoding differs.
    const auto records = [](const std::vector<ValueMap>& rows) {
        QList<AdminBookingModel> out;
        for (const ValueMap& row : rows) out.append(AdminBookingModel::fromMap(row, row.get("id").text()));
        return out;
    };
    // Wraps the JSON of a document's fields in a one-document entry. The text is inserted as it
    // stands, so a case can pass broken fields on purpose.
    const auto doc = [](const std::string& id, const std::string& fieldsJson) {
        return R"({"document":{"name":"projects/p/databases/(default)/documents/bookings/)" + id + R"(","fields":)"
            + fieldsJson + "}}";
    };
    // Puts 400 unread names between the two appearances of status, so a reader that stops at the
    // first match, or once it has seen enough, would report "first" instead of "last".
    std::string manyNames = R"({"status":{"stringValue":"first"})";
    for (int i = 0; i < 400; ++i) manyNames += ",\"n" + std::to_string(i) + R"(":{"integerValue":"1"})";
    manyNames += R"(,"status":{"stringValue":"last"},"patientName":{"stringValue":"Many"}})";
    const std::string good = doc("b1", R"({"patientName":{"stringValue":"Asha"},"status":{"stringValue":"pending"},
        "date":{"timestampValue":"2026-03-05T08:15:42.918273Z"},"consultationFee":{"doubleValue":500},
        "timeSlot":{"stringValue":"10:30 AM"},"doctorFeePaid":{"booleanValue":true}})");
    // The cases mix odd but acceptable replies with ones that must be refused. Broken values sit
    // in fields that the records read, because there both ways of reading must agree; for a broken
    // value in an unread field they differ, as the next test shows.
    const std::vector<std::pair<const char*, std::string>> replies = {
        {"good", "[" + good + "]"},
        {"empty list", "[]"},
        {"only a read time", R"([{"readTime":"2026-01-01T00:00:00Z"}])"},
        {"entries that are not objects", "[7,null,\"x\"," + good + "]"},
        {"wrong kinds in read fields", "[" + doc("b2", R"({"patientName":{"integerValue":"42"},
            "status":{"mapValue":{"fields":{"a":{"stringValue":"b"}}}},"date":{"stringValue":"2026-03-05T10:00:00+05:30"},
            "consultationFee":{"stringValue":"500"},"doctorFeePaid":{"stringValue":"true"},
            "timeSlot":{"nullValue":null},"receptionistNotes":{"arrayValue":{"values":[{"stringValue":"n"}]}}})") + "]"},
        {"no typed kind", "[" + doc("b3", R"({"patientName":{"referenceValue":"x"},"status":{}})") + "]"},
        {"an unreadable date", "[" + doc("b4", R"({"date":{"timestampValue":"yesterday"}})") + "]"},
        {"repeated names", "[" + doc("b5", R"({"status":{"stringValue":"a"},"patientName":{"stringValue":"P"},
            "status":{"stringValue":"b"}})") + "]"},
        {"a forged id", "[" + doc("b6", R"({"id":{"stringValue":"forged"},"patientName":{"stringValue":"Q"}})") + "]"},
        {"read names only nested", "[" + doc("b7", R"({"address":{"mapValue":{"fields":{"status":{"stringValue":"x"},
            "patientName":{"stringValue":"y"}}}}})") + "]"},
        {"an object of many names", "[" + doc("b8", manyNames) + "]"},
        {"no fields", R"([{"document":{"name":"a/bookings/b9"}}])"},
        {"not a list", R"({"document":{}})"},
        {"html", "<html>"},
        {"cut short", "[" + good.substr(0, good.size() / 2)},
        {"a document without a name", R"([{"document":{"fields":{}}}])"},
        {"a document that is not an object", R"([{"document":5}])"},
        {"fields that are not an object", "[" + doc("b10", "[1]") + "]"},
        {"a read field of a broken kind", "[" + doc("b11", R"({"patientName":{"stringValue":1}})") + "]"},
        {"a read double that is not a number", "[" + doc("b12", R"({"consultationFee":{"doubleValue":"Infinity"}})") + "]"},
        {"a read list that is not a list", "[" + doc("b13", R"({"receptionistNotes":{"arrayValue":{"values":{}}}})") + "]"},
        {"invalid UTF-8", "[" + doc("b14", "{\"patientName\":{\"stringValue\":\"\xff\xfe\"}}") + "]"},
    };
    for (const auto& [what, body] : replies) {
        SCOPED_TRACE(what);
        const QByteArray bytes = QByteArray::fromStdString(body);
        // Stays empty when the full decode refuses the reply, which then requires the selective
        // reader to refuse it too.
        std::optional<QList<AdminBookingModel>> whole;
        try {
            whole = records(FirestoreRest::decodeQueryReply(bytes));
        } catch (const FormatException&) {
        }
        QList<AdminBookingModel> selected;
        std::size_t expected = 0;
        const auto read = [&] {
            // The first callback receives a count of expected results and the second one row at a
            // time, so records are built without first collecting all rows.
            FirestoreRest::forEachResult(bytes, fields, [&](std::size_t n) { expected = n; },
                [&](const ValueMap& row) {
                    // A row may carry only the requested fields and the id, which is delivered
                    // although nobody asked for it.
                    for (const auto& [key, value] : row) EXPECT_TRUE(key == "id" || fields.contains(key)) << key.toStdString();
                    selected.append(AdminBookingModel::fromMap(row, row.get("id").text()));
                });
        };
        // When both refuse, records handed over before the error are not compared: a caller that
        // sees the exception has to discard what it has gathered so far.
        if (!whole) {
            EXPECT_THROW(read(), FormatException);
            continue;
        }
        ASSERT_NO_THROW(read());
        EXPECT_EQ(selected, *whole);
        // The count is checked only as an upper bound, since an entry such as 7 or null can be
        // counted and yet give no record.
        EXPECT_GE(expected, std::size_t(selected.size()));
        // The overload that returns whole rows takes the same list of fields and has to lead to
        // the same records.
        EXPECT_EQ(records(FirestoreRest::decodeQueryReply(bytes, fields)), *whole);
    }
}

// A field the records do not read cannot fail the list: it is passed over unread.
TEST(SelectedReply, UnreadFieldsAreNotRead)
{
    // Both symptoms and fee hold values of the wrong JSON type, so the full decode throws, while
    // the selective one skips them and keeps the name.
    const QByteArray body = R"([{"document":{"name":"a/bookings/b1","fields":{"patientName":{"stringValue":"Asha"},
        "symptoms":{"stringValue":1},"fee":{"doubleValue":"Infinity"}}}}])";
    EXPECT_THROW(FirestoreRest::decodeQueryReply(body), FormatException);
    const auto rows = FirestoreRest::decodeQueryReply(body, AdminBookingModel::storedFields());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (ValueMap{{"id", "b1"}, {"patientName", "Asha"}}));
}

TEST(UpdateMask, KeysInOrderPercentEncoded)
{
    // The mask is built from the keys alone: note is listed although its value is null, and the
    // order is that of the map.
    EXPECT_EQ(FirestoreRest::updateMaskQuery(ValueMap{{"status", "x"}, {"note", Value()}}),
        "updateMask.fieldPaths=status&updateMask.fieldPaths=note");
    // Space, ampersand, equals sign and hash would otherwise split or end the query string, so
    // they become %20, %26, %3D and %23.
    EXPECT_EQ(FirestoreRest::updateMaskQuery(ValueMap{{"a b&c=d#", 1}}), "updateMask.fieldPaths=a%20b%26c%3Dd%23");
}

TEST(DocumentId, UnsafeIdsRefusedOthersEncoded)
{
    // These ids would change the path instead of naming a document: an empty one leaves the bare
    // collection, a slash adds a segment, and "." and ".." are resolved away as relative segments.
    for (const char* bad : {"", ".", "..", "a/b", "/"}) {
        // The exception is caught by hand so that its text can be checked; a missing one is
        // recorded without ending the loop, and the other ids are still tried.
        try {
            FirestoreRest::documentIdSegment(QString::fromUtf8(bad));
            ADD_FAILURE() << bad;
        } catch (const FirestoreRestException& e) {
            EXPECT_EQ(e.text(), "Invalid document id");
        }
    }
    EXPECT_EQ(FirestoreRest::documentIdSegment(QStringLiteral("u1-_.~")), "u1-_.~");
    // The percent sign is encoded too, so an id that contains %e is not taken for the start of an
    // escape.
    EXPECT_EQ(FirestoreRest::documentIdSegment(QStringLiteral("a b?c#d%e")), "a%20b%3Fc%23d%25e");
    // Only one or two dots have a meaning in a path; three are an ordinary name.
    EXPECT_EQ(FirestoreRest::documentIdSegment(QStringLiteral("...")), "...");
    // Letters outside ASCII are encoded byte by byte from UTF-8, where é is C3 A9.
    EXPECT_EQ(FirestoreRest::documentIdSegment(QString::fromUtf8("é")), "%C3%A9");
}
