/*
 * Holds the checks and conversions behind photo uploads, WhatsApp sharing and customer lookup.
 * Photos pass through selectPhotos first, which reads the bytes that photoUploadBody later
 * encodes. A phone text passes through normalizePhone before whatsAppLink, which puts the number
 * into the link as given and encodes only the message. The functions keep no state between calls
 * beyond constant tables.
 */
#include "orders/order_rules.h"

namespace kd {

QString fileExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

// Filters in two passes: name and size decide first, then the number of free places. A file with a
// wrong format gets just that message, even when it is also too large.
PhotoSelection selectPhotos(std::vector<PickedFile> picked, int remaining) {
    static const QStringList formats{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                     QStringLiteral("webp")};
    PhotoSelection out;
    for (auto& file : picked) {
        if (!formats.contains(fileExtension(file.name))) {
            out.messages << QStringLiteral("Formato não aceito: ") + file.name +
                                QStringLiteral(". Use JPG, PNG ou WebP.");
            continue;
        }
        if (file.size > photoSizeLimit) {
            out.messages << file.name + QStringLiteral(" excede o limite de 5 MB.");
            continue;
        }
        out.accepted.push_back(std::move(file));
    }
    // Clamped before the cast, because a negative count would turn into a huge size_t and let
    // every file through. With 2 places and 5 accepted files, the first 2 stay and one message
    // covers the other 3.
    const auto places = static_cast<size_t>(std::max(remaining, 0));
    if (out.accepted.size() > places) {
        out.messages << QStringLiteral("Você pode adicionar até %1 foto(s) nesta OS.").arg(remaining);
        out.accepted.resize(places);
    }
    // Only now, with name and size checked, is anything read.
    for (auto& file : out.accepted)
        readPickedFile(file, photoSizeLimit);
    return out;
}

QString photoMimeType(const QString& name) {
    const QString extension = fileExtension(name);
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

Json photoUploadBody(const PickedFile& file) {
    return Json{{"filename", file.name.toStdString()},
                {"mime_type", photoMimeType(file.name).toStdString()},
                {"data_base64", file.bytes.toBase64().toStdString()}};
}

int freePhotoPlaces(const Json& order) {
    const Json& photos = field(order, "photos");
    const int count = photos.is_array() ? static_cast<int>(photos.size()) : 0;
    return std::max(photosPerOrder - count, 0);
}

QString normalizePhone(const QString& phone) {
    QString digits;
    for (const QChar c : phone) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    // Runs on bare digits, so "0055 (11) 5550-0000" and "(11) 5550-0000" both become
    // "551155500000". Text without digits stays empty, which shareOrderTracking takes as a missing
    // phone.
    if (digits.startsWith(QLatin1String("00")))
        digits.remove(0, 2);
    if (!digits.isEmpty() && !digits.startsWith(QLatin1String("55")))
        digits.prepend(QLatin1String("55"));
    return digits;
}

QString encodeUriComponent(const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    // Three characters per byte is the worst case, so the string never has to grow in the loop.
    out.reserve(utf8.size() * 3);
    for (const char byte : utf8) {
        // Where char is signed, bytes above 0x7F are negative and would give a negative index into
        // hex. As unsigned, "ç" (C3 A7) becomes "%C3%A7".
        const auto c = static_cast<unsigned char>(byte);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          QByteArrayView("-_.!~*'()").contains(static_cast<char>(c));
        if (kept) {
            out += QLatin1Char(static_cast<char>(c));
        } else {
            out += u'%';
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xF]);
        }
    }
    return out;
}

QString trackingMessage(const Json& order, const QString& link) {
    return QStringLiteral("Acompanhe a situação da sua ordem de serviço #") +
           textForm(field(order, "number")) + QStringLiteral(": ") + link;
}

QUrl whatsAppLink(const QString& number, const QString& message) {
    return QUrl(QStringLiteral("https://wa.me/") + number + QStringLiteral("?text=") +
                    encodeUriComponent(message),
                QUrl::StrictMode);
}

const Json* customerOf(const Json& order, const std::vector<Json>& customers) {
    const Json& id = field(order, "customer_id");
    // Without this check an order with no customer would match a customer whose id is null too.
    if (id.is_null())
        return nullptr;
    for (const auto& customer : customers) {
        if (field(customer, "id") == id)
            return &customer;
    }
    return nullptr;
}

std::optional<size_t> customerIndexOf(const Json& order, const RecordList& customers) {
    const Json& id = field(order, "customer_id");
    if (id.is_null())
        return std::nullopt;
    for (size_t i = 0; i < customers.size(); ++i) {
        // Compares just the id of each row; customerOf then fetches the one record that matched.
        if (customers.value(i, "id") == id)
            return i;
    }
    return std::nullopt;
}

const Json* customerOf(const Json& order, const RecordList& customers) {
    const auto i = customerIndexOf(order, customers);
    return i ? &customers[*i] : nullptr;
}

} // namespace kd
