"""Headless Wayland compositors for the Wayland saver's tests, each run as an ordinary user
(sway refuses root, and a desktop's saver is a user's program), with the programs under test
copied where that user may run them."""

import contextlib
import glob
import json
import os
import pwd
import shutil
import signal
import subprocess
import tempfile

import plasma_oracle
from harness import colours, lit, png_pixels, wait_until

SAVER = os.path.abspath(os.environ.get("PLASMA_WAYLAND_SAVER",
                                       "build-test/src/wayland/plasma-tunnel-wayland-saver"))
POINTER = os.path.abspath(os.environ.get("WAYLAND_POINTER", "build-test/tests/wayland-pointer"))
KEYBOARD = os.path.abspath(os.environ.get("WAYLAND_KEYBOARD", "build-test/tests/wayland-keyboard"))
FAULTS = os.path.abspath(os.environ.get("WAYLAND_FAULTS", "build-test/tests/libwayland_faults.so"))
GNOME_SESSION = os.path.abspath(os.environ.get("GNOME_SESSION",
                                               "build-test/tests/gnome-session-stand-in"))
DEMO_PROBE = os.path.abspath(os.environ.get("DEMO_PROBE", "build-test/tests/libdemo_probe.so"))
FRAME_PROBE = os.path.abspath(os.environ.get("FRAME_PROBE",
                                             "build-test/bench/libframe_probe.so"))
