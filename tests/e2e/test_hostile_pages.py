"""A workspace written to attack the shell, in the real binary: page-call
messages past every bound, and the quit address in frames, which must not end
the shell while every top-level form of it still does."""
import json
import os
import time
import unittest
import urllib.parse

import harness

SHOTS = os.environ.get("VANDREL_SHOTS", "/tmp/vandrel-shots")
OVER_BOUNDS = "a page call over the message size or depth bound was dropped"

# Posts a message nested 100,000 levels deep (no key needed to reach the old
# crash), one over the size bound, and a deep value that is no text at all;
# each must stay unanswered. The cross-origin frame posts the deep one too.
DEEP_SCRIPT = """
const post = (m) => window.webkit.messageHandlers.vandrel.postMessage(m);
const settles = (p) => Promise.race([p.then(() => "settled", () => "settled"),
                                     new Promise(r => setTimeout(() => r("pending"), 1500))]);
async function attack() {
  const n = 100000;
  const outcomes = {};
  outcomes.deep = await settles(post('{"key":"x","cmd":"y","args":' + "[".repeat(n) +
                                     "]".repeat(n) + "}"));
  outcomes.large = await settles(post('{"key":"x","args":"' + "x".repeat(5 << 20) + '"}'));
  let value = [];
  for (let i = 0; i < n; i++) value = [value];
  try { outcomes.deep_value = await settles(post(value)); }
  catch (e) { outcomes.deep_value = "refused by the engine"; }
  return outcomes;
}
"""

DEEP_PAGE = ("<!doctype html><meta charset=utf-8><body style='margin:0;background:#0a8a3a'>"
             "<iframe src='%s'></iframe><script>" + DEEP_SCRIPT +
             "attack().then(o => fetch('/report?' + encodeURIComponent(JSON.stringify(o))));"
             "</script>")
DEEP_FRAME = ("<!doctype html><meta charset=utf-8><script>" + DEEP_SCRIPT +
              "attack().then(o => fetch('/frame-report?' + "
              "encodeURIComponent(JSON.stringify(o))));</script>")

# Every way a frame can be sent to the quit address: its source, a redirect, a
# refresh, a script in it (same origin and cross origin), a link and a form
# aimed at it. Below the frames, a link to the quit address fills the page.
FRAMES_PAGE = """<!doctype html><meta charset=utf-8>
<body style="margin:0;background:#0a8a3a">
<div style="height:60px">
<iframe name="target" src="about:blank" width=40 height=40></iframe>
<iframe name="other" src="about:blank" width=40 height=40></iframe>
<iframe src="vandrel://quit" width=40 height=40></iframe>
<iframe src="VANDREL://quit/?x#y" width=40 height=40></iframe>
<iframe src="/redirect-to-quit" width=40 height=40></iframe>
<iframe src="/refresh-to-quit" width=40 height=40></iframe>
<iframe srcdoc="<script>location.href='vandrel://quit'</script>" width=40 height=40></iframe>
<iframe src="%s" width=40 height=40></iframe>
<a id="aimed" target="target" href="vandrel://quit">in the frame</a>
<form target="other" action="vandrel://quit"><input name="a" value="b"></form>
</div>
<a id="top" href="vandrel://quit"
   style="display:block;height:700px;color:#fff;font:40px sans-serif">Quit</a>
<script>
setTimeout(() => {
  const aimed = document.getElementById("aimed");
  if (aimed) aimed.click();
  if (document.forms[0]) document.forms[0].submit();
  fetch("/frames-sent");
}, 500);
</script>"""
SELF_QUITTING_FRAME = ("<!doctype html><script>fetch('/frame-ran').then(() => "
                       "{ location.href = 'vandrel://quit'; });</script>")

# Top-level forms of the quit address, each in a run of its own.
TOP_LEVEL_PAGES = {
    "form": ("<!doctype html><body style='background:#0a8a3a'><form action='vandrel://quit'>"
             "<input name=a value=b></form><script>setTimeout(() => "
             "document.forms[0].submit(), 300)</script>"),
    "refresh": ("<!doctype html><meta http-equiv=refresh content='0;url=vandrel://quit'>"
                "<body style='background:#0a8a3a'>"),
    "replace": ("<!doctype html><body style='background:#0a8a3a'><script>setTimeout(() => "
                "location.replace('Vandrel://quit#y'), 300)</script>"),
}


def html(text):
    return (200, {"Content-Type": "text/html; charset=utf-8"}, text.encode())


