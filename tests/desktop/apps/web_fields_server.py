"""Serves web_fields.html on 127.0.0.1 and relays it to the same control and
state files as the native test windows (fields_common.py): the page fetches
/control for its next command and posts what its fields hold to /state.

    server = WebFieldsServer(folder)   # serves at once, in a thread
    server.url                         # the page's address
    server.close()
"""

import http.server
import json
import os
import threading

from fields_common import StateFile

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web_fields.html")


class WebFieldsServer:
    def __init__(self, folder):
        files = StateFile(folder)

        class Handler(http.server.BaseHTTPRequestHandler):
            def _answer(self, body, kind="text/plain; charset=utf-8"):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                if self.path == "/control":
                    command = files.take_command()
                    self._answer(json.dumps(command).encode() if command is not None else b"")
                    return
                with open(PAGE, "rb") as handle:
                    self._answer(handle.read(), "text/html; charset=utf-8")

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length).decode("utf-8", errors="surrogatepass")
                if self.path == "/state":
                    try:
                        files.publish(json.loads(body))
                    except ValueError:
                        pass
                self._answer(b"")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/fields.html"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
