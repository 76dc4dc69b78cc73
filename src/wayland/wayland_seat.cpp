// The seat's input and idle notifications. Any key, button, touch or wheel, or a pointer
// moved beyond a few pixels from where it was first seen, is activity; the keyboard's keymap
// is never read (a compositor may send none at all), as no key needs a name to end a showing.
#include "wayland/wayland_seat.h"

#include <unistd.h>

#include <cstdlib>

#include "app/run.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

namespace {

wl_seat* seat = nullptr;
wl_keyboard* keyboard = nullptr;
wl_pointer* pointer = nullptr;
wl_touch* touch = nullptr;
ext_idle_notification_v1* idleNotification = nullptr;
org_kde_kwin_idle_timeout* olderIdleTimeout = nullptr;
SeatNews news{};

// Where the pointer was first seen in this showing: on which surface, at which point.
wl_surface* pointerSurface = nullptr;
int pointerX = 0;
int pointerY = 0;

// Notes a pointer position on a surface: the first one seen is where it rests; activity once
// it is on another surface or beyond the slack round that point.
void NotePointerAt(wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  const int atX = wl_fixed_to_int(x);
  const int atY = wl_fixed_to_int(y);
  if (pointerSurface == nullptr) {
    pointerSurface = surface;
    pointerX = atX;
    pointerY = atY;
    return;
  }
  news.activity = news.activity || surface != pointerSurface ||
                  std::abs(atX - pointerX) > kMouseSlackPixels ||
                  std::abs(atY - pointerY) > kMouseSlackPixels;
}

void OnKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state) {
  news.activity = news.activity || state == WL_KEYBOARD_KEY_STATE_PRESSED;
}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboardListener{OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                             OnKey,    OnModifiers,     OnRepeatInfo};

// The surface of the last enter, which motion events do not name.
wl_surface* enteredSurface = nullptr;

// The pointer is hidden over our surfaces: nothing but the picture shows.
void OnPointerEnter(void*, wl_pointer* device, uint32_t serial, wl_surface* surface,
                    wl_fixed_t x, wl_fixed_t y) {
  wl_pointer_set_cursor(device, serial, nullptr, 0, 0);
  enteredSurface = surface;
  NotePointerAt(surface, x, y);
}
void OnPointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void OnPointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  NotePointerAt(enteredSurface, x, y);
}
void OnButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
  news.activity = news.activity || state == WL_POINTER_BUTTON_STATE_PRESSED;
}
void OnAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) { news.activity = true; }
// The seat is bound at kSeatVersion, which has no pointer frames nor finer axis events.
const wl_pointer_listener kPointerListener{.enter = OnPointerEnter,
                                           .leave = OnPointerLeave,
                                           .motion = OnPointerMotion,
                                           .button = OnButton,
                                           .axis = OnAxis};

void OnTouchDown(void*, wl_touch*, uint32_t, uint32_t, wl_surface*, int32_t, wl_fixed_t,
                 wl_fixed_t) {
  news.activity = true;
}
void OnTouchUp(void*, wl_touch*, uint32_t, uint32_t, int32_t) {}
void OnTouchMotion(void*, wl_touch*, uint32_t, int32_t, wl_fixed_t, wl_fixed_t) {}
void OnTouchFrame(void*, wl_touch*) {}
void OnTouchCancel(void*, wl_touch*) {}
// Nor touch shapes.
const wl_touch_listener kTouchListener{.down = OnTouchDown,
                                       .up = OnTouchUp,
                                       .motion = OnTouchMotion,
                                       .frame = OnTouchFrame,
                                       .cancel = OnTouchCancel};

// Takes a device when the seat gains it and listens to it; lets it go when the seat loses it.
template <typename Device, typename Listener>
void FollowDevice(bool present, Device*& device, Device* (*take)(wl_seat*),
                  int (*listen)(Device*, const Listener*, void*), void (*release)(Device*),
                  const Listener& listener) {
  if (present && device == nullptr) {
    device = take(seat);
    listen(device, &listener, nullptr);
  } else if (!present && device != nullptr) {
    release(device);
    device = nullptr;
  }
}

void OnCapabilities(void*, wl_seat*, uint32_t capabilities) {
  FollowDevice((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0, keyboard, wl_seat_get_keyboard,
               wl_keyboard_add_listener, wl_keyboard_destroy, kKeyboardListener);
  FollowDevice((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0, pointer, wl_seat_get_pointer,
               wl_pointer_add_listener, wl_pointer_destroy, kPointerListener);
  FollowDevice((capabilities & WL_SEAT_CAPABILITY_TOUCH) != 0, touch, wl_seat_get_touch,
               wl_touch_add_listener, wl_touch_destroy, kTouchListener);
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener{OnCapabilities, OnSeatName};

void OnIdled(void*, ext_idle_notification_v1*) { news.idled = true; }
void OnResumed(void*, ext_idle_notification_v1*) { news.resumed = true; }
const ext_idle_notification_v1_listener kIdleListener{OnIdled, OnResumed};

void OnOlderIdle(void*, org_kde_kwin_idle_timeout*) { news.idled = true; }
void OnOlderResumed(void*, org_kde_kwin_idle_timeout*) { news.resumed = true; }
const org_kde_kwin_idle_timeout_listener kOlderIdleListener{OnOlderIdle, OnOlderResumed};

}  // namespace

void ListenToSeat(wl_seat* newSeat) {
  seat = newSeat;
  wl_seat_add_listener(seat, &kSeatListener, nullptr);
}

bool WatchSeatIdle(ext_idle_notifier_v1* notifier, org_kde_kwin_idle* olderNotifier,
                   unsigned timeoutMs) {
  if (seat == nullptr) {
    return false;
  }
  if (notifier != nullptr) {
    idleNotification = ext_idle_notifier_v1_get_idle_notification(notifier, timeoutMs, seat);
    ext_idle_notification_v1_add_listener(idleNotification, &kIdleListener, nullptr);
    return true;
  }
  if (olderNotifier != nullptr) {
    olderIdleTimeout = org_kde_kwin_idle_get_idle_timeout(olderNotifier, seat, timeoutMs);
    org_kde_kwin_idle_timeout_add_listener(olderIdleTimeout, &kOlderIdleListener, nullptr);
    return true;
  }
  return false;
}

void ForgetPointer() { pointerSurface = nullptr; }

SeatNews TakeSeatNews() {
  const SeatNews taken = news;
  news = {};
  return taken;
}

void ReleaseSeat() {
  if (idleNotification != nullptr) {
    ext_idle_notification_v1_destroy(idleNotification);
  }
  if (olderIdleTimeout != nullptr) {
    org_kde_kwin_idle_timeout_release(olderIdleTimeout);
  }
  OnCapabilities(nullptr, seat, 0);
  if (seat != nullptr) {
    wl_seat_destroy(seat);
  }
}
