"""The page as assistive technology meets it: axe-core (from npm, at the version
tests/web/package-lock.json pins) finds no violation at all, of any impact, in each of the
page's states: the warning, the run, its end, and the graphics taken away."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from browser import EngineTest, browser, open_page, statistics_line  # noqa: E402
from harness import wait_until  # noqa: E402

AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core",
                   "axe.min.js")
# Loads axe into the page and checks the whole document; each violation as its rule, impact
# and the first element it names. One script, so that axe and the check share a scope in
# every engine (Firefox runs a test's scripts in a scope of their own in front of the page's).
CHECK = """
var done = arguments[arguments.length - 1];
%s
axe.run(document, {resultTypes: ["violations"]}).then(function (results) {
  done(results.violations.map(function (violation) {
    return [violation.id, violation.impact, violation.nodes[0].target.join(" ")];
  }));
}, function (error) { done([["axe failed", String(error), ""]]); });
"""


class Accessibility(EngineTest):
    def assert_no_violations(self, driver, state):
        with open(AXE) as source:
            check = CHECK % source.read()
        driver.set_script_timeout(60)
        with self.subTest(state=state):
            self.assertEqual(driver.execute_async_script(check), [])

    def test_no_violation_in_any_state_of_the_page(self):
        with browser() as driver:
            open_page(driver, start=None)
            self.assert_no_violations(driver, "warning")
            driver.find_element("id", "start").click()
            self.assertTrue(wait_until(lambda: driver.execute_script(
                "return SDL.startTime !== null"), timeout=10))
            self.assert_no_violations(driver, "running")
            driver.execute_script("GLctx.getExtension('WEBGL_lose_context').loseContext()")
            self.assertTrue(wait_until(driver.find_element("id", "lost").is_displayed))
            self.assert_no_violations(driver, "graphics lost")
            driver.find_element("id", "end").click()
            self.assertIsNotNone(statistics_line(driver))
            self.assert_no_violations(driver, "ended")
