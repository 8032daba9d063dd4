/*
 * Pins down the rules an order follows outside the window: its due date against a fixed day, which
 * picked photos are accepted and read, and how a tracking link for WhatsApp is put together. Most
 * checks are tables of inputs with the exact text or flag expected, and the messages are compared
 * word for word. The photo tests follow one path: picked files are described, then selected by
 * format, size and free places, and only then read and turned into an upload body.
 */
#include "app/qml_ui.h"
#include "common/due_dates.h"
#include "orders/order_rules.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kd;

namespace {

// The date comes in as Json, not as text, so a row can also carry null or a plain number.
Json order(Json due, const char* status = "Aberta") {
    return Json{{"status", status}, {"due_date", std::move(due)}};
}

// "Today" is fixed; the cases cover the edges of overdue and due soon, closed orders, missing and
// unparsable dates, and texts with a zone or an offset (their UTC date counts).
TEST(DueDates, OverdueDueSoonAndLabel) {
    // Due soon reaches three days ahead, both ends included: with today on the 5th, the 5th and
    // the 8th are soon and the 9th is not. Overdue starts the day before today.
    const QDate today(2025, 3, 5);
    struct Case {
        Json due;
        const char* status;
        bool overdue;
        bool soon;
        QString label;
    };
    // The three closed statuses are never overdue or due soon, yet keep their label with the date.
    // A day that does not exist, such as 30 February, and a number in place of text both count as
    // no date.
    const Case cases[] = {
        {"2025-03-05", "Aberta", false, true, QStringLiteral("Entrega prevista: 05/03/2025")},
        {"2025-03-08", "Em andamento", false, true, QStringLiteral("Entrega prevista: 08/03/2025")},
        {"2025-03-09", "Aberta", false, false, QStringLiteral("Entrega prevista: 09/03/2025")},
        {"2025-03-04", "Aberta", true, false, QStringLiteral("Entrega prevista: 04/03/2025")},
        {"2025-03-04", "Aguardando peça", true, false, QStringLiteral("Entrega prevista: 04/03/2025")},
        {"2025-03-04", "Concluída", false, false, QStringLiteral("Entrega prevista: 04/03/2025")},
        {"2025-03-04", "Entregue", false, false, QStringLiteral("Entrega prevista: 04/03/2025")},
        {"2025-03-04", "Cancelada", false, false, QStringLiteral("Entrega prevista: 04/03/2025")},
        {"2025-03-06", "Cancelada", false, false, QStringLiteral("Entrega prevista: 06/03/2025")},
        {"2024-12-31", "cancelada", true, false,
         QStringLiteral("Entrega prevista: 31/12/2024")}, // exact match only
        {nullptr, "Aberta", false, false, QStringLiteral("Sem previsão de entrega")},
        {"", "Aberta", false, false, QStringLiteral("Sem previsão de entrega")},
        {"amanhã", "Aberta", false, false, QStringLiteral("Sem previsão de entrega")},
        {"2025-02-30", "Aberta", false, false, QStringLiteral("Sem previsão de entrega")},
        {20250305, "Aberta", false, false, QStringLiteral("Sem previsão de entrega")},
        {"2025-03-05T23:30:00", "Aberta", false, true, QStringLiteral("Entrega prevista: 05/03/2025")},
        // 22:00 at -03:00 is already the 6th in UTC; 01:00 at +02:00 is still the 4th.
        {"2025-03-05T22:00:00-03:00", "Aberta", false, true, QStringLiteral("Entrega prevista: 06/03/2025")},
        {"2025-03-05T01:00:00+02:00", "Aberta", true, false, QStringLiteral("Entrega prevista: 04/03/2025")},
        {"2025-03-09T02:00:00Z", "Aberta", false, false, QStringLiteral("Entrega prevista: 09/03/2025")},
    };
    for (const auto& c : cases) {
        // The rows have no names, so the trace gives the date and status of the one that fails.
        SCOPED_TRACE(c.due.dump() + " " + c.status);
        const Json o = order(c.due, c.status);
        EXPECT_EQ(isOrderOverdue(o, today), c.overdue);
        EXPECT_EQ(isOrderDueSoon(o, today), c.soon);
        // The label takes neither the status nor today into account, only the date.
        EXPECT_EQ(dueLabel(o), c.label);
    }
    // A record without the keys at all.
    EXPECT_FALSE(orderDueDate(Json::object()).has_value());
    // Without a status an order counts as open.
    EXPECT_FALSE(isOrderClosed(Json::object()));
    // An array in place of the order object must give the label without a date, not an exception.
    EXPECT_EQ(dueLabel(Json::array()), QStringLiteral("Sem previsão de entrega"));
}

TEST(PhotoRules, FormatSizeAndPlaces) {
    // The content is the single byte "x" whatever size is stated, so the limit is judged by the
    // size field and not by the bytes.
    const auto file = [](const char* name, qint64 size) {
        return PickedFile{QString::fromUtf8(name), size, "x"};
    };
    // The edges are an extension in capitals, a name without extension, a size equal to the limit,
    // which passes, and one byte more, which does not.
    const std::vector<PickedFile> picked{file("FOTO.JPEG", 10),
                                         file("foto.gif", 10),
                                         file("semextensao", 10),
                                         file("a.png", photoSizeLimit),
                                         file("grande.jpg", photoSizeLimit + 1),
                                         file("b.webp", 1),
                                         file("c.jpg", 1)};
    // Ten places for four acceptable files: the message about places must not appear.
    auto all = selectPhotos(picked, 10);
    QStringList names;
    for (const auto& f : all.accepted)
        names << f.name;
    EXPECT_EQ(names, (QStringList{"FOTO.JPEG", "a.png", "b.webp", "c.jpg"}));
    // One message for each refused file, in the order of picking.
    EXPECT_EQ(all.messages, (QStringList{
                                QStringLiteral("Formato não aceito: foto.gif. Use JPG, PNG ou WebP."),
                                QStringLiteral("Formato não aceito: semextensao. Use JPG, PNG ou WebP."),
                                QStringLiteral("grande.jpg excede o limite de 5 MB."),
                            }));

    // 8 photos on the order: 2 places; the first two accepted files are kept.
    auto two = selectPhotos(picked, 2);
    // Stops here on a wrong count, since the next line indexes the second file.
    ASSERT_EQ(two.accepted.size(), 2u);
    EXPECT_EQ(two.accepted[1].name, QStringLiteral("a.png"));
    // The message about places comes after those about format and size.
    EXPECT_EQ(two.messages.last(), QStringLiteral("Você pode adicionar até 2 foto(s) nesta OS."));

    // With no place left even a good file is dropped, and the message still names the number, 0.
    auto none = selectPhotos({file("a.jpg", 1)}, 0);
    EXPECT_TRUE(none.accepted.empty());
    EXPECT_EQ(none.messages, QStringList{QStringLiteral("Você pode adicionar até 0 foto(s) nesta OS.")});

    // An empty pick is no mistake, so it gets no message.
    EXPECT_TRUE(selectPhotos({}, 10).messages.isEmpty());

    // An order holds 10 photos: 10 - 0 = 10 and 10 - 8 = 2, while 12 photos give 0 and not -2. The
    // entries are plain numbers because only their count matters.
    EXPECT_EQ(freePhotoPlaces(Json::object()), 10);
    EXPECT_EQ(freePhotoPlaces(Json{{"photos", Json::array({1, 2, 3, 4, 5, 6, 7, 8})}}), 2);
    EXPECT_EQ(freePhotoPlaces(Json{{"photos", Json(std::vector<int>(12, 1))}}), 0);
}

// Picked files are described, not read; a file is read only once its name and size passed, so a
// huge file never reaches memory (or freezes the window).
TEST(PhotoRules, OnlyFilesThatPassTheChecksAreRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // EXPECT is used because ASSERT returns without a value and cannot stand in a lambda that
    // returns a URL. The file closes when the lambda ends, before anything reads it.
    const auto makeFile = [&dir](const QString& name, qint64 size) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        if (size > 0) {
            file.write("x");
            file.resize(size); // sparse: the size is real, the disk is not used
        }
        return QUrl::fromLocalFile(file.fileName());
    };
    // 3LL makes the product 64-bit: 3 × 1024³ is 3221225472, too much for a 32-bit int.
    const QList<QUrl> urls{makeFile(QStringLiteral("small.jpg"), 1000),
                           makeFile(QStringLiteral("huge.png"), 3LL * 1024 * 1024 * 1024),
                           makeFile(QStringLiteral("notes.txt"), 10)};
    auto described = describePickedFiles(urls);
    ASSERT_EQ(described.size(), 3u);
    for (const auto& file : described)
        EXPECT_TRUE(file.bytes.isEmpty()) << file.name.toStdString();
    EXPECT_EQ(described[1].size, 3LL * 1024 * 1024 * 1024);

