"""The page draws the desktop's picture: with the clock held at the same tick count on both
sides and the same frame taken (the travel along the tunnel advances per frame), the page's
frame and the native window's agree pixel for pixel, up to the edges where the two software
rasterisers round differently; and so they do again in the first frame after the browser
has taken the page's graphics away (meanwhile nothing is drawn) and given them back."""

import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from browser import (READ_DRAWING_BUFFER, EngineTest, browser,  # noqa: E402
                     drawing_buffer_colours, open_page, output, statistics_line)
from harness import Demo, colours, probe_vars, virtual_display, wait_until  # noqa: E402

# Outside, at 560 ms: the ring has tumbled 80 degrees and turned 56, so that the tube's outer
# rim, where each strip's last step overlaps its first and the next strip is joined on, faces
# the camera on the far side; the colours are 48 entries on.
TICKS = 560
FRAME = 3  # the frame compared without a loss
# Before the run starts: the page's SDL counts ticks from Date.now() and the start time it
# takes then, both held so that every read gives TICKS; each frame ends with a request for
# the next animation frame, so these are counted, and frame captureAt is read back then,
# while the drawing buffer still holds it. The first frame after a restored context is
# taken too. The page's globals are named through window: Firefox runs a test's scripts in
# a scope of their own in front of the page's.
HOLD_CLOCK_AND_COUNT_FRAMES = READ_DRAWING_BUFFER + """
window.Date.now = function () { return 1e12; };
Object.defineProperty(SDL, "startTime", {get: function () { return 1e12 - %d; },
                                         set: function () {}});
window.frameCount = 0;
window.captureAt = arguments[0];
window.captured = null;
var next = window.requestAnimationFrame;
window.requestAnimationFrame = function (callback) {
  if (++window.frameCount === window.captureAt) {
    window.captured = readDrawingBuffer();
  }
  return next(callback);
};
Module.canvas.addEventListener("webglcontextrestored", function () {
  window.captureAt = window.frameCount + 1;
});
window.uploads = 0;
["texImage2D", "texSubImage2D"].forEach(function (name) {
  var upload = WebGLRenderingContext.prototype[name];
  WebGLRenderingContext.prototype[name] = function () {
    window.uploads += 1;
    return upload.apply(this, arguments);
  };
});
""" % TICKS
# The context is taken away again the first time this WebGL call (arguments[0]) is made from
# now on, just before it is made: while the graphics are made again after a restore.
LOSE_AGAIN_DURING = """
var method = arguments[0], call = WebGLRenderingContext.prototype[method];
window.loss = GLctx.getExtension("WEBGL_lose_context");
window.lostAgain = false;
WebGLRenderingContext.prototype[method] = function () {
  if (!window.lostAgain) {
    window.lostAgain = true;
    window.loss.loseContext();
  }
  return call.apply(this, arguments);
};
"""
# Seen here, in all variants: a mean difference of 0.03 to 0.15 of 255 per channel and
# 0.01 to 0.015 % of the pixels visibly different, along edges. Strips not joined give 0.14 %
# visibly different; a wrong rotation or projection, or a mirrored or shifted texture, far
# more.
MEAN_LIMIT = 1.0
VISIBLE = 48  # a channel this far off is a visible difference
SHARE_LIMIT = 0.0005


def difference(page, desktop):
    """The mean absolute difference per channel, and the share of visibly different pixels."""
    total = visible = 0
    for a, b in zip(page, desktop):
        gaps = [abs(x - y) for x, y in zip(a, b)]
        total += sum(gaps)
        visible += max(gaps) > VISIBLE
    return total / (3 * len(page)), visible / len(page)


def wait_for(condition, timeout=30):
    if not wait_until(condition, timeout):
        raise AssertionError("still waiting after %d s" % timeout)


def desktop_picture(display, flags, frame, folder):
    """The native demo's frame, the clock held at TICKS, the run held once it is shown."""
    record = os.path.join(folder, "probe.txt")
    demo = Demo(display, *flags, extra_env=probe_vars(record, ticks=[TICKS, TICKS],
                                                        hold_after=frame))
    try:
        def held():
            with open(record) as calls:
                return calls.read().count("SDL_GL_SwapBuffers") == frame
        wait_for(held)
        return colours(demo.screenshot())
    finally:
        demo.kill()


def start_held(driver, flags, capture_at=None, start="start"):
    """Starts the page's run with the clock held and its frames counted."""
    open_page(driver, "?" + "&".join(flags), start=None)
    driver.execute_script(HOLD_CLOCK_AND_COUNT_FRAMES, capture_at)
    driver.find_element("id", start).click()


def page_frame(driver):
    """The frame captured (captureAt), as a list of (red, green, blue), top row first."""
    wait_for(lambda: driver.execute_script("return window.captured !== null"))
    return drawing_buffer_colours(driver.execute_script("return window.captured"))


