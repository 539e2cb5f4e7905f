"""Under Wine: the workspace probe over WinHTTP against a local server. One
GET with "Host", "User-Agent" and "Accept: */*" (and "Authorization: Basic"
only from the address's own user information), no proxy; redirects are
followed by the shell's own loop, at most four, and credentials never carried
to an address without them."""
import base64
import time
import unittest

import wine_harness
from wine_harness import wait_until

harness = wine_harness.harness


class WineProbe(wine_harness.WineTest):
    def serve(self, respond):
        server = harness.HttpServer(respond)
        self.addCleanup(server.stop)
        return server

    def settled_requests(self, server, count, shell=None, timeout=60):
        """The requests once `count` have come and no more follow for a while."""
        try:
            wait_until(lambda: len(server.requests) >= count, timeout=timeout,
                       message=f"{count} requests")
        except AssertionError:
            if shell is not None:
                raise AssertionError(f"{count} requests expected; the shell "
                                     f"{'ended with ' + str(shell.proc.poll()) if shell.proc.poll() is not None else 'runs'}"
                                     f", its standard error: {shell.stderr!r}") from None
            raise
        time.sleep(2.0)
        return server.requests

    def test_one_get_with_the_fixed_headers_and_basic_credentials_from_the_address(self):
        server = self.serve(lambda path: (200, {"Content-Type": "text/html"}, b"ok"))
        url = f"http://us%40er:p%3Ass@127.0.0.1:{server.port}/vandrel/?q=1"
        shell = self.shell(url=url)
        requests = self.settled_requests(server, 1, shell)
        self.assertEqual(len(requests), 1)
        request = requests[0]
        self.assertEqual(request["path"], "/vandrel/?q=1")
        headers = request["headers"]
        # These four, in this order, and nothing else.
        self.assertEqual(list(headers), ["Host", "User-Agent", "Accept", "Authorization"])
        self.assertEqual(headers["Host"], f"127.0.0.1:{server.port}")
        self.assertEqual(headers["Accept"], "*/*")
        self.assertEqual(headers["User-Agent"], "WinHTTP/5.1")
        self.assertEqual(headers["Authorization"],
                         "Basic " + base64.b64encode(b"us@er:p:ss").decode())

    def test_four_redirects_are_followed_and_a_fifth_is_not(self):
        def chain(path):
            step = int(path.split("/")[-1] or 0) if path.startswith("/hop/") else 0
            if step < 9:
                return 302, {"Location": f"/hop/{step + 1}"}, b""
            return 200, {}, b"ok"
        server = self.serve(chain)
        shell = self.shell(url=f"http://u:p@127.0.0.1:{server.port}/hop/0")
        requests = self.settled_requests(server, 5, shell)
        self.assertEqual([r["path"] for r in requests], [f"/hop/{i}" for i in range(5)])
        # A relative location keeps the user information of the address.
        self.assertTrue(all("Authorization" in r["headers"] for r in requests))

    def test_an_absolute_redirect_does_not_carry_the_credentials(self):
        target = self.serve(lambda path: (200, {}, b"ok"))
        first = self.serve(lambda path: (301, {"Location": f"http://127.0.0.1:{target.port}/w"}, b""))
        shell = self.shell(url=f"http://u:p@127.0.0.1:{first.port}/")
        self.assertIn("Authorization", self.settled_requests(first, 1, shell)[0]["headers"])
        landed = self.settled_requests(target, 1)
        self.assertEqual(len(landed), 1)
        self.assertNotIn("Authorization", landed[0]["headers"])


if __name__ == "__main__":
    unittest.main()