    const auto selection = selectPhotos(std::move(described), 10);
    ASSERT_EQ(selection.accepted.size(), 1u);
    EXPECT_EQ(selection.accepted[0].name, QStringLiteral("small.jpg"));
    // The bytes were empty after describing, so the 1000 found here were read during the
    // selection.
    EXPECT_EQ(selection.accepted[0].bytes.size(), 1000);
    EXPECT_EQ(selection.messages,
              (QStringList{QStringLiteral("huge.png excede o limite de 5 MB."),
                           QStringLiteral("Formato não aceito: notes.txt. Use JPG, PNG ou WebP.")}));

    // A file that grew past the limit after it was picked is not read either.
    PickedFile grown{QStringLiteral("grown.jpg"), 10, {}, dir.filePath(QStringLiteral("huge.png"))};
    // The record still says 10 bytes while its path leads to the 3 GiB file, so only a look at the
    // real size can stop this read.
    readPickedFile(grown, photoSizeLimit);
    EXPECT_TRUE(grown.bytes.isEmpty());
}

TEST(PhotoRules, MimeTypeAndUploadBody) {
    // An extension outside the table, such as gif, falls back to image/jpeg. A name with no dot is
    // taken whole as its extension, so "png" gives image/png.
    const std::pair<const char*, const char*> cases[] = {
        {"photo.webp", "image/webp"}, {"photo.PNG", "image/png"},  {"photo.jpeg", "image/jpeg"},
        {"photo.jpg", "image/jpeg"},  {"photo.gif", "image/jpeg"}, {"png", "image/png"}};
    for (const auto& [name, mime] : cases)
        EXPECT_EQ(photoMimeType(QString::fromUtf8(name)), QString::fromUtf8(mime)) << name;

    // The length is passed because the bytes are not text. Five bytes make eight base64 characters
    // with one "=" at the end, and the "/" shows the standard alphabet, not the URL one. The
    // comparison also fixes the order of the keys.
    const Json body = photoUploadBody({QStringLiteral("placa.png"), 5, QByteArray("\x89PNG\xff", 5)});
    EXPECT_EQ(body.dump(), R"({"filename":"placa.png","mime_type":"image/png","data_base64":"iVBOR/8="})");
}

