"""The project's web site as scripts/site makes it from a release, served from this machine:
an app that Chromium can install (no installability error, full screen, landscape), that
loads and runs with the network gone after one visit, and that the next release replaces.
Chromium alone reports installability (through the DevTools protocol)."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from browser import (PAGE, EngineTest, LoopbackServer, browser, only_in,  # noqa: E402
                     open_page, statistics_line)
from harness import CHECKOUT, wait_until  # noqa: E402

# What the next release's page says, so that a test can tell it from this one's.
NEXT_RELEASE = "<!-- the next release -->"


def make_site(folder, version, extra=""):
    """The site of a release of this version, whose page is this build's with extra added."""
    dist = os.path.join(folder, "dist-" + version)
    os.makedirs(dist)
    with open(PAGE) as page:
        text = page.read()
    with open(os.path.join(dist, "plasma-tunnel-%s.html" % version), "w") as out:
        out.write(text.replace("</body>", extra + "</body>", 1))
    site = os.path.join(folder, "site-" + version)
    subprocess.run([os.path.join(CHECKOUT, "scripts", "site"), dist, site], check=True)
    return site


def cache_names(driver):
    return driver.execute_async_script(
        "var done = arguments[arguments.length - 1]; caches.keys().then(done);")


@only_in(["chromium"], "the DevTools protocol's installability report")
class Site(EngineTest):
    def test_installable_offline_and_replaced_by_the_next_release(self):
        folder = self.enterContext(tempfile.TemporaryDirectory())
        server = LoopbackServer()  # one origin from one release to the next
        self.addCleanup(server.stop)
        url = server.serve(make_site(folder, "1.1.0"))
        with browser() as driver:
            driver.set_script_timeout(30)
            open_page(driver, url=url, start=None)
            self.assertTrue(wait_until(lambda: driver.execute_script(
                "return navigator.serviceWorker.controller !== null"), timeout=30))
            report = driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})
            self.assertEqual(report["installabilityErrors"], [])
            manifest = driver.execute_cdp_cmd("Page.getAppManifest", {})
            self.assertEqual(manifest["errors"], [])
            self.assertIn('"display": "fullscreen"', manifest["data"])
            self.assertIn('"orientation": "landscape"', manifest["data"])
            # On an iPhone, added to the home screen: without the browser's bars, its icon.
            self.assertEqual(driver.execute_script(
                "return document.querySelector('meta[name=apple-mobile-web-app-capable]')"
                ".content"), "yes")
            self.assertEqual(driver.execute_script(
                "return fetch(document.querySelector('link[rel=apple-touch-icon]').href)"
                ".then(function (response) { return response.status; })"), 200)

            # The network gone: the page loads from what the first visit kept, and runs, by
            # the folder's address and by its file's.
            server.stop()
            for address in (url, url + "index.html"):
                open_page(driver, "?-out-of-tunnel", url=address)
                self.assertTrue(wait_until(lambda: driver.execute_script(
                    "return SDL.startTime !== null"), timeout=10))
                self.assertEqual(driver.execute_script("return demoArguments"),
                                 ["-out-of-tunnel"])
                time.sleep(0.5)
                driver.find_element("id", "end").click()
                self.assertIsNotNone(statistics_line(driver))

            # The next release published: one visit brings it in, the next shows it.
            shutil.rmtree(os.path.join(folder, "site-1.1.0"))
            server.serve(make_site(folder, "1.1.1", NEXT_RELEASE))
            open_page(driver, url=url, start=None)
            self.assertNotIn(NEXT_RELEASE, driver.page_source)
            self.assertTrue(wait_until(lambda: cache_names(driver) == ["plasma-tunnel-1.1.1"],
                                       timeout=30), cache_names(driver))
            open_page(driver, url=url, start=None)
            self.assertIn(NEXT_RELEASE, driver.page_source)
