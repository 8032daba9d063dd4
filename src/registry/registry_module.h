#pragma once

namespace kd {

class RegistryController;
struct SubsystemSetup;

// The customers, equipment and services tabs, their dialogs and their creation actions.
RegistryController* installRegistry(SubsystemSetup& setup);

} // namespace kd
