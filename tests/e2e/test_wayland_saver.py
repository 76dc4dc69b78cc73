"""The Wayland saver as desktops run it, each compositor as an ordinary user: headless sway
with outputs of two shapes and two scales, a sway nested in it whose outputs can be
unplugged, swayidle, weston (no layer shell; its own idle powers the output off), GNOME's
mutter, and a compositor that gives the saver no way to cover an output."""

import contextlib
import glob
import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import plasma_oracle
from harness import (STILL_RING, ahead_of_other_work, colours, cpu_seconds, four_three, lit,
                     lit_box, png_pixels, ring_box, wait_until)
from wayland import (TEST_USER, Compositor, Helper, Sway, on_session_bus, ordinary_user,
                     programs_for, shows_tunnel)

# How soon the saver must be gone, or its picture, after what ends it.
AT_ONCE = 1.0
# CPU seconds a second that count as using nothing.
NEAR_ZERO = 0.03
# Most apart two swaps of one frame may be, drawn into two surfaces.
TWO_SURFACES_APART = 0.05


def setUpModule():
    global USER, PROGRAMS
    USER = unittest.enterModuleContext(ordinary_user())
    PROGRAMS = unittest.enterModuleContext(programs_for())


def ended(process, timeout=30):
    """Waits for a process to end: (status, seconds it took, stdout, stderr)."""
    began = time.monotonic()
    out, err = process.communicate(timeout=timeout)
    return process.returncode, time.monotonic() - began, out, err


def running(pid):
    """Whether a process of this number runs: one that ended and awaits its parent does not."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rpartition(")")[2].split()[0] != "Z"
    except FileNotFoundError:
        return False


def swap_times(path):
    """When each swap the frame probe has written down happened, in seconds."""
    with open(path) as notes:
        return [float(line.split()[0]) / 1000 for line in notes]


def swaps_by_surface(path):
    """The frame probe's notes of each swap by the surface swapped: {surface: [(seconds,
    uploads so far)]}, uploads counting the frame's steps."""
    surfaces = {}
    with open(path) as notes:
        for line in notes:
            fields = line.split()
            surfaces.setdefault(int(fields[3]), []).append((float(fields[0]) / 1000,
                                                            int(fields[4])))
    return surfaces


def frames_in(path):
    """The swaps the frame probe has written down so far."""
    if not os.path.exists(path):
        return 0
    with open(path) as notes:
        return sum(1 for _ in notes)


def sway_offers_session_lock():
    """Whether the machine's sway locks through ext-session-lock-v1 (1.8 and later)."""
    said = subprocess.run(["sway", "--version"], capture_output=True, text=True).stdout
    major, minor = re.search(r"(\d+)\.(\d+)", said).groups()
    return (int(major), int(minor)) >= (1, 8)


class SaverTest(unittest.TestCase):
    def start(self, compositor, *flags, **variables):
        saver = compositor.popen([PROGRAMS["SAVER"], *flags], stdout=subprocess.PIPE,
                                 **variables)
        self.addCleanup(lambda: saver.poll() is None and (saver.kill(), saver.communicate()))
        return saver

    def assert_ends_at_once(self, saver, action):
        action()
        status, seconds, out, err = ended(saver)
        self.assertLess(seconds, AT_ONCE)
        self.assertEqual((status, out, err), (0, "", ""))

    def assert_still_ring(self, shot):
        """The held frame fills the largest 4:3 part of the shot, black around it, in the
        palette's colours."""
        width, height, pixels = shot
        box = lit_box(pixels, width, height)
        self.assertTrue(box and all(abs(a - b) <= 2 for a, b in zip(box, ring_box(width, height))),
                        "%dx%d: ring at %s, not %s" % (width, height, box, ring_box(width, height)))
        left, top, fitted_width, fitted_height = four_three(width, height)
        every = colours(pixels)
        picture = [every[y * width + x] for y in range(top, top + fitted_height)
                   for x in range(left, left + fitted_width)]
        self.assertEqual(len(every) - len(picture), every.count((0, 0, 0)) -
                         picture.count((0, 0, 0)), "not black around the picture")
        self.assertGreater(plasma_oracle.share_near_palette([c for c in picture if lit(c)]), 0.8)


