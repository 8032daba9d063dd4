#pragma once

#include "app/ui.h"
#include "common/json.h"
#include "common/record_list.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace kd {

inline constexpr qint64 photoSizeLimit = 5LL * 1024 * 1024;
inline constexpr int photosPerOrder = 10;

// The picked files that may be uploaded, and the messages for the others, in picker order; at most
// `remaining` files are kept.
struct PhotoSelection {
    std::vector<PickedFile> accepted;
    QStringList messages;
};
PhotoSelection selectPhotos(std::vector<PickedFile> picked, int remaining);

// The part of a file name after its last ".", lower-cased (the whole name when it has none).
QString fileExtension(const QString& name);
// "image/png", "image/webp", or "image/jpeg" for anything else.
QString photoMimeType(const QString& name);
// The upload body of one photo.
Json photoUploadBody(const PickedFile& file);

// Free photo places on an order: 10 minus its photos, not below 0.
int freePhotoPlaces(const Json& order);

// Digits only, a leading "00" dropped, "55" put in front when missing.
QString normalizePhone(const QString& phone);

// Percent-encoding of a URI component: letters, digits and - _ . ! ~ * ' ( ) stay; everything
// else becomes the %XX escapes of its UTF-8 bytes.
QString encodeUriComponent(const QString& text);

// "Acompanhe a situação da sua ordem de serviço #<number>: <link>".
QString trackingMessage(const Json& order, const QString& link);

// WhatsApp's click-to-chat link for a normalised number and an unencoded message.
QUrl whatsAppLink(const QString& number, const QString& message);

// The first customer whose `id` equals the order's `customer_id`, or null.
const Json* customerOf(const Json& order, const std::vector<Json>& customers);
const Json* customerOf(const Json& order, const RecordList& customers);
// The index of that customer, without building the record.
std::optional<size_t> customerIndexOf(const Json& order, const RecordList& customers);

} // namespace kd