class SamePicture(EngineTest):
    def setUp(self):
        self.folder = self.enterContext(tempfile.TemporaryDirectory())
        self.driver = self.enterContext(browser())
        self.display = self.enterContext(virtual_display())

    def assert_same_picture(self, page, flags, frame):
        mean, share = difference(page, desktop_picture(self.display, flags, frame, self.folder))
        print("%s, frame %d: mean %.3f, visibly different %.3f %%" % (
            " ".join(flags) or "inside", frame, mean, 100 * share), file=sys.stderr)
        self.assertLess(mean, MEAN_LIMIT)
        self.assertLess(share, SHARE_LIMIT)

    def test_page_and_desktop_agree_with_the_clock_and_frame_held(self):
        variants = [[], ["-out-of-tunnel"], ["-out-of-tunnel", "-stupid-plasma-on"],
                    ["-out-of-tunnel", "-no-moving-plasma"]]
        for flags in variants:
            with self.subTest(flags=flags):
                start_held(self.driver, flags, capture_at=FRAME)
                self.assert_same_picture(page_frame(self.driver), flags, FRAME)

    def test_a_lost_context_given_back_draws_the_same_picture_again(self):
        # Moving colours are uploaded again each frame; still ones only from the copy kept.
        for view, start in [([], "start"), ([], "start-still"),
                            (["-out-of-tunnel"], "start"), (["-out-of-tunnel"], "start-still")]:
            with self.subTest(view=view, start=start):
                start_held(self.driver, view, start=start)
                driver = self.driver
                frames = lambda: driver.execute_script("return window.frameCount")  # noqa: E731
                lost_line = driver.find_element("id", "lost")
                wait_for(lambda: frames() >= 3)
                driver.execute_script(
                    "window.loss = GLctx.getExtension('WEBGL_lose_context'); window.loss.loseContext()")
                wait_for(lost_line.is_displayed)
                self.assertIn("taken the graphics away", lost_line.text)
                # Nothing is drawn, recoloured or uploaded while nothing could be seen.
                lost_at = driver.execute_script("return [window.frameCount, window.uploads]")
                time.sleep(0.5)
                self.assertEqual(driver.execute_script(
                    "return [window.frameCount, window.uploads]"), lost_at)
                driver.execute_script("window.loss.restoreContext()")
                page = page_frame(driver)
                self.assertFalse(lost_line.is_displayed())
                flags = view + (["-no-moving-plasma"] if start == "start-still" else [])
                self.assert_same_picture(page, flags, driver.execute_script("return window.captureAt"))
                driver.find_element("id", "end").click()
                line = statistics_line(driver)
                self.assertIsNotNone(line)
                self.assertEqual(int(line.group(2)), frames())  # every frame counted

    def test_a_context_lost_again_while_remade_waits_for_the_next_restore(self):
        # A graphics process that fails twice, or a phone that puts the page in the
        # background just then: lost during the rebuild, the status reads answer null, which
        # is no verdict on the shaders. The run waits for the next restore and goes on.
        for during in ("compileShader", "getShaderPrecisionFormat"):
            with self.subTest(during=during):
                start_held(self.driver, ["-out-of-tunnel"])
                driver = self.driver
                lost_line = driver.find_element("id", "lost")
                wait_for(lambda: driver.execute_script("return window.frameCount") >= 3)
                driver.execute_script(LOSE_AGAIN_DURING, during)
                driver.execute_script("window.loss.loseContext()")
                wait_for(lost_line.is_displayed)
                driver.execute_script("window.loss.restoreContext()")
                wait_for(lambda: driver.execute_script("return window.lostAgain"))
                wait_for(lost_line.is_displayed)
                time.sleep(0.5)
                self.assertEqual((output(driver), driver.execute_script(
                    "return !document.getElementById('end').disabled")), ("", True),
                    "the run ended in the second loss")
                driver.execute_script("window.loss.restoreContext()")
                page = page_frame(driver)
                self.assertFalse(lost_line.is_displayed())
                self.assert_same_picture(page, ["-out-of-tunnel"],
                                         driver.execute_script("return window.captureAt"))
                driver.find_element("id", "end").click()
                self.assertIsNotNone(statistics_line(driver))

    def test_a_context_never_given_back_leaves_the_run_to_end_and_a_way_to_start_again(self):
        start_held(self.driver, ["-out-of-tunnel"])
        self.driver.execute_script(
            "GLctx.getExtension('WEBGL_lose_context').loseContext()")
        wait_for(self.driver.find_element("id", "lost").is_displayed)
        self.driver.find_element("id", "end").click()
        self.assertIsNotNone(statistics_line(self.driver))
        self.driver.find_element("id", "start-again").click()
        # Once the page has loaded again: a moment before, there is no document to ask.
        wait_for(lambda: self.driver.execute_script(
            "var start = document.getElementById('start');"
            "return start !== null && start.getClientRects().length > 0"))


if __name__ == "__main__":
    unittest.main()
