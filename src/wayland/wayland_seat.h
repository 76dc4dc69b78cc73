// The seat as the Wayland saver hears it: the input that ends a showing, and the seat's idle
// notifications where the compositor gives them.
#pragma once

#include <wayland-client.h>

struct ext_idle_notifier_v1;
struct org_kde_kwin_idle;

// What the seat has told since last asked.
struct SeatNews {
  bool activity;   // a key or button pressed, a touch, a wheel turned, a real pointer move
  bool takenOver;  // the keyboard or pointer left our surfaces for someone else's: a lock
  bool idled;
  bool resumed;
};

// Lets a protocol object go: released, so that the compositor keeps nothing of it, where its
// version has that request; else only forgotten here.
template <typename Object, void (*release)(Object*), void (*destroy)(Object*), int since>
void LetGo(Object* object) {
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(object)) >= static_cast<uint32_t>(since)) {
    release(object);
  } else {
    destroy(object);
  }
}

// The seat's version bound: keyboard repeat information and the seat's release.
constexpr unsigned kSeatVersion = 5;

// Listens to the seat's keyboard, pointer and touch as they come and go; typing, its keys go
// to the lock's password too, read through the compositor's keymap.
void ListenToSeat(wl_seat* seat, bool typing);

// Asks to be told when the seat has been idle this long, through the newer notifier where
// the compositor has it, else the older one; false where neither is given or no seat is.
bool WatchSeatIdle(ext_idle_notifier_v1* notifier, org_kde_kwin_idle* olderNotifier,
                   unsigned timeoutMs);

// True once the keyboard or the pointer has left a surface of ours for no other of ours:
// news of another of ours taking it may still be on its way.
bool DeviceLeftUs();

// What has come since the last call, and forgets it.
SeatNews TakeSeatNews();

// Lets go of the seat's devices, the idle watch and the seat.
void ReleaseSeat();
