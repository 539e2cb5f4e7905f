"""Without any display the build phase fails: the process reports
"error while running vandrel" and ends abnormally, without hanging."""
import os
import signal
import subprocess
import tempfile
import unittest


class NoDisplay(unittest.TestCase):
    def test_build_phase_failure_is_reported_and_fatal(self):
        with tempfile.TemporaryDirectory() as home:
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                   "XDG_RUNTIME_DIR": home, "XDG_CONFIG_HOME": home + "/config",
                   "XDG_DATA_HOME": home + "/data"}
            proc = subprocess.run([os.environ["VANDREL_BINARY"]], env=env, capture_output=True,
                                  text=True, timeout=30)
        self.assertEqual(proc.returncode, -signal.SIGABRT, proc.stderr)
        self.assertIn("error while running vandrel: ", proc.stderr)
        self.assertIn("thread 'main' panicked at ", proc.stderr)
        self.assertFalse(os.path.exists(home + "/config"))


if __name__ == "__main__":
    unittest.main()
