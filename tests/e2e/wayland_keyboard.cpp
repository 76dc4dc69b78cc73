// A keyboard for the Wayland tests that types fast and types anything: it adds a virtual
// keyboard to the seat, says "ready", then takes one command a line from standard input:
// "type HEX" (UTF-8 text in hexadecimal, each character a key of its own, control
// characters too), "key NAME" (a keysym by name: Return, BackSpace...) or "ctrl NAME" (that
// key with Control held), each sent and seen by the compositor before it answers "done" (or
// "lost" where the compositor is gone). Each new character or key gets a key of its own in a
// keymap sent anew. It types 5,000 keys a second at most, 25 times a fast typist, which a
// client drawing frames of some 10 ms still reads as they come (a compositor holds 4 KiB of
// events for a client, and cuts off one that lets more wait). The keyboard goes at the end
// of input.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "virtual-keyboard-client-protocol.h"

namespace {

wl_display* display = nullptr;
wl_seat* seat = nullptr;
zwp_virtual_keyboard_manager_v1* manager = nullptr;
zwp_virtual_keyboard_v1* keyboard = nullptr;
std::vector<std::string> keysyms;  // the keymap's keys, by name, from evdev code 1
uint32_t time = 0;

// XKB's keycodes are evdev's and this; Control's modifier bit in the keymap's own order.
constexpr uint32_t kEvdevOffset = 8;
constexpr uint32_t kControlMask = 1U << 2;
constexpr uint32_t kKeyFormatXkbV1 = 1;
constexpr uint32_t kPressed = 1;
constexpr uint32_t kReleased = 0;
// Keys sent at a time, then the compositor waited on and a pause: 5,000 keys a second.
constexpr int kKeysAWait = 50;
constexpr std::chrono::milliseconds kPause{10};

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr) {
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

// Sends a keymap with a key for each keysym so far.
void SendKeymap() {
  std::string text = "xkb_keymap {\nxkb_keycodes \"t\" {\nminimum = 8;\nmaximum = " +
                     std::to_string(keysyms.size() + kEvdevOffset + 1) + ";\n";
  for (std::size_t i = 0; i < keysyms.size(); ++i) {
    text += "<K" + std::to_string(i + 1) + "> = " + std::to_string(i + 1 + kEvdevOffset) + ";\n";
  }
  text += "};\nxkb_types \"t\" { include \"complete\" };\n"
          "xkb_compatibility \"t\" { include \"complete\" };\nxkb_symbols \"t\" {\n";
  for (std::size_t i = 0; i < keysyms.size(); ++i) {
    text += "key <K" + std::to_string(i + 1) + "> { [ " + keysyms[i] + " ] };\n";
  }
  text += "};\n};\n";
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text.c_str(), text.size() + 1) != static_cast<ssize_t>(text.size() + 1)) {
    std::perror("wayland-keyboard: keymap");
    std::exit(1);
  }
  zwp_virtual_keyboard_v1_keymap(keyboard, kKeyFormatXkbV1, fd, static_cast<uint32_t>(text.size() + 1));
  close(fd);
}

// The evdev code of the key for this keysym, a new one (and a new keymap) where it has none.
uint32_t KeyFor(const std::string& keysym) {
  for (std::size_t i = 0; i < keysyms.size(); ++i) {
    if (keysyms[i] == keysym) {
      return static_cast<uint32_t>(i + 1);
    }
  }
  keysyms.push_back(keysym);
  SendKeymap();
  return static_cast<uint32_t>(keysyms.size());
}

// Presses and lets go of the key for this keysym; with Control held, where asked.
void Press(const std::string& keysym, bool control) {
  const uint32_t key = KeyFor(keysym);
  if (control) {
    zwp_virtual_keyboard_v1_modifiers(keyboard, kControlMask, 0, 0, 0);
  }
  zwp_virtual_keyboard_v1_key(keyboard, ++time, key, kPressed);
  zwp_virtual_keyboard_v1_key(keyboard, ++time, key, kReleased);
  if (control) {
    zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
  }
}

// The characters of UTF-8 text as keysym names ("U" and the code point).
std::vector<std::string> Keysyms(const std::string& text) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    uint32_t point = length == 1 ? lead : lead & (0x7fU >> length);
    for (int j = 1; j < length && i + j < text.size(); ++j) {
      point = point << 6 | (static_cast<unsigned char>(text[i + j]) & 0x3fU);
    }
    char name[16];
    std::snprintf(name, sizeof name, "U%04X", point);
    names.emplace_back(name);
    i += static_cast<std::size_t>(length);
  }
  return names;
}

// Text from hexadecimal.
std::string FromHex(const char* hex) {
  std::string text;
  for (; hex[0] != '\0' && hex[1] != '\0' && hex[0] != '\n'; hex += 2) {
    text += static_cast<char>(std::strtoul(std::string(hex, 2).c_str(), nullptr, 16));
  }
  return text;
}

}  // namespace

int main() {
  display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fputs("wayland-keyboard: no compositor\n", stderr);
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, nullptr);
  wl_display_roundtrip(display);
  if (manager == nullptr || seat == nullptr) {
    std::fputs("wayland-keyboard: no virtual keyboards here\n", stderr);
    return 1;
  }
  keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
  KeyFor("Shift_L");
  wl_display_roundtrip(display);
  std::puts("ready");
  std::fflush(stdout);
  char* line = nullptr;
  std::size_t size = 0;
  while (getline(&line, &size, stdin) > 0) {
    char name[64] = "";
    if (std::strncmp(line, "type ", 5) == 0) {
      int sent = 0;
      for (const std::string& keysym : Keysyms(FromHex(line + 5))) {
        Press(keysym, false);
        if (++sent % kKeysAWait == 0) {
          if (wl_display_roundtrip(display) < 0) {
            break;
          }
          std::this_thread::sleep_for(kPause);
        }
      }
    } else if (std::sscanf(line, "key %63s", name) == 1) {
      Press(name, false);
    } else if (std::sscanf(line, "ctrl %63s", name) == 1) {
      Press(name, true);
    }
    std::puts(wl_display_roundtrip(display) >= 0 ? "done" : "lost");
    std::fflush(stdout);
  }
  free(line);
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
