// The password in a page of its own, locked in memory and left out of core dumps; every
// change that shortens it wipes the bytes it leaves.
#include "locker/password.h"

#include <string.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>

namespace {

// The password's page: mapped once, never freed, wiped at each clear.
char* kept = nullptr;
std::size_t length = 0;
constexpr std::size_t kPageBytes = 4096;
static_assert(kLongestPassword <= kPageBytes);

// The first byte of a UTF-8 sequence, not one of its continuation bytes (10xxxxxx).
bool StartsCharacter(char byte) {
  constexpr unsigned char kContinuationMask = 0xc0;
  constexpr unsigned char kContinuation = 0x80;
  return (static_cast<unsigned char>(byte) & kContinuationMask) != kContinuation;
}

}  // namespace

bool KeepPasswordApart(const char* program) {
  void* page = mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                    -1, 0);
  if (page == MAP_FAILED || mlock(page, kPageBytes) != 0 ||
      madvise(page, kPageBytes, MADV_DONTDUMP) != 0) {
    std::fprintf(stderr, "%s: cannot keep the password in locked memory: %s\n", program,
                 strerror(errno));
    return false;
  }
  kept = static_cast<char*>(page);
  length = 0;
  return true;
}

bool AddToPassword(std::string_view text) {
  if (kept == nullptr || text.size() > kLongestPassword - length) {
    return false;
  }
  memcpy(kept + length, text.data(), text.size());
  length += text.size();
  return true;
}

void DeleteLastCharacter() {
  while (length > 0) {
    --length;
    const bool started = StartsCharacter(kept[length]);
    explicit_bzero(kept + length, 1);
    if (started) {
      return;
    }
  }
}

void ClearPassword() {
  if (kept != nullptr) {
    explicit_bzero(kept, kPageBytes);
  }
  length = 0;
}

std::span<const char> Password() { return {kept, length}; }
