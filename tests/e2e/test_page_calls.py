"""The remote workspace may call no shell command: a page served by a local
server calls the page-call entry point for granted and other keys and reports
every answer back to the server."""
import json
import unittest
import urllib.parse

import harness

COMMANDS = ["plugin:window|show", "plugin:window|hide", "plugin:window|set_focus",
            "plugin:app|version", "plugin:window-state|filename", "plugin:menu|new",
            "plugin:window|maximize", "plugin:unknown|thing", "app_command"]

PAGE = """<!doctype html><meta charset=utf-8><body style='background:#0a8a3a'><script>
function report(c, r) { fetch('/report?c=' + encodeURIComponent(c) + '&r=' + encodeURIComponent(r)); }
report('entry', typeof window.__vandrelInvoke);
for (const c of %s) {
  window.__vandrelInvoke(c, {}).then(v => report(c, 'ok:' + JSON.stringify(v)),
                                     e => report(c, 'err:' + e));
}
</script>""" % json.dumps(COMMANDS)


class PageCalls(unittest.TestCase):
    def test_remote_workspace_is_refused_every_command(self):
        def respond(path):
            return 200, {"Content-Type": "text/html"}, PAGE.encode()
        server = harness.HttpServer(respond)
        profile = harness.Profile()
        with harness.Display() as display:
            shell = harness.Shell(display, profile, url=server.url)
            try:
                def reports():
                    found = {}
                    for request in server.requests:
                        parsed = urllib.parse.urlparse(request["path"])
                        if parsed.path == "/report":
                            query = urllib.parse.parse_qs(parsed.query)
                            found[query["c"][0]] = query["r"][0]
                    return found if len(found) == len(COMMANDS) + 1 else None
                answers = harness.wait_until(reports, timeout=30, message="every answer")
                self.assertEqual(answers.pop("entry"), "function")
                for command in COMMANDS:
                    self.assertEqual(answers[command], f"err:Command {command} not allowed by ACL")
                self.assertTrue(shell.window_visible(), "a refused call must not hide the window")
            finally:
                shell.kill()
                server.stop()
                profile.cleanup()


if __name__ == "__main__":
    unittest.main()
