// Against the real reference server: a customer and equipment registered from inside the new-order
// form, the order created with two photos, and the order in the reloaded list.
#include "orders_fixture.h"
#include "registry/registry_forms.h"
#include "support/server_process.h"

#include <QBuffer>
#include <QImage>

using namespace kd;
using namespace kd::test;

namespace {

// Encodes a 16x12 image of one colour in memory, so that the upload carries a genuine PNG or JPG
// and not arbitrary bytes. The buffer writes straight into the byte array that is returned, and it
// has to be open for writing before the image is saved to it.
QByteArray picture(const char* format, QColor color) {
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class NewOrderEndToEnd : public ServerTest {};

TEST_F(NewOrderEndToEnd, CustomerAndEquipmentRegisteredInsideTheFormThenOrderWithTwoPhotos) {
    ServerClient client(server.origin(), QStringLiteral("dono"), QStringLiteral("dono1234"));
    auto& ui = client.ui;
    auto& session = *client.session;
    // Ends the test at once, printing the messages shown, when the sign-in gave no token.
    ASSERT_TRUE(session.hasToken()) << ui.messages.join(QLatin1Char('\n')).toStdString();
    // Taken before anything is queued, so the final check is a difference of one and does not
    // depend on how many orders the server already holds.
    const size_t ordersBefore = session.orders().size();

    // Register the customer from the form.
    ui.then(onForm([](NewOrderForm& form) { form.registerCustomer(); }));
    ui.then(typeInto(0, QStringLiteral("Cliente Ponta a Ponta")));
    ui.then(typeInto(2, QStringLiteral("(31) 99999-0000")));
    ui.then(press(true));
    ui.then(settle());
    // Register equipment for that customer through the equipment picker.
    ui.then(onForm([](NewOrderForm& form) {
        // The customer just registered is already the chosen one here: no picker step stands
        // between the two.
        EXPECT_EQ(form.customerName(), QStringLiteral("Cliente Ponta a Ponta"));
        EXPECT_EQ(form.customerPhone(), QStringLiteral("(31) 99999-0000"));
        form.pickEquipment();
    }));
    ui.then(edit<EquipmentPickerForm>([](EquipmentPickerForm& picker) {
        // A customer created moments ago owns no equipment, so registering is the way to get any.
        EXPECT_TRUE(picker.rows().isEmpty());
        picker.registerForCustomer();
    }));
    ui.then(edit<EquipmentForm>([](EquipmentForm& form) {
        EXPECT_EQ(form.lockedCustomerName(), QStringLiteral("Cliente Ponta a Ponta"));
        // Fields are addressed by position: the first three make up the text "Notebook Lenovo
        // IdeaPad 3" checked later, and the fourth is stored as the serial number by which the
        // record is found again.
        form.fields()[0]->setText(QStringLiteral("Notebook"));
        form.fields()[1]->setText(QStringLiteral("Lenovo"));
        form.fields()[2]->setText(QStringLiteral("IdeaPad 3"));
        form.fields()[3]->setText(QStringLiteral("PF-2231"));
    }));
    ui.then(press(true));
    ui.then(settle());
    // The rest of the form, two photos, and "Criar".
    ui.pickedDates.push_back(QDate(2030, 3, 5));
    std::vector<PickedFile> photos{{QStringLiteral("frente.png"), 0, picture("PNG", Qt::red)},
                                   {QStringLiteral("verso.jpg"), 0, picture("JPG", Qt::blue)}};
    // The sizes are known only once the pictures are encoded. This must happen before the list is
    // queued, because queuing copies it.
    for (auto& file : photos)
        file.size = file.bytes.size();
    ui.pickedImages.push_back(photos);
    ui.then(onForm([](NewOrderForm& form) {
        EXPECT_EQ(form.equipmentText(), QStringLiteral("Notebook Lenovo IdeaPad 3"));
        form.complaint()->setText(QStringLiteral("Não liga"));
        form.password()->setText(QStringLiteral("1234"));
        form.pickDueDay();
        form.pickPhotos();
    }));
    ui.then(settle());
    ui.then(onForm([](NewOrderForm& form) {
        EXPECT_EQ(form.photoNames(), (QStringList{"frente.png", "verso.jpg"}));
        form.submit();
    }));
    // Everything above was only queued; the whole script is played while this call runs.
    await(client.newOrder->addOrder());
    EXPECT_TRUE(ui.scriptDone());
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('\n')).toStdString();

    // The reloaded list holds the new order for the new customer and equipment.
    ASSERT_EQ(session.orders().size(), ordersBefore + 1);
    const Json* customer = ClientStack::recordWith(session.customers(), "name", "Cliente Ponta a Ponta");
    ASSERT_NE(customer, nullptr);
    const Json* equipment = ClientStack::recordWith(session.equipment(), "serial_number", "PF-2231");
    ASSERT_NE(equipment, nullptr);
    // The server hands out the ids, so the links are compared between records and not with fixed
    // numbers.
    EXPECT_EQ((*equipment)["customer_id"], (*customer)["id"]);
    const Json* created = ClientStack::recordWith(session.orders(), "customer_id", (*customer)["id"]);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ((*created)["equipment_id"], (*equipment)["id"]);
    EXPECT_EQ((*created)["complaint"], "Não liga");
    EXPECT_EQ((*created)["due_date"], "2030-03-05");

    // The photos are checked on the single order, whose id goes into the path as text. They come
    // back in the order they were picked.
    const Json fetched =
        await(session.api().request(QStringLiteral("/work-orders/") + textForm((*created)["id"])));
    ASSERT_TRUE(fetched["photos"].is_array());
    ASSERT_EQ(fetched["photos"].size(), 2u);
    EXPECT_EQ(fetched["photos"][0]["filename"], "frente.png");
    EXPECT_EQ(fetched["photos"][1]["filename"], "verso.jpg");
}

} // namespace
