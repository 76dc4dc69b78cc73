/*
 * Tests the saver's command-line readers: which window a hack draws into, its frame delay, the
 * idle wait, and how Windows' screen saver arguments and system command are read. Each helper puts
 * a program name first, as argv has, and returns only the fields compared. Refused input comes
 * back as kMalformed or an empty optional, never as a quiet fall back to a default.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "saver/saver_arguments.h"

namespace {

// The environment argument is the window number a caller would find set in the environment;
// nullptr means none is set.
std::tuple<HackWindow::Kind, std::uint64_t> Hack(std::vector<const char*> args,
                                                 const char* environment = nullptr) {
  args.insert(args.begin(), "plasma-tunnel");
  const HackWindow window = ReadHackWindow(static_cast<int>(args.size()), args.data(), environment);
  return {window.kind, window.id};
}

std::tuple<WindowsSaverRequest::Mode, std::uint64_t> Windows(std::vector<const char*> args) {
  args.insert(args.begin(), "plasma-tunnel.scr");
  const WindowsSaverRequest request =
      ReadWindowsSaverRequest(static_cast<int>(args.size()), args.data());
  return {request.mode, request.window};
}

// Precedence traced: -window-id beats the environment's number, which beats -root, which beats the
// saver's own window. Flags take one dash or two, unknown ones such as -out-of-tunnel are passed
// over, and an empty environment value counts as unset.
TEST(HackWindow, NamedWindowThenXscreensaversThenRootThenItsOwn) {
  using W = HackWindow;
  EXPECT_EQ(Hack({}), std::make_tuple(W::kOwn, 0u));
  EXPECT_EQ(Hack({"-root"}), std::make_tuple(W::kRoot, 0u));
  EXPECT_EQ(Hack({"--root", "-out-of-tunnel"}), std::make_tuple(W::kRoot, 0u));
  EXPECT_EQ(Hack({"--root"}, "0x2a00007"), std::make_tuple(W::kNamed, 0x2a00007u));
  EXPECT_EQ(Hack({}, "44040199"), std::make_tuple(W::kNamed, 44040199u));
  EXPECT_EQ(Hack({}, ""), std::make_tuple(W::kOwn, 0u));
  EXPECT_EQ(Hack({"-root", "-window-id", "0x400001"}, "0x2a00007"),
            std::make_tuple(W::kNamed, 0x400001u));
  EXPECT_EQ(Hack({"-no-moving-plasma", "--window-id", "123"}), std::make_tuple(W::kNamed, 123u));
}

// 4294967295 is 2^32 − 1, the largest id, read in decimal or in hex with an upper-case prefix;
// zeros after 0x are accepted, so 0x00a is 10.
TEST(HackWindow, WindowNumbersUseAllThirtyTwoBits) {
  EXPECT_EQ(Hack({"-window-id", "4294967295"}), std::make_tuple(HackWindow::kNamed, 0xffffffffu));
  EXPECT_EQ(Hack({}, "0XFFFFFFFF"), std::make_tuple(HackWindow::kNamed, 0xffffffffu));
  EXPECT_EQ(Hack({"-window-id", "0x00a"}), std::make_tuple(HackWindow::kNamed, 10u));
}

TEST(HackWindow, WhatIsNotAWindowNumberIsRefused) {
  // "010" would be octal to C's reading, 8, another window than the one meant; past 32 bits
  // no X id is.
  for (const char* bad : {"", "0", "0x", "12abc", "-5", "+5", " 5", "window", "010", "00",
                          "4294967296", "0x100000000", "0x1ffffffffffffffff", "0x-1"}) {
    EXPECT_EQ(std::get<0>(Hack({"-window-id", bad})), HackWindow::kMalformed) << bad;
    // An empty environment value counts as none set rather than bad, so the empty case is checked
    // there with "0", itself refused.
    EXPECT_EQ(std::get<0>(Hack({"-root"}, bad[0] == '\0' ? "0" : bad)), HackWindow::kMalformed)
        << bad;
  }
  // -window-id as the last argument has no number after it and is refused, not ignored.
  EXPECT_EQ(std::get<0>(Hack({"-window-id"})), HackWindow::kMalformed);
}

// The delay is accepted from 0 to 1000000 microseconds inclusive; with no flag the given default,
// 16666, comes back, but a bad or missing value gives nullopt.
TEST(HackDelay, MicrosecondsAfterEitherFlagOrTheDefault) {
  const auto delay = [](std::vector<const char*> args) {
    args.insert(args.begin(), "plasma-tunnel");
    return ReadHackDelay(static_cast<int>(args.size()), args.data(), 16666);
  };
  EXPECT_EQ(delay({}), 16666);
  EXPECT_EQ(delay({"-root", "-out-of-tunnel"}), 16666);
  EXPECT_EQ(delay({"--delay", "0"}), 0);
  EXPECT_EQ(delay({"-root", "-delay", "20000", "-out-of-tunnel"}), 20000);
  EXPECT_EQ(delay({"--delay", "1000000"}), 1000000);
  for (const char* bad : {"", "x", "-5", "1000001", "010", "99999999999999999999"}) {
    EXPECT_EQ(delay({"--delay", bad}), std::nullopt) << bad;
  }
  EXPECT_EQ(delay({"-delay"}), std::nullopt);
}

// Idle seconds run from 1 to 86400; 0 is refused as a value, though no flag at all gives 0, no
// wait, and a leading zero is refused as in the delay.
TEST(IdleSeconds, SecondsAfterEitherFlagOrNoWait) {
  const auto idle = [](std::vector<const char*> args) {
    args.insert(args.begin(), "plasma-tunnel-saver");
    return ReadIdleSeconds(static_cast<int>(args.size()), args.data());
  };
  EXPECT_EQ(idle({}), 0);
  EXPECT_EQ(idle({"--delay", "20000", "-out-of-tunnel"}), 0);
  EXPECT_EQ(idle({"--idle", "300", "--delay", "0"}), 300);
  EXPECT_EQ(idle({"-out-of-tunnel", "-idle", "1"}), 1);
  EXPECT_EQ(idle({"--idle", "86400"}), 86400);
  for (const char* bad : {"", "0", "x", "-5", "86401", "030", "4294967296"}) {
    EXPECT_EQ(idle({"--idle", bad}), std::nullopt) << bad;
  }
  EXPECT_EQ(idle({"-out-of-tunnel", "--idle"}), std::nullopt);
}

TEST(WindowsSaverRequest, OnlyTheOrderToStartASaverIsSwallowed) {
  constexpr unsigned kSystemCommand = 0x0112;  // WM_SYSCOMMAND
  constexpr unsigned kKeyDown = 0x0100;        // WM_KEYDOWN
  EXPECT_TRUE(IsScreenSaverCommand(kSystemCommand, 0xF140));  // SC_SCREENSAVE
  EXPECT_TRUE(IsScreenSaverCommand(kSystemCommand, 0xF142));  // its low bits are the system's
  EXPECT_FALSE(IsScreenSaverCommand(kSystemCommand, 0xF170));  // SC_MONITORPOWER goes on
  EXPECT_FALSE(IsScreenSaverCommand(kSystemCommand, 0xF060));  // SC_CLOSE
  EXPECT_FALSE(IsScreenSaverCommand(kKeyDown, 0xF140));
}

// No arguments opens the settings; the letter takes either case and either / or -, and a window
// number may follow after a colon or as the next argument, in decimal or hex.
TEST(WindowsSaverRequest, EveryFormWindowsPasses) {
  using R = WindowsSaverRequest;
  EXPECT_EQ(Windows({}), std::make_tuple(R::kSettings, 0u));
  for (const char* show : {"/s", "/S", "-s", "/s:0"}) {
    EXPECT_EQ(Windows({show}), std::make_tuple(R::kShow, 0u)) << show;
  }
  EXPECT_EQ(Windows({"/p", "1234"}), std::make_tuple(R::kPreview, 1234u));
  EXPECT_EQ(Windows({"/P:1234"}), std::make_tuple(R::kPreview, 1234u));
  EXPECT_EQ(Windows({"/p:0x4d2"}), std::make_tuple(R::kPreview, 1234u));
  EXPECT_EQ(Windows({"/c"}), std::make_tuple(R::kSettings, 0u));
  EXPECT_EQ(Windows({"/C:5678"}), std::make_tuple(R::kSettings, 5678u));
  EXPECT_EQ(Windows({"/c", "5678"}), std::make_tuple(R::kSettings, 5678u));
}

// /p must name a window, and only single-letter switches with a dash or slash count: "/save", a
// bare "s" or an empty argument are refused.
TEST(WindowsSaverRequest, WhatWindowsNeverPassesIsRefused) {
  for (const std::vector<const char*>& args :
       std::vector<std::vector<const char*>>{{"/p"}, {"/p:"}, {"/p", "x"}, {"/p:12x"},
                                             {"/x"}, {"/"}, {"s"}, {"/save"}, {""}}) {
    EXPECT_EQ(std::get<0>(Windows(args)), WindowsSaverRequest::kMalformed) << args[0];
  }
}

}  // namespace
