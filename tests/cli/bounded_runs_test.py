#!/usr/bin/env python3
"""Every run ends with one line and status 0 within its bound, whatever the
surroundings do: a display socket that accepts and never answers, standard
output closed, standard output a pipe nobody reads, a payload on standard
input that never ends or never stops coming.

    bounded_runs_test.py <caretaker> <caretaker-sim>

Needs no desktop: the silent display is a listener of this script on an
abstract socket, where Xlib looks for display :N first.
"""

import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

# The run's own bound is 2 s; a loaded machine gets the rest.
BOUND_SECONDS = 6.0
KILL_AFTER_SECONDS = 20.0

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL: " + message, flush=True)


class SilentDisplay:
    """Display :N that accepts connections, reads what arrives and never
    answers: an X server stopped with SIGSTOP looks the same to a client."""

    def __init__(self):
        for number in range(4242, 4342):
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                listener.bind(f"\0/tmp/.X11-unix/X{number}")
            except OSError:
                listener.close()
                continue
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                listener.close()
                continue
            self.name = f":{number}"
            self.listener = listener
            break
        else:
            raise RuntimeError("no free display number")
        self.listener.listen(16)
        self.received = bytearray()
        self.connections = []
        self.lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(connection)
            threading.Thread(target=self._read, args=(connection,), daemon=True).start()

    def _read(self, connection):
        while True:
            try:
                data = connection.recv(65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.received += data

    def got(self):
        with self.lock:
            return bytes(self.received)


def quiet_environment(**extra):
    """No desktop in reach but what the test puts there."""
    runtime = tempfile.mkdtemp(prefix="caretaker-bounded-")
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                                  "XDG_SESSION_TYPE")}
    environment["XDG_RUNTIME_DIR"] = runtime
    environment.update(extra)
    return environment


