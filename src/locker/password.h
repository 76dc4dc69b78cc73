// The password as it is typed: in memory of its own that is never swapped out nor written to
// a core dump, wiped after each try and at exit. Nothing else holds it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The longest password kept, in bytes (PAM's own limit on an answer); what is typed past it
// is dropped.
constexpr std::size_t kLongestPassword = 512;

// Maps and locks the memory the password lives in; false, having said why on standard error,
// where the system refuses to lock it.
bool KeepPasswordApart(const char* program);

// Adds typed text (UTF-8) at the end; false where it does not fit and nothing was added.
bool AddToPassword(std::string_view text);

// Takes away the last character typed (all the bytes of a UTF-8 sequence).
void DeleteLastCharacter();

// Wipes the password.
void ClearPassword();

// The password typed so far.
std::span<const char> Password();