# Made for the tests where they run as root, and removed after them.
TEST_USER = "plasma-wayland-tests"
# What sway needs to run with no display, no input devices and no graphics card.
HEADLESS_SWAY = {"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                 "WLR_RENDERER": "pixman"}


def shows_tunnel(shot):
    """Whether a shot (width, height, pixels) shows the tunnel: its lit pixels in the
    palette's colours, where a desktop has its own."""
    lit_colours = [c for c in colours(shot[2]) if lit(c)]
    return bool(lit_colours) and plasma_oracle.share_near_palette(lit_colours) > 0.8


@contextlib.contextmanager
def ordinary_user():
    """(uid, gid) of the user the compositors run as: as root, a user made for the tests and
    removed after them; else oneself."""
    if os.geteuid() != 0:
        yield os.getuid(), os.getgid()
        return
    made = subprocess.run(["useradd", "--system", "--no-create-home", TEST_USER],
                          capture_output=True).returncode == 0
    try:
        entry = pwd.getpwnam(TEST_USER)
        yield entry.pw_uid, entry.pw_gid
    finally:
        if made:
            subprocess.run(["pkill", "-KILL", "-u", TEST_USER], capture_output=True)
            subprocess.run(["userdel", TEST_USER], capture_output=True)


@contextlib.contextmanager
def programs_for():
    """A folder anyone may read with the saver, the test mouse and the probes in it, under
    their own names (the probes act on the saver's calls by its name); yields a dict of their
    paths by the names above."""
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        paths = {}
        for name, path in [("SAVER", SAVER), ("POINTER", POINTER), ("KEYBOARD", KEYBOARD),
                           ("FAULTS", FAULTS),
                           ("GNOME_SESSION", GNOME_SESSION), ("DEMO_PROBE", DEMO_PROBE),
                           ("FRAME_PROBE", FRAME_PROBE)]:
            paths[name] = shutil.copy(path, folder)
            os.chmod(paths[name], 0o755)
        yield paths


def on_session_bus(command):
    """A command run with a session bus of its own where sd-bus and GLib look for one when
    told nothing else, the runtime folder's "bus", as a desktop session has it."""
    bus = ('dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" & '
           'while [ ! -S "$XDG_RUNTIME_DIR/bus" ]; do sleep 0.1; done; exec "$@"')
    return ["sh", "-c", bus, "sh", *command]


class Compositor:
    """A compositor running for the user in a runtime folder of its own; the commands run
    through it see that folder and its socket."""

    def __init__(self, user, command, socket, outer=None, **variables):
        self.user = user
        self.folder = tempfile.mkdtemp()
        os.chown(self.folder, *user)
        os.chmod(self.folder, 0o700)
        self.env = {"PATH": os.environ["PATH"], "HOME": self.folder, "LANG": "C.UTF-8",
                    "XDG_RUNTIME_DIR": self.folder, "WAYLAND_DISPLAY": socket}
        # A compositor nested in another draws its outputs as the outer one's windows.
        inner = dict(variables, WAYLAND_DISPLAY=outer.socket_path) if outer else variables
        self.log = open(os.path.join(self.folder, "compositor.log"), "w")
        # A session of its own, so that what it starts (a bus's compositor) ends with it.
        self.process = self.popen(command, stdout=self.log, stderr=subprocess.STDOUT,
                                  start_new_session=True, **inner)
        self.socket_path = os.path.join(self.folder, socket)
        if not wait_until(lambda: os.path.exists(self.socket_path), timeout=30):
            self.stop()
            raise AssertionError("%s did not start" % command[0])

    def popen(self, command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
              stdin=subprocess.DEVNULL, text=True, start_new_session=False, **variables):
        """Starts a command as the user in the runtime folder, with this compositor's
        variables and these."""
        ids = {} if os.geteuid() != 0 else {"user": self.user[0], "group": self.user[1],
                                            "extra_groups": []}
        return subprocess.Popen(command, env=dict(self.env, **variables), stdout=stdout,
                                stderr=stderr, stdin=stdin, text=text, cwd=self.folder,
                                start_new_session=start_new_session, **ids)

    def run(self, *command, **variables):
        """Runs a command as the user to its end; its standard output."""
        process = self.popen(list(command), stdout=subprocess.PIPE, **variables)
        out, err = process.communicate(timeout=30)
        if process.returncode != 0:
            raise AssertionError("%s failed: %s" % (command[0], err))
        return out

    def stop(self):
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class Sway(Compositor):
    """sway, headless or nested in another sway, with what its outputs show and its
    commands."""

    def __init__(self, user, outer=None):
        config = tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False)
        config.close()
        os.chmod(config.name, 0o644)
        self.config = config.name
        backend = dict(HEADLESS_SWAY, WLR_BACKENDS="wayland") if outer else HEADLESS_SWAY
        super().__init__(user, ["sway", "-c", self.config], "wayland-1", outer=outer, **backend)
        wait_until(lambda: glob.glob(os.path.join(self.folder, "sway-ipc.*.sock")), timeout=30)
        self.env["SWAYSOCK"] = glob.glob(os.path.join(self.folder, "sway-ipc.*.sock"))[0]

    def swaymsg(self, *args):
        return self.run("swaymsg", *args)

    def outputs(self):
        return [line.split('"')[3] for line in self.swaymsg("-t", "get_outputs").splitlines()
                if line.strip().startswith('"name"')]

    def add_output(self, mode, scale=1):
        """Adds an output of this mode ("WIDTHxHEIGHT") and scale; its name."""
        before = self.outputs()
        self.swaymsg("create_output")
        [name] = [output for output in self.outputs() if output not in before]
        self.swaymsg("output", name, "mode", mode, "scale", str(scale))
        return name

    def window_centre(self, title):
        """Where the middle of the window of this title is, in the layout's logical pixels."""
        def windows(node):
            yield node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from windows(child)

        [rect] = [node["rect"] for node in windows(json.loads(self.swaymsg("-t", "get_tree")))
                  if node.get("name") == title]
        return rect["x"] + rect["width"] // 2, rect["y"] + rect["height"] // 2

    def shot(self, output):
        """(width, height, pixels) of what an output shows, at its own pixels."""
        grim = self.popen(["grim", "-o", output, "-"], stdout=subprocess.PIPE, text=False)
        png, err = grim.communicate(timeout=30)
        if grim.returncode != 0:
            raise AssertionError("grim failed: %s" % err)
        # A PNG's header holds its width and height, 4 bytes each, from byte 16 on.
        return int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big"), png_pixels(png)

    def stop(self):
        super().stop()
        os.unlink(self.config)


class Helper:
    """A helper of the tests on a compositor's seat or bus, doing what it is told a line at a
    time: the test mouse ("move DX DY", "click"; the seat has a pointer only while it lives),
    GNOME's session ("inhibit", "release", "key")."""

    def __init__(self, compositor, program):
        self.process = compositor.popen([program], stdout=subprocess.PIPE, stdin=subprocess.PIPE)
        if self.process.stdout.readline() != "ready\n":
            raise AssertionError("%s did not start: %s" % (program, self.process.stderr.read()))

    def send(self, command):
        """Sends a command and waits until the compositor has what it did."""
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if answer != "done\n":
            raise AssertionError("%r answered %r" % (command, answer))

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        self.process.stdout.close()
        self.process.stderr.close()