class OnSway(SaverTest):
    """Headless sway with three outputs: 1280 x 720, and two of 1024 x 640 pixels, one of
    them at scale 2; a mouse on its seat."""

    @classmethod
    def setUpClass(cls):
        cls.sway = Sway(USER)
        cls.addClassCleanup(cls.sway.stop)
        [cls.wide] = cls.sway.outputs()
        cls.sway.swaymsg("output", cls.wide, "mode", "1280x720")
        cls.sharp = cls.sway.add_output("1024x640", scale=2)
        cls.plain = cls.sway.add_output("1024x640")
        cls.mouse = Helper(cls.sway, PROGRAMS["POINTER"])
        cls.addClassCleanup(cls.mouse.close)

    def showing(self, output, compositor=None):
        return shows_tunnel((compositor or self.sway).shot(output))

    def wait_showing(self, *outputs, compositor=None, timeout=30):
        for output in outputs:
            self.assertTrue(wait_until(lambda: self.showing(output, compositor), timeout), output)

    @contextlib.contextmanager
    def seat_in_use(self):
        """Keeps the seat in use until the block ends: the pointer going a pixel to and fro,
        which no showing takes for a real move."""
        done = threading.Event()

        def nudge():
            step = 1
            while not done.wait(0.3):
                self.mouse.send("move %d 0" % step)
                step = -step

        worker = threading.Thread(target=nudge)
        worker.start()
        try:
            yield
        finally:
            done.set()
            worker.join()

    def key(self):
        # The seat has no keyboard until wtype's appears: the saver takes it first.
        self.sway.run("wtype", "-s", "300", "-k", "a")

    def test_each_output_shows_the_tunnel_four_three_at_its_own_pixels(self):
        self.start(self.sway, *STILL_RING, "--delay", "100000",
                   LD_PRELOAD=PROGRAMS["DEMO_PROBE"], PROBE_TICKS="0")
        self.wait_showing(self.wide, self.sharp, self.plain)
        time.sleep(0.3)  # a frame drawn in every surface's final size
        self.assert_still_ring(self.sway.shot(self.wide))
        sharp = self.sway.shot(self.sharp)
        self.assert_still_ring(sharp)
        # The same frame at the same pixels: at scale 2 the buffer is the output's pixels,
        # not half of them enlarged.
        self.assertEqual(sharp, self.sway.shot(self.plain))

    def test_a_key_a_click_a_move_or_a_signal_ends_it_at_once_and_a_nudge_does_not(self):
        endings = [("key", self.key), ("click", lambda: self.mouse.send("click")),
                   ("move", lambda: self.mouse.send("move 40 0")),
                   ("SIGTERM", lambda: saver.send_signal(signal.SIGTERM)),
                   ("SIGINT", lambda: saver.send_signal(signal.SIGINT)),
                   # After wtype's keyboard has gone, sway 1.7 may give the next keyboard
                   # no keymap: no key needs one.
                   ("key again", self.key)]
        for name, action in endings:
            with self.subTest(ending=name):
                saver = self.start(self.sway)
                self.wait_showing(self.wide)
                self.mouse.send("move 2 -2")
                time.sleep(0.5)
                self.assertIsNone(saver.poll(), "a nudge of the mouse ended it")
                self.assert_ends_at_once(saver, action)

    def test_with_idle_it_shows_and_hides_the_picture_each_time_the_seat_idles(self):
        frames = os.path.join(self.sway.folder, "idle-frames.txt")
        self.addCleanup(lambda: os.path.exists(frames) and os.unlink(frames))
        saver = self.start(self.sway, "--idle", "3", LD_PRELOAD=PROGRAMS["FRAME_PROBE"],
                           FRAME_PROBE_OUT=frames)
        for ending in (self.key, lambda: self.mouse.send("click")):
            self.wait_showing(self.wide, timeout=15)
            drawn = swap_times(frames)[-1]
            ending()
            # The seat kept in use while the pictures are taken, slowly on a busy machine:
            # idle again for the three seconds, the saver would rightly show once more.
            with self.seat_in_use():
                self.assertTrue(wait_until(lambda: not self.showing(self.wide), timeout=30),
                                "the picture stayed after the activity")
            # Timed by the saver's own swaps, as the pictures are slow to take on a busy
            # machine: its last frame came within a second of the one before the activity
            # (the key comes 0.3 s after wtype starts).
            self.assertLess(swap_times(frames)[-1] - drawn, AT_ONCE,
                            "the picture outlived the activity")
            # Once its surfaces are gone (their last buffers freed), while the seat's idle
            # time starts again from the activity.
            time.sleep(0.5)
            cpu = cpu_seconds(saver.pid)
            time.sleep(1)
            self.assertLess(cpu_seconds(saver.pid) - cpu, NEAR_ZERO, "busy while waiting")
            self.assertIsNone(saver.poll())
        self.assert_ends_at_once(saver, lambda: saver.send_signal(signal.SIGTERM))

    def test_started_by_swayidle_it_leaves_the_later_timeouts_to_fire(self):
        pid_file = os.path.join(self.sway.folder, "saver.pid")
        later = os.path.join(self.sway.folder, "later-timeout")
        idle = self.sway.popen([
            "swayidle", "timeout", "2", "echo $$ > %s; exec %s" % (pid_file, PROGRAMS["SAVER"]),
            "timeout", "4", "touch %s; swaymsg 'output * dpms off'" % later,
            "resume", "swaymsg 'output * dpms on'"])
        self.addCleanup(lambda: (idle.terminate(), idle.communicate()))
        self.wait_showing(self.wide, timeout=10)
        self.assertTrue(wait_until(lambda: os.path.exists(later), timeout=10),
                        "swayidle's later timeout did not fire under the saver")
        with open(pid_file) as text:
            pid = int(text.read())
        self.assertTrue(running(pid), "the saver ended by itself")
        self.key()
        self.assertTrue(wait_until(lambda: not running(pid), AT_ONCE))

    def test_a_lock_screen_taking_the_keyboard_ends_it_and_is_what_every_output_shows(self):
        # A sway of its own: a lock of ext-session-lock (sway 1.8 and later) killed leaves its
        # sway locked for good.
        sway = Sway(USER)
        self.addCleanup(sway.stop)
        outputs = [*sway.outputs(), sway.add_output("640x480", scale=2)]
        # A keyboard and a mouse in the seat throughout, as real ones are: wtype's, typing
        # nothing, and the test mouse. sway 1.7 hands the keyboard back to the saver's older
        # overlay once the lock has mapped, but takes the pointer from it.
        keyboard = sway.popen(["wtype", "-s", "60000", ""])
        self.addCleanup(lambda: (keyboard.kill(), keyboard.communicate()))
        mouse = Helper(sway, PROGRAMS["POINTER"])
        self.addCleanup(mouse.close)
        mouse.send("move 100 100")
        saver = self.start(sway)
        self.wait_showing(*outputs, compositor=sway)
        # A monitor plugged in moves the keyboard among the saver's own surfaces (sway 1.7:
        # off one and back onto it): no one else's.
        outputs.append(sway.add_output("640x480"))
        self.wait_showing(outputs[-1], compositor=sway)
        self.assertIsNone(saver.poll(), "a monitor plugged in ended it")
        lock = sway.popen(["swaylock", "--color", "ff0000"])
        self.addCleanup(lambda: (lock.kill(), lock.communicate()))
        # By itself, once the lock has mapped (slowly, on a busy machine).
        status, _, out, err = ended(saver)
        self.assertEqual((status, out, err), (0, "", ""))
        # Each output red, as the lock draws it: the first of four was not red yet 10 s on
        # in one run of six (sway 1.10, swaylock 1.8).
        for output in outputs:
            self.assertTrue(wait_until(lambda: set(colours(sway.shot(output)[2])) ==
                                       {(255, 0, 0)}, timeout=30), output)

    def test_a_failed_swap_is_tried_again_and_a_refused_request_ends_it_in_one_line(self):
        frames = os.path.join(self.sway.folder, "fault-frames.txt")
        self.addCleanup(lambda: os.path.exists(frames) and os.unlink(frames))
        preload = "%s %s" % (PROGRAMS["FAULTS"], PROGRAMS["FRAME_PROBE"])
        # The eighth swap, in the third frame of the three outputs'.
        saver = self.start(self.sway, LD_PRELOAD=preload, FRAME_PROBE_OUT=frames,
                           FAULT_FAILED_SWAP="8")
        self.assertTrue(wait_until(lambda: frames_in(frames) > 30, timeout=30))
        time.sleep(2)
        latest = swap_times(frames)[-1]
        surfaces = swaps_by_surface(frames)
        self.assertEqual(len(surfaces), 3)
        for surface, swaps in surfaces.items():
            self.assertGreater(swaps[-1][0], latest - AT_ONCE, "output %d drew no more" % surface)
        saver.send_signal(signal.SIGTERM)
        status, _, out, err = ended(saver)
        self.assertEqual((status, out), (0, ""))
        self.assertRegex(err, r"^eglSwapBuffers\(\): error 0x300d\n$")

        saver = self.start(self.sway, LD_PRELOAD=PROGRAMS["FAULTS"], FAULT_REFUSED_REQUEST="8")
        status, _, out, err = ended(saver)
        self.assertEqual((status, out), (1, ""))
        self.assertRegex(err, r"^\S+: the compositor refused a request: wl_registry[#@]\d+: "
                              r"error 0: [^\n]*\n$")

    def test_an_output_that_comes_gets_a_surface_and_one_that_goes_with_the_pointer_loses_it(self):
        # A sway nested in this one: its outputs are windows here, and closing one unplugs it.
        # The mouse here is the nested sway's pointer while over its windows.
        inner = Sway(USER, outer=self.sway)
        self.addCleanup(inner.stop)
        [first] = inner.outputs()
        frames = os.path.join(inner.folder, "frames.txt")
        # Ten frames a second: two cores draw two outputs and two compositors, and still
        # take each picture of an output at once.
        saver = self.start(inner, "--delay", "100000", LD_PRELOAD=PROGRAMS["FRAME_PROBE"],
                           FRAME_PROBE_OUT=frames)
        self.wait_showing(first, compositor=inner)
        before = frames_in(frames)
        inner.swaymsg("create_output")
        [added] = [output for output in inner.outputs() if output != first]
        self.wait_showing(added, compositor=inner)
        # Once both outputs are drawn, each frame swaps twice within a few milliseconds;
        # timed by the saver's own swaps, as the pictures are slow to take here.
        swaps = swap_times(frames)
        [both] = [at for previous, at in zip(swaps[before - 1:], swaps[before:])
                  if at - previous < TWO_SURFACES_APART][:1]
        self.assertLess(both - swaps[before - 1], AT_ONCE, "the new output waited")
        self.assert_ends_at_once(saver, lambda: saver.send_signal(signal.SIGTERM))

        # The pointer on the new output, then a saver over both: when that output goes, the
        # nested sway moves the pointer onto the other one, which is no user's move. (The
        # nested sway takes the pointer there at its first motion over the window.)
        window = "wlroots - %s" % added
        self.mouse.send("move -100000 -100000")
        self.mouse.send("move %d %d" % self.sway.window_centre(window))
        self.mouse.send("move 1 0")
        os.unlink(frames)
        saver = self.start(inner, "--delay", "100000", LD_PRELOAD=PROGRAMS["FRAME_PROBE"],
                           FRAME_PROBE_OUT=frames)
        self.assertTrue(wait_until(lambda: os.path.exists(frames) and
                                   len(swaps_by_surface(frames)) == 2, timeout=30))
        self.sway.swaymsg('[title="%s"]' % window, "kill")
        self.assertTrue(wait_until(lambda: added not in inner.outputs(), timeout=10))
        drawn = frames_in(frames)
        time.sleep(AT_ONCE)
        self.assertIsNone(saver.poll(), "an output's going ended the run")
        self.assertGreater(frames_in(frames), drawn, "no frames after an output went")
        self.assertEqual(len([swaps for swaps in swaps_by_surface(frames).values()
                              if swaps[-1][0] > swap_times(frames)[-1] - AT_ONCE / 2]), 1,
                         "the output that went is drawn still, or the one left is not")
        self.assert_ends_at_once(saver, lambda: saver.send_signal(signal.SIGTERM))

    @unittest.skipIf(sway_offers_session_lock(), "this sway offers a session lock")
    def test_to_lock_it_says_in_one_line_that_this_sway_offers_no_session_lock(self):
        status, _, out, err = ended(self.start(self.sway, "--lock"))
        self.assertEqual((status, out, err.count("\n")), (1, "", 1), err)
        self.assertIn("ext_session_lock_manager_v1", err)

    def test_when_the_compositor_goes_it_ends_quietly(self):
        sway = Sway(USER)
        self.addCleanup(sway.stop)
        [output] = sway.outputs()
        saver = self.start(sway)
        self.wait_showing(output, compositor=sway)
        # Killed outright, the compositor closes nothing: its socket just goes.
        self.assert_ends_at_once(saver, sway.process.kill)


