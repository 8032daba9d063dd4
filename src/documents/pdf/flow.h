#pragma once

// The engine's inside: how a block is measured, laid out at a width, cut at a page break and painted.
// Documents are built with the functions of pdf.h; only the engine's own files include this header.

#include "documents/pdf/pdf.h"

#include <QPainter>
#include <QPointF>

#include <memory>
#include <optional>

class QPaintDevice;

namespace kd::pdf {

// What layout needs besides the blocks: the fonts, and the device whose resolution the text is
// measured at (the PDF writer, 72 dots per inch).
struct LayoutContext {
    const FontPair& fonts;
    QPaintDevice* device;

    QFont font(const TextStyle& style) const { return fonts.font(style.size, style.bold); }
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
