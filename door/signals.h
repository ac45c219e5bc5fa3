// The process signals a door reacts to. Handlers only note the signal and
// wake the door's wait through a pipe; the door acts on it at its next look
// (a hang-up ends the call as carrier loss; SIGTERM, SIGINT and SIGQUIT end
// it through ExitDoor).
// Fatal signals put the terminals' modes back before the process dies.
#pragma once

namespace door {

enum class DoorSignal { None, HangUp, Terminate };

void InstallDoorSignals();
// Read end of the wake-up pipe, to wait on; -1 when not installed.
int SignalWakeFd();
// The oldest signal not yet acted on; clears it.
DoorSignal TakeDoorSignal();

}  // namespace door
