"""The xscreensaver hack, run as xscreensaver runs it: into a window it is handed, for
hours, with the system's own screen saver and monitor power still in charge."""

import ctypes
import os
import signal
import subprocess
import tempfile
import time
import unittest

import motion_oracle
from harness import (STILL_RING, STATISTICS, ProbeRecord, ahead_of_other_work, colours,
                     cpu_seconds, demo_env, lit, lit_box, probe_vars, ring_box, virtual_display,
                     wait_until, window_pixels)

HACK = os.environ.get("PLASMA_HACK", "build-test/src/saver/plasma-tunnel-saver")
HOST_WINDOW = os.environ.get("HOST_WINDOW", "build-test/tests/host-window")
REFRESH_GRID = os.path.abspath(os.environ.get("REFRESH_GRID", "build-test/tests/librefresh_grid.so"))


class ScreenSaverInfo(ctypes.Structure):
    """What the MIT-SCREEN-SAVER extension tells of the server's own screen saver."""
    _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong),
                ("event_mask", ctypes.c_ulong)]


SCREEN_SAVER_ON = 1
# SDL 1.2's number for the swap-control attribute: vertical sync asked for.
SDL_GL_SWAP_CONTROL = 16


class ServerScreenSaver:
    """The X server's own screen saver, set to come on after a few idle seconds, as a desk's
    would after some minutes; and whether it has come on."""

    def __init__(self, display, timeout):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xss = ctypes.CDLL("libXss.so.1")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XSetScreenSaver.argtypes = [ctypes.c_void_p] + [ctypes.c_int] * 4
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                   ctypes.POINTER(ScreenSaverInfo)]
        self.connection = self.x11.XOpenDisplay(display.encode())
        # Blanking preferred, exposures allowed: the server's defaults, with a short timeout.
        self.x11.XSetScreenSaver(self.connection, timeout, 0, 1, 1)
        self.x11.XSync(self.connection, 0)

    def is_on(self):
        info = ScreenSaverInfo()
        self.xss.XScreenSaverQueryInfo(self.connection,
                                       self.x11.XDefaultRootWindow(self.connection), info)
        return info.state == SCREEN_SAVER_ON

    def close(self):
        self.x11.XCloseDisplay(self.connection)


