"""A small client of the Language Server Protocol for the tests of zelk-lsp: it starts the
server, frames and sends messages, reads them back on a thread with a timeout, and keeps a
transcript of everything exchanged, which a failing case prints."""

import json
import os
import queue
import subprocess
import threading
import time


class ProtocolError(Exception):
    pass


class Client:
    def __init__(self, command, cwd=None, timeout=10.0):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, cwd=cwd)
        self.timeout = timeout
        self.next_id = 0
        self.transcript = []
        self.incoming = queue.Queue()
        self.pending = []  # messages read while waiting for another
        self.reader = threading.Thread(target=self._read_all, daemon=True)
        self.reader.start()

    # --- the wire -----------------------------------------------------------------------------

    def _read_all(self):
        stream = self.process.stdout
        while True:
            headers = {}
            while True:
                line = stream.readline()
                if not line:
                    self.incoming.put(None)
                    return
                line = line.strip()
                if not line:
                    break
                name, _, value = line.partition(b":")
                headers[name.strip().lower()] = value.strip()
            length = int(headers.get(b"content-length", b"0"))
            body = stream.read(length)
            try:
                self.incoming.put(json.loads(body))
            except ValueError:
                self.incoming.put({"unreadable": body.decode("utf-8", "replace")})

    def send_bytes(self, data, note=None):
        self.transcript.append(">> " + (note or data.decode("utf-8", "replace")[:2000]))
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.transcript.append(">> " + body.decode()[:2000])
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def _next(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise ProtocolError("no answer within %.1f s" % self.timeout)
        try:
            message = self.incoming.get(timeout=left)
        except queue.Empty:
            raise ProtocolError("no answer within %.1f s" % self.timeout)
        if message is None:
            raise ProtocolError("the server closed its output")
        self.transcript.append("<< " + json.dumps(message)[:2000])
        return message

    def wait_for(self, predicate, timeout=None):
        """The first message (read before or now) that predicate accepts."""
        for message in self.pending:
            if predicate(message):
                self.pending.remove(message)
                return message
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            message = self._next(deadline)
            if predicate(message):
                return message
            self.pending.append(message)

    # --- requests and notifications -------------------------------------------------------------

    def request_raw(self, method, params=None):
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        wanted = self.next_id
        return self.wait_for(lambda m: m.get("id") == wanted and "method" not in m)

    def request(self, method, params=None):
        answer = self.request_raw(method, params)
        if "error" in answer:
            raise ProtocolError("%s failed: %s" % (method, answer["error"]))
        return answer["result"]

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def initialize(self, root, capabilities=None):
        result = self.request("initialize", {
            "processId": os.getpid(), "rootUri": uri(root),
            "capabilities": capabilities or {
                "textDocument": {"rename": {"prepareSupport": True}}}})
        self.notify("initialized", {})
        return result

    def diagnostics(self, path, predicate=lambda params: True, timeout=None):
        """The next diagnostics published for path that predicate accepts."""
        wanted = uri(path)
        message = self.wait_for(
            lambda m: m.get("method") == "textDocument/publishDiagnostics" and
            m["params"]["uri"] == wanted and predicate(m["params"]), timeout)
        return message["params"]

    def drop_pending(self):
        self.pending = []

    def close(self):
        try:
            self.request("shutdown")
            self.notify("exit")
        except (ProtocolError, OSError):
            pass
        try:
            return self.process.wait(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise ProtocolError("the server did not end after exit")


def uri(path):
    from urllib.parse import quote
    return "file://" + quote(os.path.abspath(path))


def position(text, needle, offset=0, occurrence=0):
    """The protocol position of the occurrence-th needle in text, plus offset characters."""
    at = -1
    for _ in range(occurrence + 1):
        at = text.index(needle, at + 1)
    at += offset
    line = text.count("\n", 0, at)
    column = at - (text.rfind("\n", 0, at) + 1)
    return {"line": line, "character": column}