TEST(Tracking, PhoneNormalisation) {
    // Non-digits go first, then leading zeros, then 55 is put in front unless already there: "0011
    // 5555-0000" becomes 1155550000 and then 551155550000. If nothing is left, as with "00", no
    // prefix is added.
    const std::pair<const char*, const char*> cases[] = {
        {"(11) 98765-4321", "5511987654321"},
        {"+55 11 98765-4321", "5511987654321"},
        {"0055 (11) 98765-4321", "5511987654321"},
        {"55 98765-4321", "55987654321"}, // digits that begin with 55 get no further prefix
        {"", ""},
        {"sem telefone", ""},
        {"00", ""},
        {"0011 5555-0000", "551155550000"},
        {"１２３", ""}, // full-width digits are not 0-9
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(normalizePhone(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
}

// Expected values produced by node's encodeURIComponent.
TEST(Tracking, UriComponentEncodingAndLink) {
    // Characters are encoded by their UTF-8 bytes: "ç" gives two, "€" three. The emoji is a
    // surrogate pair in a QString and must come out as one four-byte character, not as two halves.
    const std::pair<const char*, const char*> cases[] = {
        {"Acompanhe a situação da sua ordem de serviço #12: https://x.test/t/ab?c=1&d=2",
         "Acompanhe%20a%20situa%C3%A7%C3%A3o%20da%20sua%20ordem%20de%20servi%C3%A7o%20%2312%3A%20https%3A%2F%"
         "2Fx.test%2Ft%2Fab%3Fc%3D1%26d%3D2"},
        {"-_.!~*'()", "-_.!~*'()"},
        {"a+b=c/d;e,f@g$h", "a%2Bb%3Dc%2Fd%3Be%2Cf%40g%24h"},
        {"€ 😀 \n", "%E2%82%AC%20%F0%9F%98%80%20%0A"},
        {"[x]{y}|\\^`\"<>%", "%5Bx%5D%7By%7D%7C%5C%5E%60%22%3C%3E%25"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(encodeUriComponent(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;

    const Json o{{"number", 12}};
    const QString text = trackingMessage(o, QStringLiteral("https://x.test/t/ab"));
    EXPECT_EQ(text, QStringLiteral("Acompanhe a situação da sua ordem de serviço #12: https://x.test/t/ab"));
    const QUrl link = whatsAppLink(QStringLiteral("5511987654321"), QStringLiteral("a b'(c)!*~#ç"));
    // Compared fully encoded, because the default form of toString would decode some of the
    // escapes and hide a wrong one.
    EXPECT_EQ(link.toString(QUrl::FullyEncoded),
              QStringLiteral("https://wa.me/5511987654321?text=a%20b'(c)!*~%23%C3%A7"));
}

TEST(Tracking, CustomerOfAnOrderIsTheFirstWithItsId) {
    // Two customers share id 2, so the phone tells which of them was returned.
    const std::vector<Json> customers{
        {{"id", 1}, {"phone", "a"}}, {{"id", 2}, {"phone", "b"}}, {{"id", 2}, {"phone", "c"}}};
    EXPECT_EQ(field(*customerOf(Json{{"customer_id", 2}}, customers), "phone"), "b");
    EXPECT_EQ(customerOf(Json{{"customer_id", 3}}, customers), nullptr);
    // An order without customer_id belongs to nobody and gives null.
    EXPECT_EQ(customerOf(Json::object(), customers), nullptr);
}

} // namespace
