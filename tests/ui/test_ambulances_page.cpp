// The ambulances page on the demo data: the vehicle form with its reserved identifier and fares.

#include "ui_support.h"

#include "services/firestore_rest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class AmbulancesPage : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        signIn(QStringLiteral("admin@miravonte.in"));
        router().offAllNamed(QStringLiteral("/ambulances"));
        ASSERT_TRUE(waitUntil([&] {
            auto* count = find<QLabel>(QStringLiteral("fleetCount"));
            return count && count->text() != "0 vehicles";
        }));
    }
    ValueMap stored(const QString& collection, const QString& id)
    {
        const auto doc = emulator().document(collection, id);
        if (!doc) return {};
        return FirestoreRest::decodeDocumentFields(QJsonDocument(QJsonObject{{"fields", *doc}}).toJson());
    }
    void type(const QString& field, const QString& text)
    {
        auto* edit = find<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    bool closed(const QString& name)
    {
        QWidget* d = find(name);
        return !d || !d->isVisible();
    }
};

TEST_F(AmbulancesPage, AddVehicleWaitsForIdentifierAndRefusesUnreadableFare)
{
    click(find(QStringLiteral("addAmbulanceButton")));
    auto* submit = find<QPushButton>(QStringLiteral("vehicleSubmit"));
    ASSERT_NE(submit, nullptr);
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("vehicleUid"))->text() != "..."; }));
    const QString uid = find<QLabel>(QStringLiteral("vehicleUid"))->text();
    EXPECT_TRUE(uid.startsWith("AM"));
    EXPECT_TRUE(submit->isEnabled());

    type(QStringLiteral("vehicleNumber"), QStringLiteral(" KA 09 ZZ 1234 "));
    type(QStringLiteral("vehicleBaseFare"), QStringLiteral("twelve"));
    click(submit);
    EXPECT_EQ(find<QLabel>(QStringLiteral("vehicleFormError"))->text(),
              "Enter the base fare as a number, for example 1250.5.");
    EXPECT_TRUE(requestsTo("POST", "/documents/ambulances").isEmpty());

    type(QStringLiteral("vehicleBaseFare"), QStringLiteral("1250.5"));
    click(submit);
    ASSERT_TRUE(waitUntil([&] { return closed(QStringLiteral("vehicleFormDialog")); }));
    ValueMap vehicle;
    QString id;
    for (const QString& d : emulator().documentIds("ambulances"))
        if (stored("ambulances", d).get("customUID").toString() == uid) {
            vehicle = stored("ambulances", d);
            id = d;
        }
    EXPECT_EQ(vehicle.get("vehicleNumber").toString(), "KA 09 ZZ 1234");
    EXPECT_EQ(vehicle.get("baseFare"), Value(1250.5));
    EXPECT_EQ(vehicle.get("pricePerKm"), Value(0.0));
    EXPECT_EQ(vehicle.get("type").toString(), "BLS");
    EXPECT_EQ(vehicle.get("status").toString(), "available");
    EXPECT_FALSE(vehicle.contains("driverId"));

    // Editing without touching the fares keeps their decimals.
    type(QStringLiteral("fleetSearch"), uid);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fleetEdit_") + id) != nullptr; }));
    click(find(QStringLiteral("fleetEdit_") + id));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("vehicleBaseFare"))->text(), "1250.5");
    click(find(QStringLiteral("vehicleSubmit")));
    ASSERT_TRUE(waitUntil([&] { return closed(QStringLiteral("vehicleFormDialog")); }));
    EXPECT_EQ(stored("ambulances", id).get("baseFare"), Value(1250.5));
}

} // namespace
