#pragma once

namespace kd {

class ReportsController;
struct SubsystemSetup;

// The reports tab and its preview.
ReportsController* installReports(SubsystemSetup& setup);

} // namespace kd
