// GNOME's idle monitor through sd-bus: one idle watch for the whole run, and a user-active
// watch, which fires once, asked for each time the idle watch fires.
#include "wayland/gnome_idle.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <cstdint>

namespace {

constexpr char kService[] = "org.gnome.Mutter.IdleMonitor";
constexpr char kPath[] = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr char kInterface[] = "org.gnome.Mutter.IdleMonitor";

sd_bus* bus = nullptr;
sd_bus_slot* firedSlot = nullptr;
uint32_t idleWatch = 0;    // the monitor's number for our watch; 0: none
uint32_t activeWatch = 0;
bool activeWatchWanted = false;
GnomeIdleNews news{};

// The watch number in the reply to a call that added one, freeing the reply; 0 where the
// call failed.
uint32_t TakeWatch(int called, sd_bus_message*& reply) {
  uint32_t watch = 0;
  if (called < 0 || sd_bus_message_read(reply, "u", &watch) < 0) {
    watch = 0;
  }
  reply = sd_bus_message_unref(reply);
  return watch;
}

// Removes a watch the monitor still keeps.
void RemoveWatch(uint32_t& watch) {
  if (watch != 0) {
    sd_bus_call_method(bus, kService, kPath, kInterface, "RemoveWatch", nullptr, nullptr, "u",
                       watch);
    watch = 0;
  }
}

// A watch fired: the idle one (then the user-active one is wanted), or the user-active one.
int OnWatchFired(sd_bus_message* message, void*, sd_bus_error*) {
  uint32_t watch = 0;
  if (sd_bus_message_read(message, "u", &watch) < 0 || watch == 0) {
    return 0;
  }
  if (watch == idleWatch) {
    news.idled = true;
    activeWatchWanted = true;
  } else if (watch == activeWatch) {
    news.resumed = true;
    activeWatch = 0;
  }
  return 0;
}

}  // namespace

bool WatchGnomeIdle(unsigned timeoutMs) {
  sd_bus_message* reply = nullptr;
  if (sd_bus_open_user(&bus) < 0) {
    bus = nullptr;
    return false;
  }
  if (sd_bus_match_signal(bus, &firedSlot, kService, kPath, kInterface, "WatchFired",
                          OnWatchFired, nullptr) < 0 ||
      (idleWatch = TakeWatch(sd_bus_call_method(bus, kService, kPath, kInterface,
                                                "AddIdleWatch", nullptr, &reply, "t",
                                                static_cast<uint64_t>(timeoutMs)),
                             reply)) == 0) {
    StopWatchingGnomeIdle();
    return false;
  }
  return ReadGnomeIdle();
}

int GnomeIdleFd() { return bus != nullptr ? sd_bus_get_fd(bus) : -1; }

short GnomeIdleEvents() {
  constexpr short kRead = POLLIN;
  constexpr short kReadAndWrite = POLLIN | POLLOUT;
  if (bus == nullptr) {
    return 0;
  }
  return (sd_bus_get_events(bus) & POLLOUT) != 0 ? kReadAndWrite : kRead;
}

bool ReadGnomeIdle() {
  for (;;) {
    int processed = 0;
    while ((processed = sd_bus_process(bus, nullptr)) > 0) {
    }
    if (processed < 0) {
      return false;
    }
    if (!activeWatchWanted) {
      return true;
    }
    // Asked for here, not in the signal's handler, so that its answer is not awaited there;
    // what came meanwhile is read before the next wait.
    activeWatchWanted = false;
    RemoveWatch(activeWatch);
    sd_bus_message* reply = nullptr;
    activeWatch = TakeWatch(sd_bus_call_method(bus, kService, kPath, kInterface,
                                               "AddUserActiveWatch", nullptr, &reply, ""),
                            reply);
  }
}

GnomeIdleNews TakeGnomeIdleNews() {
  const GnomeIdleNews taken = news;
  news = {};
  return taken;
}

void StopWatchingGnomeIdle() {
  if (bus == nullptr) {
    return;
  }
  RemoveWatch(idleWatch);
  RemoveWatch(activeWatch);
  sd_bus_slot_unref(firedSlot);
  firedSlot = nullptr;
  sd_bus_flush_close_unref(bus);
  bus = nullptr;
}
