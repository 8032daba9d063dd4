#pragma once

// The engine's inside: how a block is measured, laid out at a width, cut at a page break and painted.
// Documents are built with the functions of pdf.h; only the engine's own files include this header.

#include "documents/pdf/pdf.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPointF>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPaintDevice;

namespace kd::pdf {

// Sizes that differ by less than this fit: rounding in the layout never pushes a block to the next page.
constexpr qreal kTolerance = 0.001;

// What layout needs besides the blocks: the fonts, and the device whose resolution the text is
// measured at (the PDF writer, 72 dots per inch). It keeps what one layout measures again and again:
// each style's font and line metrics, and the widths of the texts set in it (a long table repeats
// many of its texts).
class LayoutContext {
public:
    LayoutContext(const FontPair& fonts, QPaintDevice* device) : m_fonts(fonts), m_device(device) {}

    // A style's font with the height and ascent of one of its lines, as QTextLayout sets them.
    struct Face {
        QFont font;
        QFontMetricsF metrics;
        qreal lineHeight = 0;
        qreal ascent = 0;
        mutable QHash<QString, qreal> widths;
        // Per UTF-16 code unit: 0 not yet asked, 1 drawn by this font, 2 needs a fallback font.
        mutable std::vector<quint8> coverage;
    };

    QPaintDevice* device() const { return m_device; }
    const Face& face(const TextStyle& style) const;
    QFont font(const TextStyle& style) const { return face(style).font; }
    // The advance of `text` on one line (kerning included), measured once per face and text.
    qreal width(const Face& face, const QString& text) const;
    // Whether every character of `text` is drawn by the face's own font, so that a line of it has
    // the face's line metrics.
    bool covers(const Face& face, const QString& text) const;

private:
    const FontPair& m_fonts;
    QPaintDevice* m_device;
    struct Key {
        qreal size;
        bool bold;
    };
    mutable std::vector<std::pair<Key, std::unique_ptr<Face>>> m_faces;
};

class Placed;
using PlacedPtr = std::shared_ptr<const Placed>;

// A placed block cut in two at a page break: `head` ends the page, `tail` starts the next one.
struct Split {
    PlacedPtr head;
    PlacedPtr tail;
};

// A block laid out at a width: its height is known and it can be painted.
class Placed {
public:
    explicit Placed(qreal height) : m_height(height) {}
    virtual ~Placed() = default;

    qreal height() const { return m_height; }
    virtual void paint(QPainter& painter, QPointF topLeft) const = 0;

    // Cuts the block so that the head is at most `available` high. None when no cut fits, so the whole
    // block moves to the next page. With `mustProgress` (the block is at the top of an empty page) the
    // head holds at least the first piece that cannot be cut, even when that piece is too high.
    virtual std::optional<Split> split(qreal available, bool mustProgress) const;

private:
    qreal m_height;
};

class Block {
public:
    virtual ~Block() = default;

    // The width the content wants without wrapping.
    virtual qreal naturalWidth(const LayoutContext& context) const = 0;
    virtual PlacedPtr layout(const LayoutContext& context, qreal width) const = 0;
};

// A placed block of zero height that paints nothing (what is left of a gap after a page break).
PlacedPtr emptyPlaced();

} // namespace kd::pdf
