"""The page for every visitor: a phone and a short window see the whole picture and can end
the run without a keyboard, also in a browser that knows no newer CSS; the warning comes
before the colours, and its Start waits for the program; a system that asks for reduced
motion gets still colours, and any address runs."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from browser import (EngineTest, browser, console_lines, only_in,  # noqa: E402
                     open_page, output, page_variant, press_escape, program_ready,
                     statistics_line, tap, as_older_engines_read_it)
from harness import wait_until  # noqa: E402

# Counts the texture uploads of every WebGL context the page makes: one a frame while the
# colours move, none while they stand still. Installed before the run starts.
COUNT_UPLOADS = """
window.uploads = 0;
var upload = WebGLRenderingContext.prototype.texSubImage2D;
WebGLRenderingContext.prototype.texSubImage2D = function () {
  window.uploads += 1;
  return upload.apply(this, arguments);
};
"""
LAYOUT = """
var box = canvas.getBoundingClientRect(), page = document.documentElement;
return {left: box.left, top: box.top, right: box.right, bottom: box.bottom,
        width: box.width, height: box.height, innerWidth: innerWidth, innerHeight: innerHeight,
        scrollWidth: page.scrollWidth, scrollHeight: page.scrollHeight,
        fontSize: parseFloat(getComputedStyle(document.querySelector('#bar p')).fontSize)};
"""
# Where the warning stands against the picture it covers, and where the End button is.
COVER = """
function box(id) {
  var element = document.getElementById(id);
  return element ? element.getBoundingClientRect().toJSON() : null;
}
return {notice: box('notice'), stage: box('stage'), end: box('end'), innerHeight: innerHeight};
"""
# Holds the page's program back until the test lets it go, as a slow phone connection or a
# slow phone does: the warning is shown, the program not yet compiled.
HOLD_PROGRAM = """<script>
(function () {
  var instantiate = WebAssembly.instantiate, held = [];
  window.releaseProgram = function () { held.forEach(function (go) { go(); }); held = null; };
  WebAssembly.instantiate = function () {
    var args = arguments;
    return new Promise(function (go) { if (held) held.push(go); else go(); })
      .then(function () { return instantiate.apply(WebAssembly, args); });
  };
})();
</script>"""

# Browsers where the program cannot start: WebAssembly switched off (by a policy, or a
# hardened mode), and its instantiation refused (as where memory for it is refused).
NO_WEBASSEMBLY = "<script>delete window.WebAssembly;</script>"
REFUSED_PROGRAM = """<script>
WebAssembly.instantiate = WebAssembly.instantiateStreaming = function () {
  return Promise.reject(new RangeError("out of memory for the program"));
};
</script>"""
# The notice's loading line, whether its progress bar is there, and whether Start can be tapped.
LOADING = """
var loading = document.getElementById("loading");
return [loading.textContent.replace(/\\s+/g, " ").trim(), loading.querySelector("progress") !== null,
        !document.getElementById("start").disabled];
