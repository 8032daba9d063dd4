#pragma once

#include <QColor>

// The colours the printed documents share: the work order and the reports look like one family.
namespace kd::palette {

inline const QColor darkTeal(0x00, 0x4D, 0x40);
inline const QColor teal(0x00, 0x79, 0x6B);
inline const QColor headerTeal(0x00, 0x69, 0x5C);
inline const QColor labelGrey(0x61, 0x61, 0x61);
// The thin lines between table cells and under sections.
inline const QColor lineGrey(0xE0, 0xE0, 0xE0);

} // namespace kd::palette
