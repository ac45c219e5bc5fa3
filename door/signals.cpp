#include "door/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "door/terminal_modes.h"

namespace door {

namespace {

volatile sig_atomic_t g_hangUp = 0;
volatile sig_atomic_t g_terminate = 0;
int g_wake[2] = {-1, -1};

void Wake() {
  if (g_wake[1] >= 0) {
    char b = 1;
    ssize_t ignored = write(g_wake[1], &b, 1);
    (void)ignored;
  }
}

void OnHangUp(int) {
  g_hangUp = 1;
  Wake();
}

void OnTerminate(int) {
  g_terminate = 1;
  Wake();
}

void OnFatal(int sig) {
  RestoreAllTerminals();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = handler == OnFatal ? SA_RESETHAND : 0;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallDoorSignals() {
  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  signal(SIGPIPE, SIG_IGN);  // a broken output is seen as an error of the write
  Handle(SIGHUP, OnHangUp);
  // SIGQUIT too: its default would drop a carried weapon and leave a core.
  for (int sig : {SIGTERM, SIGINT, SIGQUIT}) Handle(sig, OnTerminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Handle(sig, OnFatal);
  static bool atExit = false;
  if (!atExit) std::atexit(RestoreAllTerminals);  // an exit() that bypasses ExitDoor
  atExit = true;
}

int SignalWakeFd() { return g_wake[0]; }

DoorSignal TakeDoorSignal() {
  if (!g_hangUp && !g_terminate) return DoorSignal::None;  // the common case: no system call
  if (g_wake[0] >= 0) {
    char buf[64];
    while (read(g_wake[0], buf, sizeof buf) > 0) {
    }
  }
  if (g_hangUp) {
    g_hangUp = 0;
    return DoorSignal::HangUp;
  }
  if (g_terminate) {
    g_terminate = 0;
    return DoorSignal::Terminate;
  }
  return DoorSignal::None;
}

}  // namespace door