"""


def started(driver):
    """True once the demo has started SDL."""
    return driver.execute_script("return SDL.startTime !== null")


class Layout(EngineTest):
    def check_whole_picture(self, driver):
        """The picture at 4:3, all of it in the window, nothing to scroll sideways."""
        layout = driver.execute_script(LAYOUT)
        self.assertAlmostEqual(layout["width"] * 3 / 4, layout["height"], delta=1)
        self.assertGreaterEqual(layout["left"], 0)
        self.assertGreaterEqual(layout["top"], 0)
        self.assertLessEqual(layout["right"], layout["innerWidth"])
        self.assertLessEqual(layout["bottom"], layout["innerHeight"])
        self.assertLessEqual(layout["scrollWidth"], layout["innerWidth"])
        return layout

    @only_in(["chromium"], "its phone emulation, with touch")
    def test_a_phone_sees_the_whole_picture_and_a_tap_ends_the_run(self):
        with browser(phone=(390, 844)) as driver:
            open_page(driver, start=None)
            tap(driver, driver.find_element("id", "start"))
            layout = self.check_whole_picture(driver)
            # Laid out at the phone's own width, not zoomed out from a desktop's, with text
            # of a readable size.
            self.assertEqual(layout["innerWidth"], 390)
            self.assertEqual(layout["width"], 390)
            self.assertGreaterEqual(layout["fontSize"], 14)
            time.sleep(1.0)
            self.assertTrue(started(driver))
            tap(driver, driver.find_element("id", "end"))
            line = statistics_line(driver)
            self.assertIsNotNone(line, output(driver))
            self.assertIn(line.group(0).strip(), console_lines(driver))

    def test_an_older_engine_lays_the_page_out_as_a_newer_one(self):
        # Safari before 15.4 (iPhones left on iOS 15) knows no dvh, aspect-ratio nor inset;
        # in a window without bars that come and go, its layout is the newer one's.
        older = page_variant(as_older_engines_read_it)
        for size in [(1200, 700), (900, 520), (844, 390), (480, 800)]:
            with self.subTest(size=size), browser(size=size) as driver:
                layouts = []
                for url in (None, older):
                    open_page(driver, url=url, start=None)
                    layouts.append(driver.execute_script(LAYOUT))
                self.assertEqual(*[(round(layout["width"]), round(layout["height"]))
                                   for layout in layouts])

    def test_a_phone_held_sideways_gives_the_picture_its_whole_height(self):
        # The bar beside the picture, not under it, End in it and in the window: also as
        # Safari before 15.4 lays the page out.
        for size in [(844, 390), (667, 375)]:
            for url in (None, page_variant(as_older_engines_read_it)):
                with self.subTest(size=size, newer_css=url is None), \
                        browser(size=size) as driver:
                    open_page(driver, url=url)
                    layout = self.check_whole_picture(driver)
                    self.assertGreaterEqual(layout["height"], 0.9 * layout["innerHeight"])
                    self.assertLessEqual(layout["scrollHeight"], layout["innerHeight"])
                    end = driver.execute_script(COVER)["end"]
                    self.assertLessEqual(end["bottom"], layout["innerHeight"])
                    self.assertLessEqual(end["right"], layout["innerWidth"])
                    self.assertGreaterEqual(end["left"], layout["right"])
                    driver.find_element("id", "end").click()
                    self.assertIsNotNone(statistics_line(driver))

    def test_a_short_window_sees_the_whole_picture_without_scrolling(self):
        # Also as Safari before 15.4 lays the page out.
        for url in (None, page_variant(as_older_engines_read_it)):
            with self.subTest(newer_css=url is None), browser(size=(900, 520)) as driver:
                open_page(driver, url=url, start=None)
                cover = driver.execute_script(COVER)
                for side in ("left", "top", "width", "height"):
                    self.assertAlmostEqual(cover["notice"][side], cover["stage"][side], delta=1)
                driver.find_element("id", "start").click()
                layout = self.check_whole_picture(driver)
                self.assertLessEqual(layout["scrollHeight"], layout["innerHeight"])
                # The picture has the focus, for the keys, and no ring round it.
                self.assertEqual(driver.execute_script(
                    "return document.activeElement === canvas && "
                    "getComputedStyle(canvas).outlineStyle"), "none")
                # End in the window, below the picture or, in a short wide one, beside it.
                end = driver.execute_script(COVER)["end"]
                self.assertLessEqual(end["bottom"], layout["innerHeight"])
                self.assertTrue(end["top"] >= layout["bottom"] or end["left"] >= layout["right"],
                                (end, layout))
                driver.find_element("id", "end").click()
                self.assertIsNotNone(statistics_line(driver))


class Warning(EngineTest):
    def uploads_after_start(self, driver, control):
        """Starts the run with a control of the notice, once the program is ready (the page
        may just have been loaded again); the uploads of the next second."""
        self.assertTrue(wait_until(lambda: program_ready(driver), timeout=30))
        driver.execute_script(COUNT_UPLOADS)
        driver.find_element("id", control).click()
        time.sleep(1.0)
        self.assertTrue(started(driver))
        return driver.execute_script("return window.uploads")

    def test_the_warning_comes_before_the_colours(self):
        with browser() as driver:
            open_page(driver, start=None)
            notice = driver.find_element("id", "notice")
            self.assertIn("photosensitive epilepsy", notice.text)
            self.assertFalse(driver.find_element("id", "start-moving").is_displayed())
            time.sleep(1.0)
            self.assertFalse(started(driver))
            self.assertGreater(self.uploads_after_start(driver, "start"), 10)
            self.assertEqual(driver.find_elements("id", "notice"), [])
            driver.refresh()
            self.assertEqual(self.uploads_after_start(driver, "start-still"), 0)

    def test_a_tap_before_the_program_is_ready_starts_nothing_until_it_is(self):
        with browser() as driver:
            url = page_variant(lambda text: text.replace("<head>", "<head>" + HOLD_PROGRAM, 1))
            open_page(driver, url=url, start=None, ready=False)
            time.sleep(1.0)
            self.assertRegex(driver.find_element("id", "notice").text,
                             r"(Loading|Preparing) the demo…")
            driver.find_element("id", "start").click()
            time.sleep(0.5)
            self.assertFalse(started(driver))
            self.assertTrue(driver.find_element("id", "notice").is_displayed())
            self.assertTrue(driver.execute_script("return document.getElementById('end').disabled"))
            driver.execute_script("window.releaseProgram()")
            self.assertTrue(wait_until(lambda: program_ready(driver), timeout=30))
            self.assertNotIn("the demo…", driver.find_element("id", "notice").text)
            driver.find_element("id", "start").click()
            self.assertTrue(wait_until(lambda: started(driver), timeout=10))
            driver.find_element("id", "end").click()
            self.assertIsNotNone(statistics_line(driver), output(driver))

    def test_where_the_program_cannot_start_the_notice_says_so_at_once(self):
        for script, why in [(NO_WEBASSEMBLY, "wasm"), (REFUSED_PROGRAM, "out of memory")]:
            with self.subTest(why=why), browser() as driver:
                driver.get(page_variant(lambda text: text.replace("<head>", "<head>" + script, 1)))
                loaded = time.monotonic()
                self.assertTrue(wait_until(lambda: "cannot run" in driver.execute_script(LOADING)[0],
                                           timeout=1.0), driver.execute_script(LOADING))
                self.assertLess(time.monotonic() - loaded, 1.0)
                line, progress, startable = driver.execute_script(LOADING)
                self.assertTrue(line.startswith("The demo cannot run in this browser: "), line)
                self.assertIn(why, line)
                self.assertEqual((progress, startable), (False, False))

    @only_in(["chromium", "firefox"], "a way to ask for the system's reduced-motion setting")
    def test_reduced_motion_starts_with_still_colours_unless_chosen(self):
        with browser(reduced_motion=True) as driver:
            open_page(driver, start=None)
            self.assertFalse(driver.find_element("id", "start-still").is_displayed())
            self.assertEqual(self.uploads_after_start(driver, "start"), 0)
            driver.refresh()
            self.assertGreater(self.uploads_after_start(driver, "start-moving"), 10)


# Takes away the browser's way of giving an element the screen, as Safari on an iPhone has
# none for a canvas.
WITHOUT_FULL_SCREEN = """
delete Element.prototype.requestFullscreen;
delete Element.prototype.webkitRequestFullscreen;
"""
FILLED_LAYOUT = """
var box = canvas.getBoundingClientRect(), bar = document.getElementById('bar');
return {left: box.left, top: box.top, width: box.width, height: box.height,
        innerWidth: innerWidth, innerHeight: innerHeight, bar: bar.innerText,
        barShown: bar.getClientRects().length > 0,
        barTop: bar.getBoundingClientRect().top};
