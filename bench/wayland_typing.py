"""Typing reliability and insertion time on a Wayland session (run by
bench/wayland_typing.sh): the same hard phrase as the Wayland scenarios,
typed RUNS times by each typist into a native Wayland GTK 3 entry that is
emptied before each run and read back, once it settles, through the
accessibility bus (bench/desktop_probe.py); then insert-text of 100
characters, RUNS times, into the emptied field; then whole-process times of
permission-status, write-pasteboard (against wl-copy and wl-paste) and the
paste shortcut.

    wayland_typing.py CARETAKER PID RUNS
"""

import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_probe import Bus, Field  # noqa: E402
from desktop_typing import settle  # noqa: E402

PHRASE = "Grüße aus Köln — naïve café, 日本語 ☺ 😀 👍🏽 e\u0301 Ωμέγα ∑"
INSERT = ("The quick brown fox jumps over the lazy dog while dictation keeps going; "
          "Grüße, naïve café, Ωμέγα ∑.")[:100]


def typists(binary, pid):
    target = {"pid": pid}
    return {
        "caretaker type-text": [binary, "type-text", json.dumps({"text": PHRASE, "expectedTarget": target},
                                                                ensure_ascii=False)],
        "caretaker type-text, charDelayMs 0": [binary, "type-text", json.dumps(
            {"text": PHRASE, "expectedTarget": target, "charDelayMs": 0}, ensure_ascii=False)],
        "wtype": ["wtype", PHRASE],
        "wtype -d 4": ["wtype", "-d", "4", PHRASE],
    }


def main(argv):
    binary, pid, runs = argv[1], int(argv[2]), int(argv[3])
    field = Field(Bus(), pid)
    for name, command in typists(binary, pid).items():
        intact, seconds, reported, failures = 0, [], [], []
        for _ in range(runs):
            field.set("")
            settle(field, "")
            start = time.perf_counter()
            result = subprocess.run(command, capture_output=True, timeout=60)
            seconds.append(time.perf_counter() - start)
            got = settle(field, PHRASE)
            intact += got == PHRASE
            if got != PHRASE:
                failures.append(got)
            if command[0] == binary:
                response = json.loads(result.stdout)
                reported.append(response["typing"]["durationMs"])
                if not response["success"] or result.stderr:
                    failures.append("response: " + result.stdout.decode()[:300])
        line = f"{name:36s} intact {intact}/{runs}  median process time {statistics.median(seconds) * 1000:.0f} ms"
        if reported:
            line += f"  (typing.durationMs median {statistics.median(reported):.0f})"
        print(line, flush=True)
        for failure in failures[:3]:
            print(f"    e.g. got {failure!r}")

    seconds = []
    for _ in range(runs):
        field.set("")
        settle(field, "")
        start = time.perf_counter()
        result = subprocess.run([binary, "insert-text", json.dumps({"text": INSERT}, ensure_ascii=False)],
                                capture_output=True, timeout=30)
        seconds.append(time.perf_counter() - start)
        if b'"success":true' not in result.stdout:
            print("    insert failed: " + result.stdout.decode()[:300])
    seconds.sort()
    print(f"{'caretaker insert-text (100 chars)':36s} median {statistics.median(seconds) * 1000:.1f} ms, "
          f"min {seconds[0] * 1000:.1f} ms, max {seconds[-1] * 1000:.1f} ms", flush=True)

    # The clipboard and the paste: whole-process times of one run each.
    def timed(name, command, check=None):
        seconds = []
        for _ in range(runs):
            if check == "field":
                field.set("")
                settle(field, "")
            start = time.perf_counter()
            # wl-copy leaves a background server holding its standard streams.
            result = subprocess.run(command, stdout=subprocess.PIPE if command[0] == binary else subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=30)
            seconds.append(time.perf_counter() - start)
            if command[0] == binary and b'"success":true' not in result.stdout:
                print("    failed: " + result.stdout.decode()[:300])
        seconds.sort()
        print(f"{name:36s} median {statistics.median(seconds) * 1000:.1f} ms, min {seconds[0] * 1000:.1f} ms",
              flush=True)

    clip = json.dumps({"text": PHRASE}, ensure_ascii=False)
    timed("caretaker permission-status", [binary, "permission-status"])
    timed("caretaker write-pasteboard", [binary, "write-pasteboard", clip])
    timed("wl-copy", ["wl-copy", PHRASE])
    timed("wl-paste", ["wl-paste", "--no-newline"])
    subprocess.run([binary, "write-pasteboard", clip], capture_output=True, timeout=30)
    timed("caretaker trigger-paste-shortcut", [binary, "trigger-paste-shortcut", clip], check="field")
    got = settle(field, PHRASE)
    print(f"    the field after the last paste: {'the phrase' if got == PHRASE else repr(got)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
