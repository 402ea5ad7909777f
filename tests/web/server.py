"""The browser checks' web server: a folder on http://127.0.0.1:PORT (a free
port), with the headers `python3 -m http.server` sends and no others, as any
plain static host serves it.

By default every HTML page gets the page hook (page_hook.js beside this
file, which the server also serves, at HOOK_PATH) as its first script, so
that the hook runs before the page's own scripts in every engine; such a
page comes without a date of its own (Last-Modified), so that a browser
always asks for it again.  With hook=False every file goes as it is (a page
whose service worker checks the files' hashes; page_hook() then gives the
hook to run through the browser).

The checks can have it misbehave: `refused` maps a file's name to the HTTP
status it gets; a request for a file in `held` waits (`arrived` is set)
until `release` is set, and then gets no answer at all; with `down` set,
nothing is answered.  `asked` lists the names of the files asked for.

    with Server("build-web") as server:
        page = browser.open(server.url + "/kavlin.html")
        server.refused = {"kavlin.wasm": 404}
"""

import functools
import http.server
import io
import os
import re
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
HOOK = os.path.join(HERE, "page_hook.js")
HOOK_PATH = "/kavlin-checks/page_hook.js"


def page_hook():
    """The page hook's source."""
    with open(HOOK, encoding="utf-8") as f:
        return f.read()


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def do_GET(self):
        server = self.server.checks
        name = self.path.split("?")[0].rsplit("/", 1)[-1]
        server.asked.append(name)
        if server.down:
            self.close_connection = True
            return
        if name in server.refused:
            self.send_error(server.refused[name])
            return
        if name in server.held:
            server.arrived.set()
            server.release.wait(30)
            self.close_connection = True     # no answer at all
            return
        super().do_GET()

    def translate_path(self, path):
        if self.server.checks.hook and path.split("?")[0] == HOOK_PATH:
            return HOOK
        return super().translate_path(path)

    def send_head(self):
        """An HTML page with the page hook as its first script, where the
        server gives the hook; any other file as it is."""
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not self.server.checks.hook or not path.endswith(".html") or not os.path.isfile(path):
            return super().send_head()
        with open(path, "rb") as f:
            html = f.read()
        hook = f'<script src="{HOOK_PATH}"></script>'.encode()
        head = re.search(rb"<head[^>]*>", html, re.IGNORECASE)
        at = head.end() if head else 0
        body = html[:at] + hook + html[at:]
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        return io.BytesIO(body)

    def log_message(self, *args):
        pass


class _HTTPServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that goes while a file is on its way (closed with its
        # service worker still fetching) is nothing the checks look at.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class Server:
    """folder served on 127.0.0.1 while the context lasts; url is its base
    address (see the module's description)."""

    def __init__(self, folder, hook=True):
        self.folder, self.hook = os.fspath(folder), hook
        self.refused, self.held, self.down, self.asked = {}, set(), False, []
        self.arrived, self.release = threading.Event(), threading.Event()
        handler = functools.partial(_Handler, directory=self.folder)
        self.server = _HTTPServer(("127.0.0.1", 0), handler)
        self.server.checks = self
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(10)