"""


class FullScreen(EngineTest):
    def test_with_the_api_the_canvas_takes_the_screen_at_the_start(self):
        with browser() as driver:
            open_page(driver, "?-fullscreen&-out-of-tunnel")
            self.assertTrue(wait_until(lambda: self.shown_full_screen(driver), timeout=10))
            # Escape ends the run; Firefox and WebKit take the first press to leave full
            # screen, and the page sees only the second.
            press_escape(driver)
            if statistics_line(driver, timeout=2) is None:
                self.assertFalse(self.shown_full_screen(driver))
                press_escape(driver)
            self.assertIsNotNone(statistics_line(driver), output(driver))

    @staticmethod
    def shown_full_screen(driver):
        return driver.execute_script(
            "return (document.fullscreenElement || document.webkitFullscreenElement) === canvas")

    def assert_fills_the_window(self, layout):
        width = min(layout["innerWidth"], layout["innerHeight"] * 4 / 3)
        self.assertAlmostEqual(layout["width"], width, delta=1)
        self.assertAlmostEqual(layout["height"], width * 3 / 4, delta=1)
        self.assertAlmostEqual(layout["left"], (layout["innerWidth"] - width) / 2, delta=1)
        self.assertAlmostEqual(layout["top"], (layout["innerHeight"] - width * 3 / 4) / 2,
                               delta=1)
        self.assertFalse(layout["barShown"])

    def assert_bar_back(self, layout):
        self.assertTrue(layout["barShown"])
        self.assertLessEqual(layout["top"] + layout["height"], layout["barTop"] + 1)
        # It promises only what this browser does.
        self.assertIn("the picture fills the window", layout["bar"])
        self.assertNotIn("taken at the start", layout["bar"])

    def test_the_picture_fills_the_window_and_a_tap_brings_the_bar_back(self):
        with browser() as driver:
            open_page(driver, "?-fullscreen&-out-of-tunnel", start=None)
            driver.execute_script(WITHOUT_FULL_SCREEN)
            driver.find_element("id", "start").click()
            canvas = driver.find_element("id", "canvas")
            self.assert_fills_the_window(driver.execute_script(FILLED_LAYOUT))
            canvas.click()
            self.assert_bar_back(driver.execute_script(FILLED_LAYOUT))
            canvas.click()
            self.assert_fills_the_window(driver.execute_script(FILLED_LAYOUT))
            press_escape(driver)
            self.assertIsNotNone(statistics_line(driver), output(driver))
            self.assert_bar_back(driver.execute_script(FILLED_LAYOUT))


class Addresses(EngineTest):
    def test_any_address_runs_with_each_part_one_argument(self):
        many = ["-x%d" % n for n in range(20000)]
        cases = [
            ("?-out-of-tunnel&%E0%A4%A", ["-out-of-tunnel", "%E0%A4%A"]),
            ("?%", ["%"]),
            ("?%zz&-no-moving-plasma&%", ["%zz", "-no-moving-plasma", "%"]),
            ("?&&-out-of-tunnel&", ["", "", "-out-of-tunnel", ""]),
            ("?%2Dout-of-tunnel&a%26b", ["-out-of-tunnel", "a&b"]),
            ("?" + "&".join(many + ["-out-of-tunnel"]), many + ["-out-of-tunnel"]),
        ]
        with browser() as driver:
            for query, arguments in cases:
                with self.subTest(query=query[:40]):
                    open_page(driver, query)
                    time.sleep(0.5)
                    self.assertEqual(driver.execute_script("return demoArguments"), arguments)
                    self.assertTrue(started(driver))
                    press_escape(driver)
                    self.assertIsNotNone(statistics_line(driver), output(driver))


if __name__ == "__main__":
    unittest.main()