class PacedSaverTest(SaverTest):
    """Headless sway with small outputs refreshing at the class's RATES, run with the saver
    ahead of the machine's other work."""

    RATES = ()

    @classmethod
    def setUpClass(cls):
        with ahead_of_other_work():
            cls.sway = Sway(USER)
        cls.addClassCleanup(cls.sway.stop)
        [first] = cls.sway.outputs()
        cls.sway.swaymsg("output", first, "mode", "320x240@%dHz" % cls.RATES[0])
        for rate in cls.RATES[1:]:
            cls.sway.add_output("320x240@%dHz" % rate)

    def frames_of_a_run(self, seconds, *flags):
        """Runs the saver this long with these flags; the frame probe's notes of its swaps."""
        frames = os.path.join(self.sway.folder, "frames.txt")
        with ahead_of_other_work():
            saver = self.start(self.sway, *flags, LD_PRELOAD=PROGRAMS["FRAME_PROBE"],
                               FRAME_PROBE_OUT=frames)
        time.sleep(seconds)
        self.assert_ends_at_once(saver, lambda: saver.send_signal(signal.SIGTERM))
        return frames


class OnFastSway(PacedSaverTest):
    """One output refreshing 125 times a second. A headless sway waits whole milliseconds
    after finishing a repaint: at 125 Hz 8, a refresh; at 144 Hz 6, not 6.94, which leaves a
    refresh as the saver judges it (the wait and the repaint) on the edge between frames of
    two refreshes and of three."""

    RATES = (125,)

    def refreshes_between_frames(self):
        """The refreshes between the saver's frames, from a second after its start."""
        swaps = swap_times(self.frames_of_a_run(4, "-no-moving-plasma"))
        settled = [at for at in swaps if at > swaps[0] + 1]
        return [(later - earlier) * self.RATES[0] for earlier, later in zip(settled, settled[1:])]

    def test_every_frame_lasts_the_same_whole_refreshes(self):
        # At most 75 a second, every frame lasts two refreshes, not one. Counted loosely: a
        # headless compositor's refreshes are its wait and its repaint, which wanders (sway
        # 1.10, Debian 13's, asked for a twentieth of the frames late).
        gaps = self.refreshes_between_frames()
        uneven = [gap for gap in gaps if abs(gap - 2) > 0.5]
        self.assertGreater(len(gaps), 2.5 * self.RATES[0] / 2 * 0.8)
        self.assertLessEqual(len(uneven), len(gaps) // 10, "%d of %d gaps not 2 refreshes: %s" % (
            len(uneven), len(gaps), ", ".join("%.2f" % gap for gap in uneven[:12])))


