"""One start against a real local server: the loading page, the probe's GET,
then the embedded browser's own request and the workspace on screen."""
import os
import socket
import threading
import time
import unittest

import harness

WORKSPACE_GREEN = (0x0A, 0x8A, 0x3A)
ERROR_ACCENT = (0x0B, 0x5C, 0xAD)
SHOTS = os.environ.get("VANDREL_SHOTS", "/tmp/vandrel-shots")


class EarlyHintsServer:
    """Answers every request on a raw socket with 103 Early Hints, then 200 and
    the workspace page; records the request heads."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.heads = []
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.listener.getsockname()[1]}/vandrel/"

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        with connection:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                head += chunk
            self.heads.append(head.decode(errors="replace"))
            body = harness.WORKSPACE_PAGE
            connection.sendall(
                b"HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n"
                b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)

    def stop(self):
        self.listener.close()


class MainRoad(harness.ShellTest):
    def setUp(self):
        os.makedirs(SHOTS, exist_ok=True)
        super().setUp()

    def client_region(self, shell):
        x, y, w, h = shell.window_geometry(shell.main_window())
        return (x + w // 4, y + h // 4, w // 2, h // 2)

    def test_workspace_answers_200(self):
        server = self.serve()
        shell = self.launch(server.url)
        shell.main_window()
        harness.wait_until(lambda: len(server.requests) >= 2, timeout=20,
                           message="the probe's GET and the browser's own")
        first, second = server.requests[:2]
        self.assertEqual(first["path"], "/vandrel/")
        self.assertEqual(first["headers"].get("Accept"), "*/*")
        self.assertNotIn("Cookie", first["headers"])
        self.assertTrue(first["headers"].get("User-Agent", "").startswith("curl/"))
        self.assertEqual(second["path"], "/vandrel/")
        self.assertIn("Mozilla", second["headers"].get("User-Agent", ""))
        region = self.client_region(shell)
        harness.wait_until(lambda: self.display.colour_fraction(region, WORKSPACE_GREEN) > 0.5,
                           timeout=20, message="the workspace page on screen")
        self.display.screenshot(os.path.join(SHOTS, "workspace.png"))
        self.assertIsNone(shell.proc.poll())

    def test_workspace_that_sends_early_hints_first_is_shown(self):
        server = self.stopped_after(EarlyHintsServer())
        shell = self.launch(server.url)
        shell.main_window()
        region = self.client_region(shell)
        harness.wait_until(lambda: self.display.colour_fraction(region, WORKSPACE_GREEN) > 0.5,
                           timeout=20, message="the workspace page on screen")
        time.sleep(0.5)
        self.assertGreater(self.display.colour_fraction(region, WORKSPACE_GREEN), 0.5,
                           "the workspace stays")
        workspace = [h for h in server.heads if h.startswith("GET /vandrel/ ")]
        self.assertEqual(len(workspace), 2, "the probe's GET and the browser's own")
        self.assertIn("User-Agent: curl/", workspace[0])

    def test_error_page_then_retry_loads_the_workspace(self):
        port = harness.free_port()
        shell = self.launch(f"http://127.0.0.1:{port}/vandrel/")
        window = shell.main_window()
        x, y, w, h = shell.window_geometry(window)
        buttons = (x + w // 2 - 150, y + h // 2 - 60, 300, 160)
        harness.wait_until(lambda: self.display.colour_fraction(buttons, ERROR_ACCENT) > 0.02,
                           timeout=20, message="the error page's Retry button")
        self.display.screenshot(os.path.join(SHOTS, "error-page.png"))

        server = self.serve(port=port)
        # Focus the page, then the first button (Retry) by keyboard.
        self.display.click(x + 20, y + 20)
        self.display.key("Tab", "Return")
        harness.wait_until(lambda: server.requests, timeout=15, message="Retry's request")
        region = self.client_region(shell)
        harness.wait_until(lambda: self.display.colour_fraction(region, WORKSPACE_GREEN) > 0.5,
                           timeout=20, message="the workspace after Retry")
        self.assertEqual(len(server.requests), 1, "Retry loads the page itself; no new probe")
        self.assertIn("Mozilla", server.requests[0]["headers"].get("User-Agent", ""))

    def test_error_page_quit_ends_with_code_0(self):
        shell = self.launch(f"http://127.0.0.1:{harness.free_port()}/")
        window = shell.main_window()
        x, y, w, h = shell.window_geometry(window)
        buttons = (x + w // 2 - 150, y + h // 2 - 60, 300, 160)
        harness.wait_until(lambda: self.display.colour_fraction(buttons, ERROR_ACCENT) > 0.02,
                           timeout=20, message="the error page")
        self.display.click(x + 20, y + 20)
        self.display.key("Tab", "Tab", "Return")
        self.assertEqual(shell.wait_exit(15), 0, shell.stderr)
        self.assertTrue(os.path.exists(self.profile.state_file), "the exit wrote the geometry file")

    def test_workspace_navigating_to_the_quit_address_ends_the_shell(self):
        page = ("<!doctype html><meta charset=utf-8><body style='background:#0a8a3a'>"
                "<script>setTimeout(function(){location.href='VANDREL://quit'},300)</script>")
        server = self.serve(lambda path: (200, {"Content-Type": "text/html"}, page.encode()))
        shell = self.launch(server.url)
        self.assertEqual(shell.wait_exit(25), 0, shell.stderr)
        self.assertEqual(len(server.requests), 2)


if __name__ == "__main__":
    unittest.main()
