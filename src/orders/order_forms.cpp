#include "orders/order_forms.h"

#include <QBuffer>
#include <QImageReader>

namespace kd {

ChoiceForm::ChoiceForm(QString title, QStringList options, QObject* parent)
    : DialogForm(QStringLiteral("ChoiceDialog"), parent), m_options(std::move(options)) {
    setTitle(title);
}

void ChoiceForm::choose(int index) {
    if (index < 0 || index >= m_options.size())
        return;
    m_chosen = index;
    accept();
}

namespace {

// The picture's size on screen: only ever scaled down, keeping its proportions.
QSize displaySizeOf(QSize size) {
    if (size.width() > PhotoForm::maxWidth || size.height() > PhotoForm::maxHeight)
        size.scale(PhotoForm::maxWidth, PhotoForm::maxHeight, Qt::KeepAspectRatio);
    return size;
}

// Drawn at twice the size on screen at most, for sharp high-density screens.
QSize drawnSizeOf(QSize size) {
    const QSize bound(2 * PhotoForm::maxWidth, 2 * PhotoForm::maxHeight);
    if (size.width() > bound.width() || size.height() > bound.height())
        size.scale(bound, Qt::KeepAspectRatio);
    return size;
}

PreparedPhoto encoded(const QImage& drawn, QSize display) {
    // Handed to QML as a PNG data address: the decoded picture, whatever format it came in.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    drawn.save(&buffer, "PNG");
    return {
        QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())), display, {}};
}

} // namespace

PreparedPhoto preparePhoto(const QByteArray& base64) {
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {{}, {}, QStringLiteral("A foto recebida não está em base64.")};
    QBuffer source;
    source.setData(*decoded);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(drawnSizeOf(size));
    QImage image = reader.read();
    // A payload that is no picture would open an empty dialog; say so instead.
    if (image.isNull())
        return {{}, {}, QStringLiteral("A foto recebida não é uma imagem.")};
    if (!size.isValid())
        return preparePhoto(image);
    return encoded(image, displaySizeOf(size));
}

PreparedPhoto preparePhoto(const QImage& image) {
    const QSize drawn = drawnSizeOf(image.size());
    return encoded(drawn == image.size() ? image
                                         : image.scaled(drawn, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                   displaySizeOf(image.size()));
}

PhotoForm::PhotoForm(QString title, const PreparedPhoto& photo, QObject* parent)
    : DialogForm(QStringLiteral("PhotoDialog"), parent), m_source(photo.source), m_size(photo.displaySize) {
    setTitle(title);
}

PhotoForm::PhotoForm(QString title, const QImage& image, QObject* parent)
    : PhotoForm(std::move(title), preparePhoto(image), parent) {}

} // namespace kd