class OnOutputsOutOfStep(PacedSaverTest):
    """Three outputs refreshing out of step with each other, two 30 and one 20 times a
    second."""

    RATES = (30, 30, 20)

    def test_the_flight_steps_at_one_outputs_pace_shown_whole_on_the_fastest(self):
        frames = self.frames_of_a_run(5)
        # From a second and a half on, once each output's refreshes are judged. Each step of
        # the flight uploads the plasma's colours once.
        begun = swap_times(frames)[0] + 1.5
        shown = {surface: [(at, steps) for at, steps in swaps if at > begun]
                 for surface, swaps in swaps_by_surface(frames).items()}
        self.assertEqual(len(shown), len(self.RATES))
        seconds = max(swaps[-1][0] for swaps in shown.values()) - begun
        steps = max(swaps[-1][1] for swaps in shown.values()) - min(
            swaps[0][1] for swaps in shown.values())
        fastest = max(len(swaps) for swaps in shown.values()) / seconds
        self.assertLess(abs(steps / seconds - fastest), 0.05 * fastest,
                        "%.1f steps a second, the fastest output showing %.1f frames" % (
                            steps / seconds, fastest))
        # The steps each output shows: never one twice, and on one output every one.
        strides = {surface: [later[1] - earlier[1] for earlier, later in zip(swaps, swaps[1:])]
                   for surface, swaps in shown.items()}
        self.assertTrue(all(stride >= 1 for each in strides.values() for stride in each),
                        strides)
        self.assertIn(True, [set(each) == {1} for each in strides.values()], strides)


class OnWeston(SaverTest):
    """weston, headless: no layer shell, its own idle time, and a shell that offers windows
    no role at all."""

    def weston(self, *flags):
        # Without its panel: weston 14 (Debian 13) lowers a full-screen window that has no
        # keyboard focus, which a headless weston without a seat never gives, under it.
        config = tempfile.NamedTemporaryFile("w", suffix=".ini", delete=False)
        config.write("[shell]\npanel-position=none\n")
        config.close()
        os.chmod(config.name, 0o644)
        self.addCleanup(os.unlink, config.name)
        weston = Compositor(USER, ["weston", "--backend=headless-backend.so",
                                   "--config=" + config.name, "--socket=wayland-1", *flags],
                            "wayland-1")
        self.addCleanup(weston.stop)
        return weston

    def test_without_a_layer_shell_it_fills_the_output_until_the_compositor_powers_it_off(self):
        # The GL renderer, as pixman's pictures come out empty here.
        weston = self.weston("--use-gl", "--width=1280", "--height=720", "--idle-time=10",
                             "--debug")
        frames = os.path.join(weston.folder, "frames.txt")
        saver = self.start(weston, *STILL_RING, PROBE_TICKS="0", FRAME_PROBE_OUT=frames,
                           LD_PRELOAD="%s %s" % (PROGRAMS["DEMO_PROBE"], PROGRAMS["FRAME_PROBE"]))
        self.assertTrue(wait_until(lambda: frames_in(frames) > 0, timeout=30))
        # Still drawing, the clock held, seconds before the power-off at 10: a saver that
        # stalled after its first frames would pass what follows.
        time.sleep(1)
        drawn = frames_in(frames)
        time.sleep(1.5)
        self.assertGreater(frames_in(frames), drawn, "no frames before the power-off")

        def screenshot():
            weston.run("weston-screenshooter")
            [name] = [name for name in os.listdir(weston.folder) if name.endswith(".png")]
            pixels = png_pixels(os.path.join(weston.folder, name))
            os.unlink(os.path.join(weston.folder, name))
            return 1280, 720, pixels

        # Until the shell has made the window full screen, it may show the desktop around.
        wait_until(lambda: lit_box(screenshot()[2], 1280, 720) == ring_box(1280, 720), 5)
        self.assert_still_ring(screenshot())

        # weston's idle time powers the output off with the saver on it; then the saver
        # draws nothing and uses nothing.
        def no_frames_for_a_second():
            drawn = frames_in(frames)
            time.sleep(1)
            return frames_in(frames) == drawn

        self.assertTrue(wait_until(no_frames_for_a_second, timeout=20),
                        "still drawing: the saver kept the output on")
        cpu = cpu_seconds(saver.pid)
        time.sleep(2)
        self.assertLess((cpu_seconds(saver.pid) - cpu) / 2, NEAR_ZERO)
        self.assert_ends_at_once(saver, lambda: saver.send_signal(signal.SIGTERM))

    def test_without_a_layer_shell_its_window_asks_for_the_whole_output(self):
        # What the pictures cannot tell where the window would fill the output anyway: the
        # saver asks for full screen on that output, and takes weston's answer.
        weston = self.weston()
        exchange = os.path.join(weston.folder, "exchange.txt")
        with open(exchange, "w") as log:
            saver = weston.popen([PROGRAMS["SAVER"]], stderr=log, WAYLAND_DEBUG="client")
        self.addCleanup(lambda: saver.poll() is None and saver.kill())

        def said():
            with open(exchange) as log:
                return log.read()

        self.assertTrue(wait_until(lambda: ".frame(new id wl_callback" in said(), timeout=30))
        saver.send_signal(signal.SIGTERM)
        self.assertEqual(saver.wait(timeout=30), 0)
        # Objects are named "interface@id" by older libwayland, "interface#id" by newer.
        [output] = re.findall(r"wl_output[#@](\d+)\.mode\(", said())[:1]
        self.assertRegex(said(), r"(?s)-> xdg_toplevel[#@]\d+\.set_fullscreen\(wl_output[#@]%s\)"
                                 r".*xdg_toplevel[#@]\d+\.configure\(\d+, \d+, array"
                                 r".*-> xdg_surface[#@]\d+\.ack_configure\(" % output)

    def test_where_nothing_fits_it_says_what_is_missing_in_one_line(self):
        desktop = self.weston()
        roleless = self.weston("--shell=fullscreen-shell.so")
        for compositor, flags, variables, named in [
                (desktop, [], {"WAYLAND_DISPLAY": "no-such-compositor"}, "WAYLAND_DISPLAY"),
                (roleless, [], {}, "zwlr_layer_shell_v1"),
                (desktop, ["--idle", "2"], {}, "ext_idle_notifier_v1"),
                (desktop, ["--idle", "0"], {}, "--idle"),
                (desktop, ["--delay", "soon"], {}, "--delay"),
                (desktop, ["--lock"], {}, "ext_session_lock_manager_v1"),
                (desktop, ["--lock", "--idle", "2"], {}, "--idle")]:
            with self.subTest(flags=flags, named=named):
                status, _, out, err = ended(self.start(compositor, *flags, **variables))
                self.assertEqual((status, out), (1, ""))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(named, err)


