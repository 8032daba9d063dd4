#pragma once

#include "app/dialog_form.h"

#include <QImage>
#include <QStringList>
#include <QUrl>

namespace kd {

// A dialog that offers a list of options (ChoiceDialog.qml); a tap on one chooses it and closes.
class ChoiceForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QStringList options READ options CONSTANT)
public:
    ChoiceForm(QString title, QStringList options, QObject* parent = nullptr);
    const QStringList& options() const { return m_options; }
    int chosen() const { return m_chosen; }
    Q_INVOKABLE void choose(int index);

private:
    QStringList m_options;
    int m_chosen = -1;
};

// A photo made ready for its dialog: decoded, scaled down to fit 760 × 620 (drawn at up to twice that
// for sharp screens) and encoded as a PNG data address; or why it could not be.
struct PreparedPhoto {
    QUrl source;
    QSize displaySize;
    QString failure;
};

// From the photo's bytes in base64, as the backend sends them. Pure and slow for a large picture: run
// it off the UI thread. The decoder scales while it reads, so a large JPEG is never decoded whole.
PreparedPhoto preparePhoto(const QByteArray& base64);
PreparedPhoto preparePhoto(const QImage& image);

// One photo of an order (PhotoDialog.qml), scaled down to fit 760 × 620.
class PhotoForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source CONSTANT)
    Q_PROPERTY(int displayWidth READ displayWidth CONSTANT)
    Q_PROPERTY(int displayHeight READ displayHeight CONSTANT)
public:
    static constexpr int maxWidth = 760;
    static constexpr int maxHeight = 620;

    PhotoForm(QString title, const PreparedPhoto& photo, QObject* parent = nullptr);
    PhotoForm(QString title, const QImage& image, QObject* parent = nullptr);
    const QUrl& source() const { return m_source; }
    int displayWidth() const { return m_size.width(); }
    int displayHeight() const { return m_size.height(); }

private:
    QUrl m_source;
    QSize m_size;
};

} // namespace kd
