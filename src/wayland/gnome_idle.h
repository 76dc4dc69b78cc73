// The seat's idleness where GNOME's compositor tells it on the session bus instead of through
// a Wayland protocol: mutter's org.gnome.Mutter.IdleMonitor. Its idle watch fires once the
// seat has idled as long as asked (mutter holds it back while the session inhibits idleness:
// a playing video, a presentation), a user-active watch when the seat is in use again.
#pragma once

// What the idle monitor has told since last asked.
struct GnomeIdleNews {
  bool idled;
  bool resumed;
};

// Connects to the session bus and asks the idle monitor to tell when the seat has been idle
// this long; false where there is no session bus or no idle monitor on it.
bool WatchGnomeIdle(unsigned timeoutMs);

// The descriptor the bus's messages come on, and the poll events it waits for; -1 while
// nothing is watched.
int GnomeIdleFd();
short GnomeIdleEvents();

// Reads and handles what has come on the bus; false where the bus is lost.
bool ReadGnomeIdle();

// What has come since the last call, and forgets it.
GnomeIdleNews TakeGnomeIdleNews();

// Removes the watches and leaves the bus.
void StopWatchingGnomeIdle();