def last_buffers(exchange):
    """The size of the buffer each surface was last given, from a protocol exchange that
    libwayland wrote: {surface: (width, height)}."""
    made, given = {}, {}
    for line in exchange.splitlines():
        created = re.search(r"create_buffer\(new id wl_buffer[#@](\d+), \d+, (\d+), (\d+),", line)
        attached = re.search(r"-> wl_surface[#@](\d+)\.attach\(wl_buffer[#@](\d+),", line)
        if created:
            made[created.group(1)] = (int(created.group(2)), int(created.group(3)))
        elif attached:
            given[attached.group(1)] = made[attached.group(2)]
    return given


def kwin(test, *flags):
    """KWin, virtual, with these flags and a session bus of its own, for the test's length.
    Run from a copy: the system may refuse the file capabilities Debian's binary carries, and
    a copy has none."""
    folder = tempfile.mkdtemp()
    test.addCleanup(shutil.rmtree, folder)
    os.chmod(folder, 0o755)
    copy = shutil.copy(shutil.which("kwin_wayland"), folder)
    compositor = Compositor(USER, [
        "dbus-run-session", "--", copy, "--virtual", *flags, "--socket", "wayland-1",
        "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"], "wayland-1",
        QT_QPA_PLATFORM="offscreen")
    test.addCleanup(compositor.stop)
    return compositor


def kwin_version():
    """The major version of the machine's KWin, as its package tells (the binary itself may
    not run where its file capabilities are refused)."""
    said = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "kwin-wayland"],
                          capture_output=True, text=True).stdout
    return int(re.match(r"(?:\d+:)?(\d+)\.", said).group(1))


class OnKde(SaverTest):
    """KDE Plasma's compositor, KWin, virtual with two outputs of 1920 x 1080 pixels and a
    session bus of its own: KWin 5.27 (Debian 12) shows them at scale 1.5, 1280 x 720 logical
    pixels, telling scale 2 to programs that know no fractional scale; KWin 6 takes --scale
    only for the outputs' size."""

    def test_with_idle_through_either_protocol_it_covers_both_at_exactly_their_pixels(self):
        compositor = kwin(self, "--width", "1280", "--height", "720", "--output-count", "2",
                          "--scale", "1.5")
        # KWin offers both idle protocols: the newer is taken, the older where it is hidden.
        for hidden, asked in [
                ("", r"ext_idle_notifier_v1[#@]\d+\.get_idle_notification"),
                ("ext_idle_notifier_v1", r"org_kde_kwin_idle[#@]\d+\.get_idle_timeout")]:
            with self.subTest(hidden=hidden):
                said = self.exchange_of_a_showing(compositor, FAULT_HIDDEN_GLOBAL=hidden)
                self.assertRegex(said, "-> " + asked)
                # 1920 x 1080 pixels, not the 2560 x 1440 of the whole scale 2 that KWin 5.27
                # tells, shown at the size KWin gives the surfaces.
                self.assertEqual(list(last_buffers(said).values()), [(1920, 1080)] * 2)
                given = set(re.findall(
                    r"zwlr_layer_surface_v1[#@]\d+\.configure\(\d+, (\d+, \d+)\)", said))
                shown = re.findall(r"-> wp_viewport[#@]\d+\.set_destination\((\d+, \d+)\)",
                                   said)
                self.assertEqual((len(shown), set(shown) <= given), (2, True), (shown, given))

    def exchange_of_a_showing(self, compositor, **variables):
        """Runs the saver with --idle 2 until it has covered both outputs, then ends it; what
        it and the compositor said."""
        frames = os.path.join(compositor.folder, "frames.txt")
        exchange = os.path.join(compositor.folder, "exchange.txt")
        with open(exchange, "w") as log:
            saver = compositor.popen(
                [PROGRAMS["SAVER"], "--idle", "2"], stderr=log, WAYLAND_DEBUG="client",
                LD_PRELOAD="%s %s" % (PROGRAMS["FAULTS"], PROGRAMS["FRAME_PROBE"]),
                FRAME_PROBE_OUT=frames, **variables)
        self.addCleanup(lambda: saver.poll() is None and saver.kill())
        began = time.monotonic()
        # The showing comes once the seat has idled two seconds, on both outputs.
        self.assertTrue(wait_until(lambda: os.path.exists(frames) and
                                   len(swaps_by_surface(frames)) == 2, timeout=30))
        self.assertGreater(time.monotonic() - began, 2)
        time.sleep(1)
        saver.send_signal(signal.SIGTERM)
        self.assertEqual(saver.wait(timeout=30), 0)
        os.unlink(frames)
        with open(exchange) as log:
            return log.read()


