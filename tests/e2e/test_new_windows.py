"""Windows that the workspace opens, in the real binary under Xvfb with icewm:
a link with a target and window.open from a click open top-level windows of
their own whose pages come from the server; window.close() and the close
button close them and the shell stays; their page calls are refused as from a
page without a grant, even once the main window shows a local page again; and
quitting from the tray with one open exits 0 and writes the main window's
geometry record only."""
import json
import os
import subprocess
import threading
import time
import unittest
import urllib.parse

import harness

POPUP_TITLE = "Popup page"

# The workspace: a plain target=_blank link, one that keeps the opener, and a
# button that opens a sized and placed window; it leaves for a local page of
# the shell when the test says so.
WORKSPACE = """<!doctype html><html><head><meta charset="utf-8"><title>Workspace</title></head>
<body style="margin:0;background:#0a8a3a;font:24px sans-serif">
<a id="plain" href="/popup/plain" target="_blank"
   style="position:absolute;left:0;top:0;width:400px;height:120px;background:#fff">plain</a>
<a id="opener" href="/popup/opener" target="_blank" rel="opener"
   style="position:absolute;left:0;top:160px;width:400px;height:120px;background:#ddd">opener</a>
<button id="open" onclick="window.open('/popup/sized', 'sized', 'width=420,height=320,left=60,top=90')"
   style="position:absolute;left:0;top:320px;width:400px;height:120px">open</button>
<form action="/popup/form" target="_blank" method="get"><input type="hidden" name="q" value="1">
<button style="position:absolute;left:0;top:480px;width:400px;height:120px">form</button></form>
<script>
  // Opened without a user gesture: the engine's popup rule decides.
  var unasked = window.open('/popup/unasked');
  fetch('/unasked?' + (unasked === null ? 'blocked' : 'opened'));
  setInterval(function () {
    fetch('/main-command').then(function (r) { return r.text(); }).then(function (t) {
      if (t === 'local') location.href = 'vandrel-app://localhost/loading.html';
    });
  }, 150);
</script></body></html>"""

# The opened page: reports what it sees, then does what the test asks.
POPUP = """<!doctype html><html><head><meta charset="utf-8"><title>%s</title></head>
<body style="margin:0;background:#2040c0;color:#fff;font:32px sans-serif"><h1>popup</h1><script>
function report(name, value) {
  return fetch('/report/' + name + '?' + encodeURIComponent(JSON.stringify(value)));
}
async function calls() {
  var out = {};
  for (var cmd of ['plugin:window|hide', 'plugin:app|name', 'plugin:window|get_all_windows']) {
    try { out[cmd] = ['resolved', await window.__vandrelInvoke(cmd, {})]; }
    catch (e) { out[cmd] = ['rejected', String(e)]; }
  }
  var wrong = window.webkit.messageHandlers.vandrel.postMessage(
      JSON.stringify({key: '00000000000000000000', cmd: 'plugin:window|hide', args: {}}));
  out.wrong_key = await Promise.race([wrong.then(() => 'settled', () => 'settled'),
                                      new Promise(r => setTimeout(() => r('pending'), 1000))]);
  return out;
}
var seenOpener = null;
try { seenOpener = window.opener ? window.opener.location.href : null; } catch (e) { seenOpener = "other origin"; }
calls().then(function (out) {
  out.opener = seenOpener;
  out.size = [innerWidth, innerHeight];
  report('first' + location.pathname.replace(/\\//g, '-'), out);
});
var busy = false;
setInterval(function () {
  if (busy) return;
  fetch('/popup-command').then(function (r) { return r.text(); }).then(function (t) {
    if (t === 'close') window.close();
    if (t === 'quit') location.href = 'vandrel://quit';
    if (t === 'calls') { busy = true; calls().then(function (out) { report('again', out); }); }
  });
}, 150);
</script></body></html>""" % POPUP_TITLE