def run(args, environment, payload=None, stdout="pipe"):
    """Runs one command; returns (seconds, exit status, stdout bytes, stderr bytes)."""
    if payload is not None:
        args = args + ["--payload-stdin"]
    started = time.monotonic()
    preexec = None
    if stdout == "closed":
        preexec = lambda: os.close(1)  # noqa: E731
    read_end = None
    out_target = subprocess.PIPE
    if stdout == "broken":
        read_end, write_end = os.pipe()
        out_target = write_end
    process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=out_target if stdout != "closed" else None,
                               stderr=subprocess.PIPE, env=environment, preexec_fn=preexec)
    if stdout == "broken":
        os.close(write_end)
        os.close(read_end)  # nobody will read the response
    try:
        out, err = process.communicate(json.dumps(payload).encode() if payload is not None else b"",
                                       timeout=KILL_AFTER_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        return KILL_AFTER_SECONDS, None, out or b"", err or b""
    return time.monotonic() - started, process.returncode, out or b"", err or b""


def one_line(out):
    lines = out.decode(errors="replace").split("\n")
    if len(lines) != 2 or lines[1] != "":
        return None
    try:
        return json.loads(lines[0])
    except json.JSONDecodeError:
        return None


# Every command, with a payload that gets it past its argument checks; the
# second field says whether the command acts on the desktop (and so must
# fail without one).
COMMANDS = [
    ("permission-status", None, True),
    ("secure-input-status", None, False),
    ("get-focused-element", None, True),
    ("describe-focused-element", None, True),
    ("describe-frontmost-application", None, True),
    ("get-selection", None, True),
    ("set-selection", {"range": {"location": 0, "length": 0}}, True),
    ("insert-text", {"text": "hello"}, True),
    ("replace-selection", {"text": "hello"}, True),
    ("write-pasteboard", {"text": "hello"}, True),
    ("trigger-paste-shortcut", {"text": "hello"}, True),
    ("type-text", {"text": "hello", "expectedTarget": {"pid": 1}}, True),
    ("get-caps-lock-state", None, True),
    ("set-caps-lock-state", {"capsLockEnabled": True}, True),
]


def silent_display(caretaker):
    """A display that never answers: every command answers one line within
    the bound, as a machine without a desktop would."""
    display = SilentDisplay()
    environment = quiet_environment(DISPLAY=display.name)
    for command, payload, acts in COMMANDS:
        seconds, status, out, err = run([caretaker, command], environment, payload)
        what = f"{command} with a silent display"
        check(status == 0, f"{what}: exit status {status} after {seconds:.1f} s")
        check(seconds <= BOUND_SECONDS, f"{what}: took {seconds:.2f} s")
        check(err == b"", f"{what}: wrote to stderr {err[:200]!r}")
        response = one_line(out)
        check(response is not None, f"{what}: printed {out[:300]!r}")
        if response is not None and acts:
            check(response.get("success") is False, f"{what}: answered {response}")
    check(display.connections, "the helper never connected to the silent display")


def closed_stdout(caretaker, sim):
    """Standard output closed: nothing the run opens takes descriptor 1, so
    the response goes nowhere instead of into a connection or a file."""
    display = SilentDisplay()
    seconds, status, _, err = run([caretaker, "secure-input-status"], quiet_environment(DISPLAY=display.name),
                                  stdout="closed")
    check(status == 0, f"caretaker with stdout closed: exit status {status} after {seconds:.1f} s")
    check(seconds <= BOUND_SECONDS, f"caretaker with stdout closed took {seconds:.2f} s")
    check(err == b"", f"caretaker with stdout closed wrote to stderr {err[:200]!r}")
    check(b'{"' not in display.got(), "the response went into the display connection")

    with tempfile.TemporaryDirectory() as folder:
        scene = os.path.join(folder, "scene.json")
        with open(scene, "w", encoding="utf-8") as handle:
            json.dump({}, handle)
        seconds, status, _, err = run([sim, "write-pasteboard"], quiet_environment(CARETAKER_SCENE=scene),
                                      {"text": "kept"}, stdout="closed")
        check(status == 0, f"caretaker-sim with stdout closed: exit status {status}")
        check(err == b"", f"caretaker-sim with stdout closed wrote to stderr {err[:200]!r}")
        with open(scene, encoding="utf-8") as handle:
            text = handle.read()
        try:
            json.loads(text)
        except json.JSONDecodeError:
            check(False, f"the scene file is no longer JSON after a run with stdout closed: {text[:200]!r}")


def broken_stdout(caretaker, sim):
    """Standard output a pipe whose reader is gone: the write fails, the run
    still exits 0 (no SIGPIPE)."""
    for binary, name in ((caretaker, "caretaker"), (sim, "caretaker-sim")):
        with tempfile.TemporaryDirectory() as folder:
            scene = os.path.join(folder, "scene.json")
            with open(scene, "w", encoding="utf-8") as handle:
                json.dump({}, handle)
            seconds, status, _, err = run([binary, "secure-input-status"], quiet_environment(CARETAKER_SCENE=scene),
                                          stdout="broken")
            check(status == 0, f"{name} writing to a pipe nobody reads: exit status {status}")
            check(seconds <= BOUND_SECONDS, f"{name} writing to a pipe nobody reads took {seconds:.2f} s")
            check(err == b"", f"{name} writing to a pipe nobody reads wrote to stderr {err[:200]!r}")


def endless_standard_input(caretaker, sim):
    """"--payload-stdin" with a caller that keeps the pipe open, or with input
    that never ends (/dev/zero): the run stops waiting, answers
    "invalid_json" and writes nothing to the scene."""
    for binary, name in ((caretaker, "caretaker"), (sim, "caretaker-sim")):
        with tempfile.TemporaryDirectory() as folder:
            scene = os.path.join(folder, "scene.json")
            with open(scene, "w", encoding="utf-8") as handle:
                json.dump({"trusted": True}, handle)
            environment = quiet_environment(CARETAKER_SCENE=scene)
            for source in ("held open", "endless"):
                what = f"{name} with standard input {source}"
                started = time.monotonic()
                stdin = subprocess.PIPE if source == "held open" else open("/dev/zero", "rb")
                process = subprocess.Popen([binary, "write-pasteboard", "--payload-stdin"], stdin=stdin,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
                if source == "held open":
                    process.stdin.write(b'{"text":"never finished')
                    process.stdin.flush()
                try:
                    out, err = process.stdout.read(), process.stderr.read()
                    process.wait(timeout=KILL_AFTER_SECONDS)
                except subprocess.TimeoutExpired:
                    process.kill()
                    out, err = b"", b""
                seconds = time.monotonic() - started
                if source == "held open":
                    process.stdin.close()
                else:
                    stdin.close()
                check(process.returncode == 0, f"{what}: exit status {process.returncode}")
                check(seconds <= BOUND_SECONDS, f"{what}: took {seconds:.2f} s")
                check(err == b"", f"{what}: wrote to stderr {err[:200]!r}")
                response = one_line(out)
                check(response is not None and response.get("reason") == "invalid_json",
                      f"{what}: answered {out[:300]!r}")
                check(b"never finished" not in out, f"{what}: the payload's words are in the answer")
            with open(scene, encoding="utf-8") as handle:
                check("never finished" not in handle.read(), f"{name}: the payload reached the scene")


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    caretaker, sim = argv[1], argv[2]
    silent_display(caretaker)
    closed_stdout(caretaker, sim)
    broken_stdout(caretaker, sim)
    endless_standard_input(caretaker, sim)
    if FAILURES:
        print(f"{len(FAILURES)} failure(s)")
        return 1
    print("bounded runs: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
