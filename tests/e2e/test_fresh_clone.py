"""A newcomer's way in, as the README and the docs give it: a fresh clone, scripts/demo,
then the docs' install line, as written (into a staging folder through DESTDIR)."""

import os
import subprocess
import tempfile
import unittest

from harness import CHECKOUT, readme_commands


class FreshClone(unittest.TestCase):
    def test_the_docs_install_line_works_after_scripts_demo(self):
        folder = self.enterContext(tempfile.TemporaryDirectory())
        clone = os.path.join(folder, "plasma-tunnel")
        subprocess.run(["git", "clone", "--quiet", CHECKOUT, clone], check=True)
        # Without a display of its own, as over ssh: a short run in a virtual X server.
        env = {name: value for name, value in os.environ.items() if name != "DISPLAY"}
        demo = subprocess.run(["scripts/demo"], cwd=clone, env=dict(env, DEMO_SECONDS="1"),
                              capture_output=True, text=True, timeout=1200)
        self.assertEqual(demo.returncode, 0, demo.stderr)
        self.assertIn("Screenshot: ", demo.stderr)
        [install] = readme_commands("cmake --install", "docs/building.md")
        staging = os.path.join(folder, "staging")
        done = subprocess.run(install.partition("#")[0], shell=True, cwd=clone,
                              env=dict(env, DESTDIR=staging), capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        for program in ("bin/plasma-tunnel", "libexec/xscreensaver/plasma-tunnel"):
            self.assertTrue(os.access(os.path.join(staging, "usr", "local", program), os.X_OK),
                            program)


if __name__ == "__main__":
    unittest.main()