class Workspace:
    """Serves the workspace and its popups; commands for both pages."""

    def __init__(self):
        self.main_command = ""
        self.popup_command = ""
        self.server = harness.HttpServer(self.respond)

    def respond(self, path):
        if path.startswith("/main-command"):
            return 200, {"Content-Type": "text/plain"}, self.main_command.encode()
        if path.startswith("/popup-command"):
            return 200, {"Content-Type": "text/plain"}, self.popup_command.encode()
        if path.startswith("/popup/"):
            return 200, {"Content-Type": "text/html; charset=utf-8"}, POPUP.encode()
        if path.startswith("/report/") or path.startswith("/unasked"):
            return 204, {}, b""
        return 200, {"Content-Type": "text/html; charset=utf-8"}, WORKSPACE.encode()

    def requested(self, prefix):
        return [r["path"] for r in self.server.requests if r["path"].startswith(prefix)]

    def report(self, name, timeout=30):
        def find():
            for path in self.requested(f"/report/{name}?"):
                return json.loads(urllib.parse.unquote(path.split("?", 1)[1]))
            return None
        return harness.wait_until(find, timeout=timeout, message=f"the report {name}")


class NewWindows(harness.ShellTest):
    def setUp(self):
        super().setUp()
        self.workspace = Workspace()
        self.stopped_after(self.workspace.server)
        self.shell = self.launch(self.workspace.server.url)
        self.main = self.shell.main_window()
        harness.wait_until(lambda: self.workspace.requested("/main-command"), timeout=30,
                           message="the workspace page")
        harness.wait_until(lambda: self.workspace_green() > 0.9, message="the workspace drawn")

    # --- helpers --------------------------------------------------------------

    def popups(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{POPUP_TITLE}$"],
                             env=self.display.env(), capture_output=True, text=True)
        return out.stdout.split()

    def click_in_workspace(self, x, y):
        left, top, _, _ = self.shell.window_geometry(self.main)
        self.display.run("wmctrl", "-i", "-a", self.main)
        self.display.click(left + x, top + y)

    def open_popup(self, x, y, report):
        self.click_in_workspace(x, y)
        first = self.workspace.report(report)
        popup = harness.wait_until(self.popups, timeout=15, message="the popup window")
        self.assertEqual(len(popup), 1, "one click, one window")
        return popup[0], first

    def still(self, predicate, seconds=1.5):
        """True when predicate holds now and still holds a moment later."""
        if not predicate():
            return False
        time.sleep(seconds)
        return bool(predicate())

    def assert_refused_as_without_grant(self, calls):
        for cmd in ("plugin:window|hide", "plugin:app|name", "plugin:window|get_all_windows"):
            self.assertEqual(calls[cmd], ["rejected", f"Command {cmd} not allowed by ACL"], cmd)
        self.assertEqual(calls["wrong_key"], "pending")

    # --- tests ----------------------------------------------------------------

    def test_link_and_window_open_open_windows_of_their_own(self):
        # Opened without a gesture while the workspace loaded: blocked.
        harness.wait_until(lambda: self.workspace.requested("/unasked"), message="the unasked open")
        self.assertEqual(self.workspace.requested("/unasked"), ["/unasked?blocked"])
        self.assertEqual(self.workspace.requested("/popup/unasked"), [])

        # A plain target=_blank link: a new window, its page from the server, no opener.
        popup, first = self.open_popup(200, 60, "first-popup-plain")
        self.assertEqual(self.workspace.requested("/popup/plain"), ["/popup/plain"])
        self.assertIsNone(first["opener"])
        self.assert_refused_as_without_grant(first)
        self.assertNotEqual(popup, self.main)
        self.assertTrue(self.still(lambda: popup in self.popups()))
        self.assertTrue(self.shell.window_visible())
        # A top-level window with the application icon, titled by its page.
        props = self.display.run("xprop", "-id", popup, "WM_TRANSIENT_FOR", "_NET_WM_ICON")
        self.assertIn("WM_TRANSIENT_FOR:  not found", props)
        self.assertIn("_NET_WM_ICON(CARDINAL)", props)
        shot = self.display.screenshot(os.path.join(self.profile.root, "popup-plain.png"))
        self.assertGreater(os.path.getsize(shot), 0)
        x, y, w, h = self.shell.window_geometry(popup)
        self.assertGreater(self.display.colour_fraction((x + 10, y + 80, w - 20, h - 100),
                                                        (0x20, 0x40, 0xc0)), 0.9)

        # A link that keeps the opener: window.opener is the workspace.
        self.display.run("wmctrl", "-i", "-c", popup)
        harness.wait_until(lambda: not self.popups(), message="the first popup to close")
        popup, first = self.open_popup(200, 220, "first-popup-opener")
        self.assertEqual(first["opener"], self.workspace.server.url)

        # A form with a target.
        self.display.run("wmctrl", "-i", "-c", popup)
        harness.wait_until(lambda: not self.popups(), message="the second popup to close")
        self.open_popup(200, 540, "first-popup-form")
        self.assertEqual(self.workspace.requested("/popup/form"), ["/popup/form?q=1"])
        self.assertIsNone(self.shell.proc.poll())

    def test_window_open_honours_size_and_position_and_window_close_closes_it(self):
        popup, first = self.open_popup(200, 380, "first-popup-sized")
        self.assertEqual(first["opener"], self.workspace.server.url)
        self.assertEqual(first["size"], [420, 320])
        x, y, w, h = self.shell.window_geometry(popup)
        self.assertEqual((w, h), (420, 320))
        # The outer corner at (60, 90): the client area just inside the frame.
        self.assertTrue(60 <= x <= 70 and 90 <= y <= 125, (x, y))

        self.workspace.popup_command = "close"
        harness.wait_until(lambda: not self.popups(), message="window.close() to close the popup")
        self.assertTrue(self.still(lambda: not self.popups() and self.shell.window_visible()))
        self.assertIsNone(self.shell.proc.poll(), "closing a popup never ends the shell")
        self.workspace.popup_command = ""

        # The main window's quit address does nothing in a popup: it has no
        # navigation guard. Its close button closes it.
        popup = self.open_popup(200, 60, "first-popup-plain")[0]
        polls = len(self.workspace.requested("/popup-command"))
        self.workspace.popup_command = "quit"
        harness.wait_until(lambda: len(self.workspace.requested("/popup-command")) > polls,
                           message="the popup to take the quit command")
        self.assertTrue(self.still(lambda: self.shell.proc.poll() is None, seconds=2))
        self.display.run("wmctrl", "-i", "-c", popup)
        harness.wait_until(lambda: not self.popups(), message="the close button to close it")
        self.assertTrue(self.still(lambda: not self.popups() and self.shell.window_visible()))
        self.assertIsNone(self.shell.proc.poll())

    def test_calls_stay_refused_when_the_main_window_shows_a_local_page(self):
        # The workspace opens a window, then sends the main window to a local
        # page of the shell: the window's calls must not gain its grants.
        popup, _ = self.open_popup(200, 220, "first-popup-opener")
        self.workspace.main_command = "local"
        harness.wait_until(lambda: self.workspace_green() < 0.05, timeout=20,
                           message="the main window to leave the workspace")
        self.workspace.popup_command = "calls"
        again = self.workspace.report("again")
        self.assert_refused_as_without_grant(again)
        self.assertTrue(self.still(self.shell.window_visible), "the refused hide changed nothing")

    def workspace_green(self):
        x, y, w, h = self.shell.window_geometry(self.main)
        return self.display.colour_fraction((x + 450, y + 20, w - 470, h - 40), (0x0a, 0x8a, 0x3a))

    def test_quit_with_a_popup_open_writes_the_main_record_only(self):
        self.open_popup(200, 380, "first-popup-sized")
        self.assertEqual(self.shell.quit(), 0, self.shell.stderr)
        with open(self.profile.state_file, encoding="utf-8") as f:
            saved = json.load(f)
        self.assertEqual(list(saved), ["main"])
        self.assertEqual((saved["main"]["width"], saved["main"]["height"]), (1200, 800))
        self.assertFalse(self.popups())


if __name__ == "__main__":
    unittest.main()
