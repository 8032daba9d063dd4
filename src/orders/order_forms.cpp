#include "orders/order_forms.h"

#include <QBuffer>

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

PhotoForm::PhotoForm(QString title, const QImage& image, QObject* parent)
    : DialogForm(QStringLiteral("PhotoDialog"), parent) {
    setTitle(title);
    // Only ever scaled down, keeping the picture's proportions.
    QSize size = image.size();
    if (size.width() > maxWidth || size.height() > maxHeight)
        size.scale(maxWidth, maxHeight, Qt::KeepAspectRatio);
    m_size = size;
    // Handed to QML as a PNG data address: the decoded picture, whatever format it came in.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    m_source = QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
}

} // namespace kd
