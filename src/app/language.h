#pragma once

namespace kd {

// Makes Brazilian Portuguese the application's language: the default locale (day and month names,
// first day of the week, number forms) and Qt's own translations (standard buttons, the HTTP
// client's error texts). Call once, after the application object exists. False when Qt's Portuguese
// catalogue was not found (the program still runs, with Qt's own texts in English).
bool useBrazilianPortuguese();

} // namespace kd