class OnGnome(SaverTest):
    """GNOME's compositor, mutter, headless with two virtual monitors, on a session bus of its
    own with a stand-in for GNOME's session manager that holds idleness and types through
    mutter: no layer shell, and idleness told on the bus, not through Wayland."""

    def test_with_idle_it_covers_both_until_a_key_or_another_window_and_never_while_held(self):
        mutter = Compositor(USER, on_session_bus([
            "mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "640x480",
            "--virtual-monitor", "400x300", "--wayland-display", "wayland-1"]), "wayland-1")
        self.addCleanup(mutter.stop)
        session = Helper(mutter, PROGRAMS["GNOME_SESSION"])
        self.addCleanup(session.close)
        frames = os.path.join(mutter.folder, "frames.txt")
        exchange = os.path.join(mutter.folder, "exchange.txt")
        with open(exchange, "w") as log:
            saver = mutter.popen([PROGRAMS["SAVER"], "--idle", "2"], stderr=log,
                                 WAYLAND_DEBUG="client", LD_PRELOAD=PROGRAMS["FRAME_PROBE"],
                                 FRAME_PROBE_OUT=frames)
        self.addCleanup(lambda: saver.poll() is None and saver.kill())

        def windows(made_or_gone):
            """How many full-screen windows the saver has made, or taken away, so far."""
            request = r"xdg_surface[#@]\d+\.get_toplevel\(" if made_or_gone == "made" else \
                r"xdg_toplevel[#@]\d+\.destroy\(\)"
            with open(exchange) as said:
                return len(re.findall("-> " + request, said.read()))

        def covers_again(timeout=30):
            """Waits for both monitors to be covered, and drawn, again."""
            made, drawn = windows("made"), frames_in(frames)
            return wait_until(lambda: windows("made") == made + 2 and
                              frames_in(frames) > drawn + 10, timeout)

        began = time.monotonic()
        self.assertTrue(covers_again(), "no showing once idle")
        self.assertGreater(time.monotonic() - began, 2)
        self.assertEqual(len(swaps_by_surface(frames)), 2)
        # Another window first, while no key has come: the seat may have no keyboard yet, and
        # the windows' losing the focus tells alone.
        for ending in ("weston-simple-shm", "key"):
            with self.subTest(ending=ending):
                gone = windows("gone")
                if ending == "key":
                    session.send("key")
                else:
                    # Another window, as a notification may, takes the focus: the saver's
                    # windows are no longer the active ones.
                    other = mutter.popen([ending])
                    self.addCleanup(lambda: (other.kill(), other.communicate()))
                self.assertTrue(wait_until(lambda: windows("gone") == gone + 2, AT_ONCE),
                                "the showing outlived its ending")
                session.send("key")
                self.assertTrue(covers_again(), "no showing once idle again")
        # While the session holds idleness, as a playing video does, the seat idles unseen.
        session.send("inhibit")
        session.send("key")
        made = windows("made")
        time.sleep(4)
        self.assertEqual(windows("made"), made, "shown while idleness was held")
        session.send("release")
        self.assertTrue(covers_again(), "no showing once idleness was let go")
        saver.send_signal(signal.SIGTERM)
        self.assertEqual(saver.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main()



class OnPresentingKde(SaverTest):
    """KWin 6 (Debian 13's), virtual with one 60 Hz output, which tells when each frame was
    shown, on the output's grid of refreshes, and its refresh period. (KWin 5.27 tells nothing;
    mutter 48, headless, shows frames as they come, off any grid.)"""

    @unittest.skipIf(kwin_version() < 6, "KWin before 6 tells nothing of frames shown")
    def test_at_a_third_of_the_refresh_rate_every_frame_is_shown_three_refreshes_after_the_last(
            self):
        # A third, not half: in software here, KWin itself shows no more than every other
        # refresh.
        compositor = kwin(self, "--width", "320", "--height", "240")
        exchange = os.path.join(compositor.folder, "exchange.txt")
        with open(exchange, "w") as log, ahead_of_other_work():
            saver = compositor.popen([PROGRAMS["SAVER"], "--delay", str(1000000 // 20)],
                                     stderr=log, WAYLAND_DEBUG="client")
        self.addCleanup(lambda: saver.poll() is None and saver.kill())
        time.sleep(5)
        saver.send_signal(signal.SIGTERM)
        self.assertEqual(ended(saver)[0], 0)
        # When each frame was shown, in refreshes (KWin numbers no refreshes: it tells 0),
        # from a second in. (Newer libwayland names the event queue after the time.)
        with open(exchange) as said:
            shown = [(float(at), ((int(high) << 32 | int(low)) * 10**9 + int(ns)) / int(refresh))
                     for at, high, low, ns, refresh in re.findall(
                         r"\[\s*([\d.]+)\] (?:\{[^}]*\} )?wp_presentation_feedback[#@]\d+"
                         r"\.presented\((\d+), (\d+), (\d+), (\d+),", said.read())]
        settled = [refresh for at, refresh in shown if at > shown[0][0] + 1000]
        gaps = [later - earlier for earlier, later in zip(settled, settled[1:])]
        # On the output's grid, three refreshes apart.
        uneven = [gap for gap in gaps if abs(gap - 3) > 0.1]
        self.assertGreater(len(gaps), 20 * 4 * 0.8)
        self.assertLessEqual(len(uneven), len(gaps) // 20, "%d of %d gaps not 3 refreshes: %s" % (
            len(uneven), len(gaps), ", ".join("%.2f" % gap for gap in uneven[:12])))


# The lock's colours, as it draws its ring: idle, while a password is checked, and after a
# wrong one.
RING_COLOUR = (0x20, 0x28, 0x30)
CHECKING_COLOUR = (0xf0, 0xd0, 0x40)
WRONG_COLOUR = (0xe0, 0x30, 0x30)
PASSWORD = "tunnel-Ü 7"
# pam_wrapper's test module, in the machine's library folder.
PAM_MATRIX = ([None] + glob.glob("/usr/lib/*/pam_wrapper/pam_matrix.so"))[-1]


@unittest.skipUnless(sway_offers_session_lock(), "sway before 1.8 offers no session lock")
class OnLockingSway(SaverTest):
    """sway 1.8 or later, headless, locked by the saver with --lock; PAM through pam_wrapper,
    the password checked by pam_matrix against a file of the test's own, never the machine's
    users or passwords."""

    def setUp(self):
        self.sway = Sway(USER)
        self.addCleanup(self.sway.stop)
        [self.output] = self.sway.outputs()
        self.sway.swaymsg("output", self.output, "mode", "640x480")
        self.pam_folder = os.path.join(self.sway.folder, "pam")
        os.mkdir(self.pam_folder)
        os.chmod(self.pam_folder, 0o755)
        with open(os.path.join(self.pam_folder, "passwords"), "w") as passwords:
            passwords.write("%s:%s:plasma-tunnel-lock\n" % (TEST_USER, PASSWORD))
        os.chmod(os.path.join(self.pam_folder, "passwords"), 0o644)
        self.pam_service()
        self.pam = {"LD_PRELOAD": "libpam_wrapper.so", "PAM_WRAPPER": "1",
                    "PAM_WRAPPER_SERVICE_DIR": self.pam_folder}

    def pam_service(self, *first):
        """The lock's PAM service: these lines, then the password file's check."""
        service = os.path.join(self.pam_folder, "plasma-tunnel-lock")
        with open(service, "w") as lines:
            lines.writelines(line + "\n" for line in first)
            lines.write("auth required %s passdb=%s/passwords\n" % (PAM_MATRIX, self.pam_folder))
        os.chmod(service, 0o644)

    def lock(self, *flags, **variables):
        """Starts the lock; once it says the session is locked, the process and its standard
        error's file."""
        said = os.path.join(self.sway.folder, "lock-%d.txt" % len(os.listdir(self.sway.folder)))
        with open(said, "w") as log:
            lock = self.sway.popen([PROGRAMS["SAVER"], "--lock", *flags], stderr=log,
                                   WAYLAND_DEBUG="client", **dict(self.pam, **variables))
        self.addCleanup(lambda: lock.poll() is None and lock.kill())

        def told():
            with open(said) as log:
                return log.read()
        self.assertTrue(wait_until(lambda: re.search(r"ext_session_lock_v1[#@]\d+\.locked\(\)",
                                                     told()), timeout=30),
                        "not locked: " + told()[-1500:])
        return lock, said

    def type(self, text):
        """Types the text and Enter in one go, led by Escape and a pause: each wtype is a new
        keyboard, and the keys it sends before the compositor has given it to the lock's
        surface (one or two here) are lost, or come as held."""
        self.sway.run("wtype", "-k", "Escape", "-s", "500", text, "-k", "Return")

    def pixel(self, shot, x, y):
        width, _, pixels = shot
        at = (y * width + x) * 3
        return tuple(pixels[at:at + 3])

    def ring_shows(self, colour):
        """Whether the lock's ring, left of the middle, shows this colour."""
        return wait_until(lambda: self.pixel(self.sway.shot(self.output), 320 - 52, 240) == colour,
                          timeout=10)

    def window_shows(self):
        """Whether the other window shows, in its many colours, not the lock's ring."""
        shot = self.sway.shot(self.output)
        return self.pixel(shot, 320 - 52, 240) != RING_COLOUR and len(set(colours(shot[2]))) > 16

    def one_colour_shows(self):
        """Whether the output shows one colour alone: the compositor's own while locked
        with no lock to draw."""
        return len(set(colours(self.sway.shot(self.output)[2]))) == 1

    def test_locked_it_shows_the_tunnel_and_opens_to_the_password_alone(self):
        other = self.sway.popen(["weston-simple-shm"])
        self.addCleanup(lambda: (other.kill(), other.communicate()))
        self.assertTrue(wait_until(self.window_shows, timeout=10))
        lock, said = self.lock()
        self.assertTrue(self.ring_shows(RING_COLOUR), "the lock is not shown")
        self.assertTrue(shows_tunnel(self.sway.shot(self.output)))
        self.type("tunnel-U 7")
        self.assertTrue(self.ring_shows(WRONG_COLOUR), "no wrong password told")
        self.assertIsNone(lock.poll())
        began = time.monotonic()
        self.type(PASSWORD)
        status, seconds, _, _ = ended(lock)
        self.assertEqual(status, 0)
        self.assertLess(time.monotonic() - began, 1 + AT_ONCE)
        self.assertTrue(wait_until(self.window_shows, timeout=10), "still locked")
        with open(said) as log:
            self.assertNotIn(PASSWORD, log.read())

    def test_killed_it_leaves_the_session_locked_for_another_lock_to_open(self):
        other = self.sway.popen(["weston-simple-shm"])
        self.addCleanup(lambda: (other.kill(), other.communicate()))
        lock, _ = self.lock()
        # Kept from the user's other processes: its files in /proc are root's.
        self.assertEqual(os.stat("/proc/%d/environ" % lock.pid).st_uid, 0)
        lock.kill()
        lock.wait()
        time.sleep(1)
        self.assertTrue(self.one_colour_shows(), "the session was opened by a lock's death")
        taker, _ = self.lock()
        self.assertTrue(self.ring_shows(RING_COLOUR))
        self.type(PASSWORD)
        self.assertEqual(ended(taker)[0], 0)
        self.assertTrue(wait_until(self.window_shows, timeout=10), "still locked")

    def test_a_second_lock_is_refused_and_outputs_coming_and_going_or_signals_open_nothing(
            self):
        lock, _ = self.lock()
        second = self.sway.popen([PROGRAMS["SAVER"], "--lock"], **self.pam)
        status, _, _, err = ended(second)
        self.assertEqual((status, err.count("\n")), (1, 1), err)
        self.assertIn("refused the lock", err)
        self.sway.add_output("320x240")
        added = [name for name in self.sway.outputs() if name != self.output][0]
        self.assertTrue(wait_until(lambda: self.pixel(self.sway.shot(added), 160 - 26, 120) ==
                                   RING_COLOUR, timeout=10), "the new output is not covered")
        # One that goes, and the ending signals, are nothing to it.
        self.sway.swaymsg("output", added, "unplug")
        for ending in (signal.SIGTERM, signal.SIGINT):
            lock.send_signal(ending)
        time.sleep(1)
        self.assertIsNone(lock.poll())
        self.assertTrue(self.ring_shows(RING_COLOUR))
        self.type(PASSWORD)
        self.assertEqual(ended(lock)[0], 0)

    def test_daemonized_it_returns_once_locked_and_goes_on_until_opened(self):
        with open(os.path.join(self.sway.folder, "daemon.txt"), "w") as log:
            started = self.sway.popen([PROGRAMS["SAVER"], "--lock", "-f"], stderr=log, **self.pam)
            self.assertEqual(started.wait(timeout=30), 0)
        self.assertTrue(self.ring_shows(RING_COLOUR), "not locked once it returned")
        self.type(PASSWORD)
        self.assertTrue(wait_until(lambda: self.pixel(self.sway.shot(self.output), 320 - 52, 240) !=
                                   RING_COLOUR, timeout=10), "not opened")

    def test_through_a_slow_check_the_picture_and_the_keyboard_stay_alive(self):
        # PAM waits two seconds after a wrong password, as Debian's pam_faildelay makes it.
        self.pam_service("auth optional pam_faildelay.so delay=2000000")
        frames = os.path.join(self.sway.folder, "frames.txt")
        lock, _ = self.lock(LD_PRELOAD="libpam_wrapper.so " + PROGRAMS["FRAME_PROBE"],
                            FRAME_PROBE_OUT=frames)
        self.type("wrong")
        self.assertTrue(self.ring_shows(CHECKING_COLOUR), "no check told")
        # While PAM waits: frames drawn, and the right password typed (without Enter, which
        # waits for the answer).
        drawn = frames_in(frames)
        self.sway.run("wtype", "-k", "Escape", "-s", "500", PASSWORD)
        self.assertGreater(frames_in(frames), drawn + 10, "the picture stood still")
        self.assertTrue(self.ring_shows(WRONG_COLOUR), "no wrong password told")
        self.assertIsNone(lock.poll())
        # Enter alone, led by a key that may be lost, opens it with what was typed.
        self.sway.run("wtype", "-k", "Shift_L", "-s", "500", "-k", "Return")
        self.assertEqual(ended(lock)[0], 0)

    def test_a_saver_showing_gives_way_to_the_lock_which_shows_the_tunnel_at_once(self):
        keyboard = self.sway.popen(["wtype", "-s", "60000", ""])
        self.addCleanup(lambda: (keyboard.kill(), keyboard.communicate()))
        saver = self.start(self.sway)
        self.assertTrue(wait_until(lambda: shows_tunnel(self.sway.shot(self.output)), 30))
        lock, _ = self.lock()
        status, _, out, err = ended(saver)
        self.assertEqual((status, out, err), (0, "", ""))
        self.assertTrue(self.ring_shows(RING_COLOUR))
        self.assertTrue(shows_tunnel(self.sway.shot(self.output)))
        # Its command line and environment hold no password, nor did anything it said.
        for part in ("cmdline", "environ"):
            with open("/proc/%d/%s" % (lock.pid, part), "rb") as held:
                self.assertNotIn(PASSWORD.encode(), held.read())
        self.type(PASSWORD)
        self.assertEqual(ended(lock)[0], 0)

    def test_two_hundred_tries_of_any_keys_and_lengths_leave_it_locked_and_alive(self):
        lock, _ = self.lock()
        keyboard = Helper(self.sway, PROGRAMS["KEYBOARD"])
        self.addCleanup(keyboard.close)
        time.sleep(AT_ONCE)  # until the lock's surface has the new keyboard
        chosen = random.Random(39)
        # Any characters, control characters among them, and the editing keys; Enter alone,
        # and lengths to 64 KiB, far past the 512 bytes kept.
        characters = [chr(point) for point in range(1, 128)] + list("éÜ€漢\u00a0\U0001f600")
        keys = ["key Tab", "key BackSpace", "key Delete", "key Escape", "ctrl u", "ctrl c"]
        lengths = [0] * 10 + [chosen.randrange(1, 64) for _ in range(184)] + [
            511, 512, 513, 4096, 20000, 65536]
        chosen.shuffle(lengths)
        for done, length in enumerate(lengths):
            if length == 0:
                # Enter alone: once the check before has surely been answered, and what was
                # typed while it ran cleared.
                time.sleep(0.2)
                keyboard.send("key Escape")
            elif chosen.random() < 0.3:
                keyboard.send(chosen.choice(keys))
            text = "".join(chosen.choice(characters) for _ in range(length))
            if text:
                keyboard.send("type " + text.encode().hex())
            keyboard.send("key Return")
            self.assertIsNone(lock.poll(), "ended after %d tries" % (done + 1))
        # Once the last check is answered, what was typed while it ran goes, and the password
        # opens it.
        self.assertTrue(self.ring_shows(WRONG_COLOUR), "not told wrong")
        for command in ("key Escape", "type " + PASSWORD.encode().hex(), "key Return"):
            keyboard.send(command)
        self.assertEqual(ended(lock)[0], 0)
