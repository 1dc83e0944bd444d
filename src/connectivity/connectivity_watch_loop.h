#pragma once

#include <chrono>

#include "framework/core/app_handle.h"
#include "src/connectivity/connectivity_context.h"

namespace kivo {

// The waits after a probe, measured from its end.
inline constexpr std::chrono::milliseconds WAIT_AFTER_REACHABLE = std::chrono::seconds(15);
inline constexpr std::chrono::milliseconds WAIT_AFTER_UNREACHABLE = std::chrono::seconds(3);

// The connectivity monitor: probes the configured server at once and then forever, waiting
// 15 s after a reachable and 3 s after an unreachable result on the run time's clock. It
// reads `server_url` afresh every cycle and holds no lock while probing. A probe's failure
// never stops it; a marked configuration lock (a fatal error) ends the task, and the run
// time's shutdown abandons it wherever it waits. Between probes it is only a pending timer:
// no worker is held. Start it as a task of the run time.
hostkit::Task<void> connectivity_watch_loop(ConnectivityContext context);

hostkit::Task<void> connectivity_watch_loop(hostkit::AppHandle app);

// How long the monitor, when the program starts, leaves the first probe to the start page.
inline constexpr std::chrono::milliseconds FIRST_PROBE_GRACE = std::chrono::seconds(5);
inline constexpr std::chrono::milliseconds FIRST_PROBE_POLL = std::chrono::milliseconds(50);

// The start page checks the server itself soon after the program starts (check_server_reachable
// after its 500 ms wait); a monitor probing at once as well would ask the server twice within
// a second. So before its loop the monitor waits up to FIRST_PROBE_GRACE for a completed probe
// of anyone's (a known reachability). One that comes stands for the monitor's first probe: the
// monitor waits after it as after its own (15 s or 3 s) and returns. Without one it returns when
// the grace has passed, and the loop probes at once.
hostkit::Task<void> await_first_probe(ConnectivityContext context);

}  // namespace kivo
