#pragma once

namespace kd {

class NfeController;
struct SubsystemSetup;

// The NF-e history tab, the import's dialogs and the import operation the stock tab starts.
NfeController* installNfe(SubsystemSetup& setup);

} // namespace kd
