#!/usr/bin/env python3
"""A scripted client of zelk-sim --dap: one whole debugging session per example.

Usage: dap_sessions.py ZELK_SIM DIRECTORY
DIRECTORY holds the examples, assembled with debug files. Prints "ok NAME" for each session;
a failed expectation ends the script with its message and the messages seen so far.
"""

import base64
import json
import os
import subprocess
import sys
import time


class Failure(Exception):
    pass


class Client:
    def __init__(self, program, directory):
        self.process = subprocess.Popen(
            [program, "--dap"], cwd=directory, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.seq = 1
        self.seen = []  # every message received, in order
        self.unread = []  # events not yet waited for
        self.output = ""  # the stdout output events, joined

    def send(self, command, arguments=None):
        message = {"seq": self.seq, "type": "request", "command": command}
        if arguments is not None:
            message["arguments"] = arguments
        self.seq += 1
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()
        return message["seq"]

    def receive(self):
        header = b""
        while not header.endswith(b"\r\n\r\n"):
            byte = self.process.stdout.read(1)
            if not byte:
                raise Failure("the adapter ended its output")
            header += byte
        length = int(header.split(b"Content-Length:")[1].split(b"\r\n")[0])
        message = json.loads(self.process.stdout.read(length))
        self.seen.append(message)
        if message["type"] == "event" and message["event"] == "output" and \
                message["body"].get("category") == "stdout":
            self.output += message["body"]["output"]
        return message

    def request(self, command, arguments=None, success=True):
        seq = self.send(command, arguments)
        while True:
            message = self.receive()
            if message["type"] == "response" and message["request_seq"] == seq:
                if message["success"] != success:
                    raise Failure("%s: %s" % (command, json.dumps(message)))
                return message.get("body", {})
            if message["type"] == "event":
                self.unread.append(message)

    def wait_event(self, name, **fields):
        """The next event called name whose body has fields (those before it are dropped)."""
        while True:
            while self.unread:
                message = self.unread.pop(0)
                if message["event"] == name and all(
                        message["body"].get(key) == value for key, value in fields.items()):
                    return message["body"]
            message = self.receive()
            if message["type"] == "event":
                self.unread.append(message)

    def wait_output(self, text):
        while text not in self.output:
            message = self.receive()
            if message["type"] == "event":
                self.unread.append(message)

    def top_frame(self):
        frames = self.request("stackTrace", {"threadId": 1})["stackFrames"]
        return frames

    def registers(self):
        scopes = self.request("scopes", {"frameId": 0})["scopes"]
        values = {}
        for scope in scopes:
            for variable in self.request(
                    "variables", {"variablesReference": scope["variablesReference"]})["variables"]:
                values[variable["name"]] = variable["value"]
        return values

    def close(self):
        self.request("disconnect", {})
        self.process.stdin.close()
        code = self.process.wait(timeout=10)
        return code


def expect(condition, text):
    if not condition:
        raise Failure(text)


def start(client, directory, program, stop_on_entry, **more):
    client.request("initialize", {"clientID": "test", "adapterID": "zelk-sim",
                                  "linesStartAt1": True, "columnsStartAt1": True})
    arguments = {"program": os.path.join(directory, program), "stopOnEntry": stop_on_entry}
    arguments.update(more)
    client.request("launch", arguments)
    client.wait_event("initialized")


def source(directory, name):
    return {"path": os.path.join(directory, name)}


def hello(client, directory):
    start(client, directory, "hello.s19", True, acia="0x8000")
    # The second 'o' (in "world"): a condition and a hit count.
    body = client.request("setBreakpoints", {
        "source": source(directory, "hello.zlk"),
        "breakpoints": [{"line": 19, "condition": "a == $6f", "hitCondition": "2"}]})
    expect(body["breakpoints"][0]["verified"] and body["breakpoints"][0]["line"] == 19,
           "hello.zlk:19 is not a breakpoint: %s" % body)
    client.request("setFunctionBreakpoints", {"breakpoints": [{"name": "done"}]})
    client.request("configurationDone")
    client.wait_event("stopped", reason="entry")
    frames = client.top_frame()
    expect(frames[0]["line"] == 8 and frames[0]["name"] == "start" and
           frames[0]["source"]["path"] == os.path.join(directory, "hello.zlk"),
           "the entry is not start at hello.zlk:8: %s" % frames[0])
    client.request("continue", {"threadId": 1})
    client.wait_event("stopped", reason="breakpoint")
    expect(client.output == "Hello, w", "output before the second o: %r" % client.output)
    values = client.registers()
    expect(values["a"] == "$6f" and values["Z"] == "0", "registers at the o: %s" % values)
    # An o becomes an O, and the carry flag is set.
    expect(client.request("setVariable", {"variablesReference": 1, "name": "a",
                                          "value": "$4f"})["value"] == "$4f", "a not set")
    client.request("setVariable", {"variablesReference": 2, "name": "C", "value": "1"})
    expect(client.registers()["C"] == "1", "the carry flag is not set")
    client.request("setBreakpoints", {"source": source(directory, "hello.zlk"),
                                      "breakpoints": []})
    client.request("continue", {"threadId": 1})
    client.wait_event("stopped", reason="breakpoint")
    expect(client.output == "Hello, wOrld!\r\n", "output at done: %r" % client.output)
    expect(client.top_frame()[0]["name"] == "done", "not stopped at done")
    # The message in memory, read and changed.
    message = client.request("readMemory", {"memoryReference": "0xe023", "count": 5})
    expect(base64.b64decode(message["data"]) == b"Hello", "readMemory: %s" % message)
    client.request("writeMemory", {"memoryReference": "0xe023", "offset": 1,
                                   "data": base64.b64encode(b"a").decode()})
    message = client.request("readMemory", {"memoryReference": "0xe023", "count": 5})
    expect(base64.b64decode(message["data"]) == b"Hallo", "writeMemory: %s" % message)
    code = client.request("disassemble", {"memoryReference": "0xe021", "instructionOffset": -2,
                                          "instructionCount": 3})["instructions"]
    expect([item["instruction"] for item in code] == ["inx", "bra $e010", "bra $e021"] and
           code[2]["symbol"] == "done" and code[2]["line"] == 22,
           "disassemble: %s" % code)
    evaluated = client.request("evaluate", {"expression": "**$fffe", "context": "watch"})
    expect(evaluated["result"] == "57344 ($e000)", "evaluate: %s" % evaluated)
    return client.close()


def monitor(client, directory):
    start(client, directory, "monitor.s19", False, acia="0x8000")
    client.request("setFunctionBreakpoints", {"breakpoints": [{"name": "getc"}]})
    client.request("configurationDone")
    client.wait_event("stopped", reason="breakpoint")
    client.wait_output("ZELK 6800 monitor\r\n> ")
    frames = client.top_frame()
    expect([frame["name"] for frame in frames] == ["getc", "command+9"] and
           frames[1]["line"] == 168, "the frames in getc: %s" % frames)
    # Out of getc, which waits for a key: the debug console gives it.
    client.request("setFunctionBreakpoints", {"breakpoints": []})
    client.request("stepOut", {"threadId": 1})
    client.request("evaluate", {"expression": "D0060", "context": "repl"})
    client.wait_event("stopped", reason="step")
    frames = client.top_frame()
    expect(frames[0]["line"] == 169 and len(frames) == 1, "after getc: %s" % frames)
    # Over a call (to space), then into one (getaddr, through bsr).
    client.request("next", {"threadId": 1})
    client.wait_event("stopped", reason="step")
    client.request("next", {"threadId": 1})
    client.wait_event("stopped", reason="step")
    expect(client.top_frame()[0]["line"] == 171, "next did not go over the call")
    client.request("continue", {"threadId": 1})
    client.wait_output("0060 00 60 ")
    client.request("pause", {"threadId": 1})
    client.wait_event("stopped", reason="pause")
    shown = client.request("evaluate", {"expression": ":info breakpoints", "context": "repl"})
    expect("No breakpoints" in shown["result"], "a console command: %s" % shown)
    # One instruction.
    before = client.top_frame()[0]["instructionPointerReference"]
    client.request("stepIn", {"threadId": 1, "granularity": "instruction"})
    client.wait_event("stopped", reason="step")
    expect(client.top_frame()[0]["instructionPointerReference"] != before, "no step")
    return client.close()


def echo(client, directory):
    start(client, directory, "echo.s19", False, acia="$8004")
    client.request("configurationDone")
    client.wait_output("ZELK echo\r\n")
    client.request("evaluate", {"expression": "hi", "context": "repl"})
    client.wait_output("ZELK echo\r\nhi\r")
    client.request("pause", {"threadId": 1})
    client.wait_event("stopped", reason="pause")
    expect(client.top_frame()[0]["source"]["name"] in ("echo.zlk", "m6800.inc"),
           "the pause is not in the program's source: %s" % client.top_frame()[0])
    return client.close()


def tick6801(client, directory):
    start(client, directory, "tick6801.s19", False)
    # The third entry of the routine that prints a second's number (a hit count).
    client.request("setFunctionBreakpoints", {"breakpoints": [{"name": "outdec",
                                                               "hitCondition": "3"}]})
    threads = client.request("threads")["threads"]
    expect(threads == [{"id": 1, "name": "6801"}], "threads: %s" % threads)
    client.request("configurationDone")
    client.wait_event("stopped", reason="breakpoint")
    expect(client.output == "00001\r\n00002\r\n", "output: %r" % client.output)
    seconds = client.request("evaluate", {"expression": "**seconds", "context": "hover"})
    expect(seconds["result"] == "3 ($3)", "seconds: %s" % seconds)
    return client.close()


def main():
    program, directory = sys.argv[1], os.path.abspath(sys.argv[2])
    failed = False
    for session in (hello, monitor, echo, tick6801):
        client = Client(program, directory)
        try:
            code = session(client, directory)
            expect(code == 0, "exit code %s" % code)
            print("ok", session.__name__)
        except (Failure, KeyError, IndexError, subprocess.TimeoutExpired) as error:
            failed = True
            print("FAILED", session.__name__, error)
            for message in client.seen[-12:]:
                print("  ", json.dumps(message)[:300])
            client.process.kill()
            print("   stderr:", client.process.stderr.read().decode()[:2000])
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
