"""Page calls from the remote workspace, in the real binary: every shell command
is refused by the permission check, the internal channel fetch passes it, and a
call with a wrong invoke key is dropped without an answer."""
import json
import unittest
import urllib.parse

import harness

COMMANDS = ["plugin:window|show", "plugin:window|hide", "plugin:window|maximize",
            "plugin:app|name", "plugin:window-state|filename", "greet"]
CHANNEL_FETCH = "plugin:__vandrel|fetch_channel_data"

# The workspace page: makes its calls, then reports every outcome to /report.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Workspace</title></head>
<body><h1>calls</h1><script>
(async () => {
  const results = {};
  for (const cmd of %s) {
    try { results[cmd] = ["resolved", await window.__vandrelInvoke(cmd, {})]; }
    catch (e) { results[cmd] = ["rejected", String(e)]; }
  }
  const wrong = window.webkit.messageHandlers.vandrel.postMessage(
      JSON.stringify({key: "00000000000000000000", cmd: "plugin:app|name", args: {}}));
  results.wrong_key = await Promise.race([
      wrong.then(() => "settled", () => "settled"),
      new Promise(r => setTimeout(() => r("pending"), 1500))]);
  results.globals = Object.getOwnPropertyNames(window).filter(n => /vandrel/i.test(n));
  await fetch("/report?" + encodeURIComponent(JSON.stringify(results)));
})();
</script></body></html>""" % json.dumps(COMMANDS + [CHANNEL_FETCH])


class PageCalls(harness.ShellTest):
    def setUp(self):
        super().setUp()
        self.server = self.serve(
            lambda path: (200, {"Content-Type": "text/html; charset=utf-8"}, PAGE.encode()))
        self.shell = self.launch(self.server.url)

    def report(self):
        def find():
            for request in self.server.requests:
                if request["path"].startswith("/report?"):
                    return json.loads(urllib.parse.unquote(request["path"].split("?", 1)[1]))
            return None
        return harness.wait_until(find, timeout=30, message="the page's report")

    def test_remote_workspace_is_refused_every_command(self):
        window = self.shell.main_window()
        results = self.report()
        for cmd in COMMANDS:
            self.assertEqual(results[cmd], ["rejected", f"Command {cmd} not allowed by ACL"], cmd)
        # The channel fetch is not refused by the check (nothing waits on a channel).
        outcome, text = results[CHANNEL_FETCH]
        self.assertEqual(outcome, "rejected")
        self.assertNotIn("not allowed by ACL", text)
        # A refused hide changed nothing.
        self.assertTrue(self.shell.window_visible())
        self.assertEqual(self.shell.window_geometry(window)[2:], (1200, 800))

        self.assertEqual(results["wrong_key"], "pending")
        self.assertEqual(results["globals"], ["__vandrelInvoke"])
        lines = [l for l in self.shell.stderr.splitlines() if "invoke key" in l]
        self.assertEqual(lines, ["a page call with a wrong invoke key was dropped"])
        self.assertEqual(self.shell.quit(), 0)


if __name__ == "__main__":
    unittest.main()
