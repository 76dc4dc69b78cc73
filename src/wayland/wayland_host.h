// The Wayland saver's host: the connection to the compositor, one surface an output drawn
// through one EGL context, the input that ends a showing and the seat's idle notifications.
// The run's rooms see none of it: they get a current GL context, viewports and their frame.
#pragma once

#include <cstddef>
#include <ctime>

#include "app/render_frame.h"

// What the compositor has told the saver since the host was last asked.
struct HostNews {
  bool activity;   // a key, button, touch or real move of the pointer on a surface of ours
  bool takenOver;  // the keyboard or pointer went from our surfaces to someone else's: a lock
  bool idled;      // the seat has been idle as long as watched
  bool resumed;    // the seat is in use again
  bool closed;     // the compositor closed surfaces of ours whose outputs are still there
  bool gone;       // the connection is lost: the compositor went away or refused a request
  bool failed;     // a fault that was said on standard error ends the run with status 1
  bool locked;     // the session is locked, as asked
  bool lockFinished;  // the compositor refused the lock, or ended it
};

// Connects to the compositor named by the environment and learns what it offers; false,
// having said on standard error what is missing, where it cannot cover an output (or, to
// lock, where it offers no lock). To lock, the seat's keys go to the lock's password.
bool ConnectToCompositor(const char* program, bool toLock);

// Asks to be told when the seat has been idle this many seconds and when it is in use again;
// false, having said why, where the compositor offers no idle notifications.
bool WatchIdle(const char* program, int seconds);

// Makes the GL context every surface shares and makes it current with no surface, ready for
// the scene to be built; false, having said why, where EGL cannot.
bool StartGraphics();

// Covers every output with a surface of ours, and each output that comes later as it comes.
void CoverOutputs();

// Asks the compositor to lock the session and covers every output with a lock surface (the
// lock's indicator drawn over each frame); news tells whether it locked.
void LockSession();

// Lets go of a lock the compositor refused.
void GiveUpLock();

// Unlocks the session, and waits until the compositor has it; false where the connection
// was lost first.
bool UnlockSession();

// Takes every surface of ours away; outputs that come are left alone until covered again.
void UncoverOutputs();

// The most outputs covered at once, as for the monitors of the other savers; each has a slot
// from 0 while it is there.
constexpr std::size_t kMostOutputs = kMostViewports;

// True while the output in this slot has a surface ready for its next frame.
bool OutputDue(std::size_t slot);

// A number that changes whenever the slot's output gets a new surface or a new mode: what was
// learnt of its refreshes holds no longer.
unsigned OutputGeneration(std::size_t slot);

// What the compositor last told of a frame shown on the output in this slot, since its
// surface or mode last changed: when it was shown, in microseconds of the steady clock, and
// the output's refresh period (0 where it has none); all 0 where nothing was told.
struct Presentation {
  double shownUs;
  double refreshUs;
};
Presentation OutputPresentation(std::size_t slot);

// Shows the frame as it stands on the output in this slot, at its own pixels, asking the
// compositor to say when it wants the next; false where it could not (said on standard
// error), the output still ready for a frame.
bool ShowFrameOnOutput(std::size_t slot);

// Sends what is waiting and waits for the compositor's news, a signal on signalFd, or the
// timeout (null: none); true when the signal came.
bool WaitForNews(int signalFd, const timespec* timeout);

// What has come since the last call, and forgets it.
HostNews TakeNews();

// Frees the surfaces, the GL context and the connection.
void Disconnect();
