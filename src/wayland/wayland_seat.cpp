// The seat's input and idle notifications. Any key, button, touch or wheel, or a pointer
// moved beyond a few pixels from where it entered the surface it is on, is activity; the
// keyboard or the pointer taken from every surface of ours (a lock screen, another window)
// ends a showing too. The keyboard's keymap is never read (a compositor may send none at all), as no key
// needs a name to end a showing; a lock reads it, and takes every key pressed for the password.
#include "wayland/wayland_seat.h"

#include <unistd.h>

#include <cstdlib>

#include "app/run.h"
#include "locker/lock_keys.h"
#include "locker/typing.h"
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
bool typing = false;  // keys go to the lock's password, not into activity

// Where the pointer entered the surface it is on. The compositor moves it too (an output
// unplugged under it, a new scale): each enter is a new start, and only motion from there
// counts.
bool pointerOnUs = false;
int restX = 0;
int restY = 0;

// Whether the keyboard, or the pointer, has left a surface of ours and entered none of ours
// since: someone else has it (a lock screen, another window). A leave names no surface where
// ours was destroyed first: a surface we took away, or one whose output went, is no one else
// taking the device.
bool keyboardLeft = false;
bool pointerLeft = false;

void OnKeymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  if (typing && format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    TakeKeymap(fd, size);
  } else {
    close(fd);
  }
}
void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {
  keyboardLeft = false;
}
void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface* surface) {
  keyboardLeft = surface != nullptr;
}
// Keys held as the keyboard entered (its enter's list) were pressed elsewhere: only presses
// come here.
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
  if (typing && pressed) {
    TakeLockKey(key);
  }
  news.activity = news.activity || pressed;
}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                 uint32_t locked, uint32_t group) {
  if (typing) {
    TakeLockModifiers(depressed, latched, locked, group);
  }
}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboardListener{OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                             OnKey,    OnModifiers,     OnRepeatInfo};

// The pointer is hidden over our surfaces: nothing but the picture shows.
void OnPointerEnter(void*, wl_pointer* device, uint32_t serial, wl_surface*, wl_fixed_t x,
                    wl_fixed_t y) {
  wl_pointer_set_cursor(device, serial, nullptr, 0, 0);
  pointerOnUs = true;
  pointerLeft = false;
  restX = wl_fixed_to_int(x);
  restY = wl_fixed_to_int(y);
}
void OnPointerLeave(void*, wl_pointer*, uint32_t, wl_surface* surface) {
  pointerOnUs = false;
  pointerLeft = surface != nullptr;
}
void OnPointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  news.activity = news.activity ||
                  (pointerOnUs && (std::abs(wl_fixed_to_int(x) - restX) > kMouseSlackPixels ||
                                   std::abs(wl_fixed_to_int(y) - restY) > kMouseSlackPixels));
}
void OnButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
  news.activity = news.activity || state == WL_POINTER_BUTTON_STATE_PRESSED;
}
void OnAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) { news.activity = true; }
void OnPointerFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, uint32_t) {}
void OnAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
// The seat is bound at kSeatVersion at most: a turn of the wheel is told by its axis event,
// and its source, stop and steps add nothing to that.
const wl_pointer_listener kPointerListener{.enter = OnPointerEnter,
                                           .leave = OnPointerLeave,
                                           .motion = OnPointerMotion,
                                           .button = OnButton,
                                           .axis = OnAxis,
                                           .frame = OnPointerFrame,
                                           .axis_source = OnAxisSource,
                                           .axis_stop = OnAxisStop,
                                           .axis_discrete = OnAxisDiscrete};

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
               wl_keyboard_add_listener,
               LetGo<wl_keyboard, wl_keyboard_release, wl_keyboard_destroy,
                     WL_KEYBOARD_RELEASE_SINCE_VERSION>,
               kKeyboardListener);
  FollowDevice((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0, pointer, wl_seat_get_pointer,
               wl_pointer_add_listener,
               LetGo<wl_pointer, wl_pointer_release, wl_pointer_destroy,
                     WL_POINTER_RELEASE_SINCE_VERSION>,
               kPointerListener);
  FollowDevice((capabilities & WL_SEAT_CAPABILITY_TOUCH) != 0, touch, wl_seat_get_touch,
               wl_touch_add_listener,
               LetGo<wl_touch, wl_touch_release, wl_touch_destroy, WL_TOUCH_RELEASE_SINCE_VERSION>,
               kTouchListener);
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

void ListenToSeat(wl_seat* newSeat, bool typingIntoLock) {
  seat = newSeat;
  typing = typingIntoLock;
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

bool DeviceLeftUs() { return keyboardLeft || pointerLeft; }

SeatNews TakeSeatNews() {
  SeatNews taken = news;
  // Where the seat lost the device, the leave was the device's going.
  taken.takenOver = (keyboardLeft && keyboard != nullptr) || (pointerLeft && pointer != nullptr);
  keyboardLeft = false;
  pointerLeft = false;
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
    LetGo<wl_seat, wl_seat_release, wl_seat_destroy, WL_SEAT_RELEASE_SINCE_VERSION>(seat);
  }
}