class HostilePages(harness.ShellTest):
    def setUp(self):
        os.makedirs(SHOTS, exist_ok=True)
        super().setUp()

    def stays_alive(self, shell, seconds=2.0):
        time.sleep(seconds)
        self.assertIsNone(shell.proc.poll(), shell.stderr)

    def test_messages_past_the_bounds_are_dropped_and_the_shell_answers_the_tray(self):
        frame = self.serve(lambda path: html(DEEP_FRAME))  # another port: another origin
        workspace = self.serve(lambda path: html(DEEP_PAGE % f"http://127.0.0.1:{frame.port}/"))
        shell = self.launch(workspace.url)
        shell.main_window()

        def report(server, prefix):
            for request in server.requests:
                if request["path"].startswith(prefix):
                    return json.loads(urllib.parse.unquote(request["path"].split("?", 1)[1]))
            return None
        for server, prefix in ((workspace, "/report?"), (frame, "/frame-report?")):
            outcomes = harness.wait_until(lambda: report(server, prefix), timeout=60,
                                          message=f"the page's {prefix}")
            self.assertEqual(outcomes["deep"], "pending", prefix)
            self.assertEqual(outcomes["large"], "pending", prefix)
            self.assertIn(outcomes["deep_value"], ("pending", "refused by the engine"), prefix)
        self.stays_alive(shell, 1.0)
        lines = shell.stderr.splitlines()
        self.assertEqual(lines.count(OVER_BOUNDS), 4, shell.stderr)

        # The shell still answers: the tray icon hides and shows the window.
        x, y = shell.tray_icon()
        self.display.click(x, y)
        harness.wait_until(lambda: not shell.window_visible(), timeout=10,
                           message="the window hidden")
        time.sleep(0.5)
        self.assertFalse(shell.window_visible(), "the window stays hidden")
        self.display.click(x, y)
        harness.wait_until(shell.window_visible, timeout=10, message="the window back")
        self.assertEqual(shell.quit(), 0, shell.stderr)
        self.assertTrue(os.path.exists(self.profile.state_file), "the exit wrote the geometry file")

    def test_the_quit_address_in_frames_is_refused_and_a_top_level_link_to_it_quits(self):
        def outside(path):
            return html(SELF_QUITTING_FRAME)
        frame = self.serve(outside)

        def respond(path):
            if path == "/redirect-to-quit":
                return (302, {"Location": "vandrel://quit"}, b"")
            if path == "/refresh-to-quit":
                return html("<meta http-equiv=refresh content='0;url=vandrel://quit'>")
            return html(FRAMES_PAGE % f"http://127.0.0.1:{frame.port}/")
        workspace = self.serve(respond)
        shell = self.launch(workspace.url)
        window = shell.main_window()

        def seen(server, path):
            return any(r["path"] == path for r in server.requests)
        harness.wait_until(lambda: seen(workspace, "/frames-sent") and seen(frame, "/frame-ran")
                           and seen(workspace, "/redirect-to-quit")
                           and seen(workspace, "/refresh-to-quit"),
                           timeout=30, message="the frames' navigations")
        self.stays_alive(shell, 2.0)
        self.stays_alive(shell, 1.0)  # and a moment later
        self.display.screenshot(os.path.join(SHOTS, "frames-to-quit.png"))

        # A person clicks the page-wide link: a top-level navigation.
        x, y, w, h = shell.window_geometry(window)
        self.display.click(x + w // 2, y + h // 2)
        self.assertEqual(shell.wait_exit(15), 0, shell.stderr)
        self.assertTrue(os.path.exists(self.profile.state_file), "the exit wrote the geometry file")

    def test_every_top_level_form_of_the_quit_address_quits(self):
        for form, page in TOP_LEVEL_PAGES.items():
            with self.subTest(form=form):
                server = self.serve(lambda path, page=page: html(page))
                shell = self.launch(server.url)
                self.assertEqual(shell.wait_exit(30), 0, f"{form}: {shell.stderr}")
                self.assertEqual(len(server.requests), 2,
                                 f"{form}: {[r['path'] for r in server.requests]}")

        # The workspace's own document redirects there; the probe's GET is
        # answered 200 so that the hand-over happens.
        requests = []

        def redirect_the_browser(path):
            requests.append(path)
            if len(requests) == 1:
                return html("probe")
            return (302, {"Location": "vandrel://quit"}, b"")
        server = self.serve(redirect_the_browser)
        shell = self.launch(server.url)
        self.assertEqual(shell.wait_exit(30), 0, f"redirect: {shell.stderr}")
        self.assertEqual(len(requests), 2)


if __name__ == "__main__":
    unittest.main()
