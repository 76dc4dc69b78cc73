// xkbcommon's keymap and state for the keyboard, and a compose state from the locale: each
// key pressed is a keysym, fed to the compose state; what it composes, or the key's own text,
// is added to the password.
#include "locker/typing.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>

#include "locker/password.h"

namespace {

xkb_context* context = nullptr;
xkb_keymap* keymap = nullptr;
xkb_state* state = nullptr;
xkb_compose_table* composeTable = nullptr;
xkb_compose_state* compose = nullptr;

// evdev's key codes are the keymap's less this.
constexpr uint32_t kEvdevOffset = 8;
// The most bytes of text one key or compose sequence gives, with its terminating zero.
constexpr std::size_t kLongestKeyText = 64;
// Text below a space is a control character: never part of a password typed here.
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;

// The locale's compose table, where it has one (none is no fault: keys type as they are).
void StartCompose() {
  const char* locale = std::getenv("LC_ALL");
  if (locale == nullptr || *locale == '\0') {
    locale = std::getenv("LC_CTYPE");
  }
  if (locale == nullptr || *locale == '\0') {
    locale = std::getenv("LANG");
  }
  if (locale == nullptr || *locale == '\0') {
    locale = "C";
  }
  composeTable = xkb_compose_table_new_from_locale(context, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (composeTable != nullptr) {
    compose = xkb_compose_state_new(composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
  }
}

// Adds this text to the password, where it has no control characters.
Edit Type(const char* text) {
  const std::size_t length = strlen(text);
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < kFirstPrintable || byte == kDelete) {
      return Edit::kNone;
    }
  }
  return length > 0 && AddToPassword({text, length}) ? Edit::kTyped : Edit::kNone;
}

// What a keysym does where it composes nothing: the editing keys, else its text.
Edit Apply(xkb_keysym_t symbol, uint32_t code, std::array<char, kLongestKeyText>& text) {
  switch (symbol) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
      return Edit::kSubmitted;
    case XKB_KEY_BackSpace:
      DeleteLastCharacter();
      return Edit::kDeleted;
    case XKB_KEY_Escape:
      ClearPassword();
      return Edit::kCleared;
    default:
      break;
  }
  if (xkb_state_mod_name_is_active(state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0) {
    if (xkb_keysym_to_lower(symbol) == XKB_KEY_u) {
      ClearPassword();
      return Edit::kCleared;
    }
    return Edit::kNone;
  }
  xkb_state_key_get_utf8(state, code, text.data(), text.size());
  return Type(text.data());
}

}  // namespace

void TakeKeymap(int fd, uint32_t size) {
  ForgetKeymap();
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) {
    return;
  }
  context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  keymap = context == nullptr ? nullptr
                              : xkb_keymap_new_from_buffer(context, static_cast<char*>(mapped),
                                                           strnlen(static_cast<char*>(mapped), size),
                                                           XKB_KEYMAP_FORMAT_TEXT_V1,
                                                           XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(mapped, size);
  if (keymap != nullptr) {
    state = xkb_state_new(keymap);
    StartCompose();
  }
}

void TakeModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
  if (state != nullptr) {
    xkb_state_update_mask(state, depressed, latched, locked, 0, 0, group);
  }
}

Edit TakeKeyPress(uint32_t key) {
  if (state == nullptr) {
    return Edit::kNone;
  }
  const uint32_t code = key + kEvdevOffset;
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state, code);
  std::array<char, kLongestKeyText> text{};
  Edit edit = Edit::kNone;
  if (compose != nullptr && xkb_compose_state_feed(compose, symbol) == XKB_COMPOSE_FEED_ACCEPTED &&
      xkb_compose_state_get_status(compose) != XKB_COMPOSE_NOTHING) {
    if (xkb_compose_state_get_status(compose) == XKB_COMPOSE_COMPOSED) {
      xkb_compose_state_get_utf8(compose, text.data(), text.size());
      xkb_compose_state_reset(compose);
      edit = Type(text.data());
    } else if (xkb_compose_state_get_status(compose) == XKB_COMPOSE_CANCELLED) {
      xkb_compose_state_reset(compose);
    }
  } else {
    edit = Apply(symbol, code, text);
  }
  explicit_bzero(text.data(), text.size());
  return edit;
}

bool CapsLockOn() {
  return state != nullptr &&
         xkb_state_mod_name_is_active(state, XKB_MOD_NAME_CAPS, XKB_STATE_MODS_LOCKED) > 0;
}

void ForgetKeymap() {
  xkb_compose_state_unref(compose);
  xkb_compose_table_unref(composeTable);
  xkb_state_unref(state);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  compose = nullptr;
  composeTable = nullptr;
  state = nullptr;
  keymap = nullptr;
  context = nullptr;
}
