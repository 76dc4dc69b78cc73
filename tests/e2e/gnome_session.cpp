// GNOME's session around a headless mutter, for the Wayland saver's tests. It stands in for
// the session manager on the session bus, shaped as GNOME's where mutter reads it (the
// org.gnome.SessionManager object's InhibitedActions property, and IsInhibited), and types
// through mutter's RemoteDesktop, whose session ends with the connection that made it. It
// says "ready", then takes one command a line, each done before "done" is said:
// "inhibit" (idleness held, as a playing video holds it), "release", "key" (Shift pressed
// and released). It ends at the end of its input.
#include <linux/input-event-codes.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kSessionManager[] = "org.gnome.SessionManager";
constexpr char kSessionManagerPath[] = "/org/gnome/SessionManager";
// GNOME's inhibitor flag for idleness.
constexpr uint32_t kInhibitIdle = 8;

sd_bus* bus = nullptr;
uint32_t inhibited = 0;
std::string typingSession;
int unanswered = 0;  // calls of ours whose answers have not come

int GetInhibitedActions(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                        void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "u", inhibited);
}

int OnIsInhibited(sd_bus_message* call, void*, sd_bus_error*) {
  uint32_t flags = 0;
  const int read = sd_bus_message_read(call, "u", &flags);
  return read < 0 ? read : sd_bus_reply_method_return(call, "b", (inhibited & flags) != 0);
}

const sd_bus_vtable kSessionManagerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("InhibitedActions", "u", GetInhibitedActions, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_METHOD("IsInhibited", "u", "b", OnIsInhibited, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// Holds or releases idleness, as GNOME's session manager tells it.
void Inhibit(uint32_t actions) {
  inhibited = actions;
  sd_bus_emit_properties_changed(bus, kSessionManagerPath, kSessionManager, "InhibitedActions",
                                 nullptr);
}

// Waits for mutter's RemoteDesktop on the bus, which it may name after its Wayland socket is
// there; false where it has not come within the wait.
bool AwaitMutter() {
  constexpr int kTries = 100;
  constexpr useconds_t kTryApartUs = 100000;  // ten seconds in all
  for (int tried = 0; tried < kTries; ++tried) {
    sd_bus_message* reply = nullptr;
    int owned = 0;
    const bool asked =
        sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                           "org.gnome.Mutter.RemoteDesktop") >= 0 &&
        sd_bus_message_read(reply, "b", &owned) >= 0;
    sd_bus_message_unref(reply);
    if (asked && owned != 0) {
      return true;
    }
    usleep(kTryApartUs);
  }
  return false;
}

// Starts a RemoteDesktop session of mutter's on this connection; false where it cannot.
bool StartTyping() {
  sd_bus_message* reply = nullptr;
  const char* path = nullptr;
  if (sd_bus_call_method(bus, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                         "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, &reply,
                         "") < 0 ||
      sd_bus_message_read(reply, "o", &path) < 0) {
    sd_bus_message_unref(reply);
    return false;
  }
  typingSession = path;
  sd_bus_message_unref(reply);
  return sd_bus_call_method(bus, "org.gnome.Mutter.RemoteDesktop", typingSession.c_str(),
                            "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr, nullptr,
                            "") >= 0;
}

int OnAnswer(sd_bus_message*, void*, sd_bus_error*) {
  --unanswered;
  return 0;
}

// Presses and releases Shift. The calls are not awaited in place: mutter asks the session
// manager, on this same connection, about the activity they make before it answers.
void TypeKey() {
  for (const int pressed : {1, 0}) {
    if (sd_bus_call_method_async(bus, nullptr, "org.gnome.Mutter.RemoteDesktop",
                                 typingSession.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
                                 "NotifyKeyboardKeycode", OnAnswer, nullptr, "ub",
                                 static_cast<uint32_t>(KEY_LEFTSHIFT), pressed) >= 0) {
      ++unanswered;
    }
  }
}

// Answers what comes on the bus until our calls are answered; false where the bus fails.
bool ServeUntilAnswered() {
  while (unanswered > 0) {
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    if (unanswered > 0 && sd_bus_wait(bus, UINT64_MAX) < 0) {
      return false;
    }
  }
  return true;
}

// Answers what comes on the bus until a line comes on standard input; false at its end.
bool ServeUntilLine(std::array<char, 64>& line) {
  for (;;) {
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    std::array<pollfd, 2> watched{
        {{STDIN_FILENO, POLLIN, 0}, {sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}}};
    if (poll(watched.data(), watched.size(), -1) < 0) {
      return false;
    }
    if (watched[0].revents != 0) {
      return std::fgets(line.data(), line.size(), stdin) != nullptr;
    }
  }
}

}  // namespace

int main() {
  if (sd_bus_open_user(&bus) < 0 ||
      sd_bus_add_object_vtable(bus, nullptr, kSessionManagerPath, kSessionManager,
                               kSessionManagerTable, nullptr) < 0 ||
      sd_bus_request_name(bus, kSessionManager, 0) < 0 || !AwaitMutter() || !StartTyping()) {
    std::fputs("gnome-session: no session bus, or no mutter on it\n", stderr);
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::puts("ready");
  std::array<char, 64> line{};
  while (ServeUntilLine(line)) {
    if (std::strncmp(line.data(), "inhibit", 7) == 0) {
      Inhibit(kInhibitIdle);
    } else if (std::strncmp(line.data(), "release", 7) == 0) {
      Inhibit(0);
    } else if (std::strncmp(line.data(), "key", 3) == 0) {
      TypeKey();
    }
    sd_bus_flush(bus);
    if (!ServeUntilAnswered()) {
      return 1;
    }
    std::puts("done");
  }
  sd_bus_flush_close_unref(bus);
  return 0;
}
