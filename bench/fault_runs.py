"""The measuring half of bench/fault_runs.sh: runs each fault case a few
times and prints the longest run, the exit statuses and the answers' reasons.

    fault_runs.py <caretaker> <xvfb-pid> <entry-pid> <runs>
"""

import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time

KILL_AFTER = 20.0
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(binary, command, payload=None, env=None, stdout="pipe"):
    args = [binary, command] + (["--payload-stdin"] if payload is not None else [])
    preexec = (lambda: os.close(1)) if stdout == "closed" else None
    read_end = write_end = None
    target = subprocess.PIPE
    if stdout == "unread":
        read_end, write_end = os.pipe()
        target = write_end
    started = time.monotonic()
    process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=None if stdout == "closed" else target,
                               stderr=subprocess.DEVNULL, env=env, preexec_fn=preexec)
    if write_end is not None:
        os.close(write_end)
        os.close(read_end)
    try:
        out, _ = process.communicate(json.dumps(payload).encode() if payload is not None else b"", timeout=KILL_AFTER)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        return None, None, "killed"
    took = time.monotonic() - started
    reason = ""
    if out:
        try:
            answer = json.loads(out.decode().split("\n")[0])
            reason = "success" if answer.get("success") else answer.get("reason", "")
        except (json.JSONDecodeError, UnicodeDecodeError):
            reason = "no JSON"
    return took, process.returncode, reason


class SilentDisplay:
    def __init__(self):
        for number in range(4342, 4442):
            self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                self.listener.bind(f"\0/tmp/.X11-unix/X{number}")
            except OSError:
                self.listener.close()
                continue
            self.name = f":{number}"
            break
        self.listener.listen(64)
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            connection, _ = self.listener.accept()
            self.held.append(connection)


class Stalling:
    def __init__(self, pid):
        self.pid = pid
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self.done.is_set():
            os.kill(self.pid, signal.SIGSTOP)
            self.done.wait(0.178)
            os.kill(self.pid, signal.SIGCONT)
            self.done.wait(0.002)

    def __enter__(self):
        self.thread.start()

    def __exit__(self, *exc):
        self.done.set()
        self.thread.join()
        os.kill(self.pid, signal.SIGCONT)


def report(name, command, results):
    times = [t for t, _, _ in results if t is not None]
    killed = sum(1 for t, _, _ in results if t is None)
    longest = "killed (> 20 s)" if killed else f"{max(times):.2f} s"
    statuses = sorted({str(s) for _, s, _ in results})
    reasons = sorted({r for _, _, r in results})
    print(f"| {name} | `{command}` | {longest} | {', '.join(statuses)} | {', '.join(reasons)} |", flush=True)


def main(argv):
    binary, xvfb, entry, runs = argv[1], int(argv[2]), int(argv[3]), int(argv[4])
    described = json.loads(subprocess.run([binary, "describe-focused-element"], capture_output=True).stdout)
    info = described.get("targetInfo") or {}
    target = {k: info[k] for k in ("pid", "bundleIdentifier", "windowId", "fingerprint") if k in info}
    print("| fault | command | longest run | exit statuses | answers |")
    print("|---|---|---|---|---|")

    silent = SilentDisplay()
    env = dict(os.environ, DISPLAY=silent.name)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    for command in ("secure-input-status", "get-focused-element"):
        report("display socket never answers", command, [run(binary, command, env=env) for _ in range(runs)])

    cases = [("get-focused-element", None), ("insert-text", {"text": "x", "expectedTarget": target}),
             ("type-text", {"text": "x", "expectedTarget": target})]
    results = {c: [] for c, _ in cases}
    for _ in range(runs):
        os.kill(xvfb, signal.SIGSTOP)
        try:
            for command, payload in cases:
                results[command].append(run(binary, command, payload))
        finally:
            os.kill(xvfb, signal.SIGCONT)
    for command, _ in cases:
        report("X server stopped", command, results[command])

    cases = [("get-focused-element", None), ("insert-text", {"text": "x", "expectedTarget": target})]
    results = {c: [] for c, _ in cases}
    with Stalling(entry):
        for _ in range(runs):
            for command, payload in cases:
                results[command].append(run(binary, command, payload))
    for command, _ in cases:
        report("application answers every 180 ms", command, results[command])

    owner = subprocess.Popen([sys.executable, os.path.join(ROOT, "tests/desktop/apps/trickle_clipboard_owner.py"),
                              "trickled " * 200], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        owner.stdout.readline()
        report("clipboard owner trickles 8 B every 100 ms", "trigger-paste-shortcut",
               [run(binary, "trigger-paste-shortcut", {"text": "trickled " * 200}) for _ in range(runs)])
    finally:
        owner.kill()
        owner.wait()

    for how in ("closed", "unread"):
        report(f"standard output {how}", "secure-input-status",
               [run(binary, "secure-input-status", stdout=how) for _ in range(runs)])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
