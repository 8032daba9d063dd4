#pragma once

namespace kd {

class StockController;
struct SubsystemSetup;

// The stock tab, its dialogs, and the owner's "Configurações da empresa" in the app bar.
StockController* installStock(SubsystemSetup& setup);

} // namespace kd