class HostWindow:
    """A window for the hack to draw into, resized on request, destroyed at the end."""

    def __init__(self, env, width, height):
        self.env = env
        self.size = width, height
        self.process = subprocess.Popen([HOST_WINDOW, str(width), str(height)], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.id = self.process.stdout.readline().strip()

    def resize(self, width, height):
        self.size = width, height
        self.process.stdin.write("%d %d\n" % self.size)
        self.process.stdin.flush()

    def pixels(self):
        return window_pixels(self.env, self.id)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        self.process.stdout.close()


class Hack(unittest.TestCase):
    def setUp(self):
        self.env = demo_env(self.enterContext(virtual_display()))

    def start(self, host, *flags, **variables):
        hack = subprocess.Popen([HACK, "-window-id", host.id, *flags],
                                env=dict(self.env, **variables),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: hack.poll() is None and hack.kill())
        return hack

    def host(self, width, height):
        host = HostWindow(self.env, width, height)
        self.addCleanup(host.close)
        return host

    def assert_ring_fills_four_three(self, host):
        width, height = host.size
        expected = ring_box(width, height)

        def ring_in_place():
            self.last_box = lit_box(host.pixels(), width, height)
            return self.last_box is not None and all(
                abs(a - b) <= 2 for a, b in zip(self.last_box, expected))

        self.assertTrue(wait_until(ring_in_place, timeout=20),
                        "%dx%d: ring at %s, not %s" % (width, height, self.last_box, expected))

    def test_the_picture_fills_any_window_at_four_three_and_follows_its_size(self):
        record = os.path.join(self.enterContext(tempfile.TemporaryDirectory()), "probe.txt")
        host = self.host(800, 450)
        self.start(host, *STILL_RING, **probe_vars(record, ticks=[0]))
        for size in [(800, 450), (450, 600), (1000, 750)]:
            with self.subTest(size=size):
                host.resize(*size)
                self.assert_ring_fills_four_three(host)

    def test_a_resize_while_it_starts_is_followed(self):
        # The host window is resized right after the hack has read its size: the resize's
        # news must already be asked for, or the picture keeps the first size.
        record = os.path.join(self.enterContext(tempfile.TemporaryDirectory()), "probe.txt")
        host = self.host(320, 240)
        self.start(host, *STILL_RING, PROBE_RESIZE_ON_READ="640 360",
                   **probe_vars(record, ticks=[0]))
        host.size = 640, 360
        self.assert_ring_fills_four_three(host)

    def test_terminate_ends_it_at_once_and_cleanly(self):
        for root in (False, True):
            with self.subTest(root=root):
                host = self.host(320, 240)
                hack = self.start(host, *(["-root"] if root else []))
                self.wait_lit(host)
                hack.send_signal(signal.SIGTERM)
                ended = time.monotonic()
                out, err = hack.communicate(timeout=30)
                self.assertLess(time.monotonic() - ended, 1.0)
                self.assertEqual((hack.returncode, err), (0, ""))
                self.assertRegex(out, STATISTICS)

    def wait_lit(self, host):
        self.assertTrue(wait_until(lambda: any(map(lit, colours(host.pixels()))), timeout=30))

    def test_the_servers_own_screen_saver_still_comes_on_while_it_runs(self):
        # SDL keeps the screen awake by default (the compatibility layer always, classic SDL
        # in full screen), which the demo, watched like a film, keeps; the hack leaves it to
        # the system, which must blank an idle screen (and power its monitor down) with the
        # tunnel on it.
        saver = ServerScreenSaver(self.env["DISPLAY"], timeout=2)
        self.addCleanup(saver.close)
        host = self.host(320, 240)
        hack = self.start(host)
        self.wait_lit(host)
        self.assertTrue(wait_until(saver.is_on, timeout=8), "the hack kept the screen awake")
        self.assertIsNone(hack.poll())

    def run_paced(self, host, *flags):
        """Runs the hack for a few seconds after its first picture: (frames a second, CPU
        seconds a frame)."""
        hack = self.start(host, "-no-moving-plasma", *flags)
        self.wait_lit(host)
        started, cpu_started = time.monotonic(), cpu_seconds(hack.pid)
        time.sleep(3)
        cpu = (cpu_seconds(hack.pid) - cpu_started) / (time.monotonic() - started)
        hack.send_signal(signal.SIGTERM)
        out, _ = hack.communicate(timeout=30)
        rate = float(STATISTICS.match(out).group(3))
        return rate, cpu / rate

    def test_frames_are_paced_by_sleeping_not_drawn_as_fast_as_it_can(self):
        host = self.host(320, 240)
        _, unpaced_cpu = self.run_paced(host, "--delay", "0")
        for flags, most in [((), 60), (("-delay", "50000"), 20)]:
            with self.subTest(flags=flags):
                rate, cpu = self.run_paced(host, *flags)
                self.assertLessEqual(rate, most * 1.02)
                # Sleeping, a paced frame costs about what an unpaced one does (at a low rate
                # the renderer's threads wake cold, which can double it), and well under its
                # period; spinning to the deadline, a whole period of a core.
                self.assertLess(cpu, max(1.5 * unpaced_cpu + 0.002, 0.5 / most),
                                "%.1f ms a frame paced, %.1f unpaced" % (cpu * 1e3, unpaced_cpu * 1e3))

    def refreshes_between_swaps(self, hz, *flags, busy_seconds=0):
        """Runs the hack, ahead of other work, on a display refreshing hz times a second, its
        swaps waiting for the next refresh once it asks for vertical sync (and shown late in
        turn for busy_seconds first): the refreshes between the frames shown, from a second
        after the busy time (judging its swaps and settling take less)."""
        record = os.path.join(self.enterContext(tempfile.TemporaryDirectory()), "swaps.txt")
        host = self.host(160, 120)
        with ahead_of_other_work():
            hack = self.start(host, "-no-moving-plasma", *flags, LD_PRELOAD=REFRESH_GRID,
                              REFRESH_GRID_HZ=str(hz), REFRESH_GRID_OUT=record,
                              REFRESH_GRID_BUSY_SECONDS=str(busy_seconds))
        time.sleep(busy_seconds + 4)
        hack.send_signal(signal.SIGTERM)
        self.assertEqual(hack.wait(timeout=30), 0)
        with open(record) as swaps:
            shown = [int(line) for line in swaps]
        settled = [refresh for refresh in shown if refresh > shown[0] + (busy_seconds + 1) * hz]
        return [later - earlier for earlier, later in zip(settled, settled[1:])]

    @unittest.skipIf(os.environ.get("PLASMA_SANITIZED") == "1",
                     "a sanitized hack draws a frame too slowly for refreshes 1/144 s apart: "
                     "it proves memory and behaviour, the plain build the pace")
    def test_where_swaps_wait_for_the_display_every_frame_lasts_the_same_whole_refreshes(self):
        # A deadline of 1/60 s between refreshes of another rate makes frames alternate
        # between two lengths; a frame must rather last the fewest whole refreshes that keep
        # the rate at or under 75 a second (or its -delay), and with -delay 0 still wait for
        # the display. A start on a machine too busy to tell is judged again a second later.
        # Gaps are counted loosely: a loaded machine may miss a refresh. (60.02 and 120 Hz
        # fit the old 1/60 s deadline too; 100 Hz does not.)
        for hz, flags, busy, refreshes in [
                (60.02, (), 0, 1), (75, (), 0, 1), (144, (), 0, 2), (120, (), 0, 2),
                (100, (), 0, 2),
                (144, ("--delay", "0"), 0, 1), (60, ("-delay", "50000"), 0, 3), (144, (), 1, 2)]:
            with self.subTest(hz=hz, flags=flags, busy_seconds=busy):
                gaps = self.refreshes_between_swaps(hz, *flags, busy_seconds=busy)
                uneven = [gap for gap in gaps if gap != refreshes]
                self.assertGreater(len(gaps), 2.5 * hz / refreshes * 0.9)
                self.assertLessEqual(len(uneven), len(gaps) // 20,
                                     "%d of %d gaps not %d refreshes: %s" % (
                                         len(uneven), len(gaps), refreshes,
                                         ", ".join(str(gap) for gap in uneven[:12])))

    def test_angles_grown_all_night_reach_opengl_reduced_to_a_turn(self):
        # Ten hours, 2^31 ms and nearly 2^32 ms into a run, a float holds t / 7 degrees
        # only to a quarter of a degree or far worse; reduced to a turn first, exactly what
        # the double gives. The demo hands its exact values on (its own tests hold that).
        record = os.path.join(self.enterContext(tempfile.TemporaryDirectory()), "probe.txt")
        host = self.host(320, 240)
        ticks = [0, 36000000, 2**31, 2**32 - 7, 2**32 - 6]
        hack = self.start(host, "-out-of-tunnel", "-no-moving-plasma",
                          **probe_vars(record, ticks=ticks, quit_after=3))
        self.assertEqual(hack.wait(timeout=60), 0)
        probe = ProbeRecord(record)
        self.assertIn(("SDL_GL_SetAttribute", [SDL_GL_SWAP_CONTROL, 1]), probe.startup)
        self.assertEqual(len(probe.frames), 4)
        for frame in probe.frames:
            at = frame[0][1][0]
            self.assertEqual(frame, [("SDL_GetTicks", [at]),
                                     *motion_oracle.outside_camera(at, reduced=True),
                                     ("SDL_GL_SwapBuffers", [])], "at %d ms" % at)
            for (_, [turn, *_]), exact in zip(frame[2:4], (at / 7, at / 10)):
                error = abs(turn - exact) % 360
                self.assertLess(min(error, 360 - error), 0.01, "at %d ms" % at)

    def test_under_xscreensaver_it_ends_quietly_when_its_window_goes(self):
        host = HostWindow(self.env, 320, 240)
        hack = subprocess.Popen([HACK, "-root"], env=dict(self.env, XSCREENSAVER_WINDOW=host.id),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: hack.poll() is None and hack.kill())
        self.wait_lit(host)
        host.close()
        ended = time.monotonic()
        out, err = hack.communicate(timeout=30)
        self.assertLess(time.monotonic() - ended, 1.0)
        # Its log is xscreensaver's: no statistics line at every deactivation.
        self.assertEqual((hack.returncode, out, err), (0, "", ""))

    def test_malformed_window_numbers_and_delays_are_refused(self):
        for args, variables in [(["-window-id", "0x12zz"], {}), (["-window-id"], {}),
                                (["-root"], {"XSCREENSAVER_WINDOW": "window"}),
                                (["--window-id", "0x3fffffff"], {}),
                                (["-window-id", "010"], {}), (["-window-id", "4294967296"], {}),
                                (["-root", "--delay", "soon"], {})]:
            with self.subTest(args=args, variables=variables):
                done = subprocess.run([HACK, *args], env=dict(self.env, **variables),
                                      capture_output=True, text=True, timeout=30)
                self.assertEqual((done.returncode, done.stdout), (1, ""))
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)


if __name__ == "__main__":
    unittest.main()
