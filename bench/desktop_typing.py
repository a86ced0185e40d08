"""Typing reliability on a real GTK entry: types a hard phrase (accents,
umlauts, emoji outside the BMP, Greek, a combining accent, a flag) RUNS
times, emptying the field before each run, and counts the runs whose text
arrives intact, read back from the application through the accessibility
bus (bench/desktop_probe.py). Run by bench/desktop_typing.sh.

    desktop_typing.py CARETAKER PID WINDOW RUNS MODE...
    MODE: caretaker | caretaker:DELAY_MS | xdotool:DELAY_MS
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_probe import Bus, Field  # noqa: E402

PHRASE = os.environ.get("CARETAKER_TYPING_PHRASE") or "ééé üü 😀😀 Ωμέγα e\u0301 🇩🇪"


def settle(field, expected, timeout=3.0):
    """The field's text once it equals `expected` or stops changing."""
    deadline = time.monotonic() + timeout
    last, stable_since = None, time.monotonic()
    while time.monotonic() < deadline:
        text = field.text()
        if text == expected:
            return text
        if text != last:
            last, stable_since = text, time.monotonic()
        elif time.monotonic() - stable_since > 0.5:
            return text
        time.sleep(0.02)
    return field.text()


def command_for(mode, binary, pid, window):
    tool, _, delay = mode.partition(":")
    if tool == "caretaker":
        payload = {"text": PHRASE, "expectedTarget": {"pid": pid, "windowId": window}}
        if delay:
            payload["charDelayMs"] = int(delay)
        return [binary, "type-text", json.dumps(payload, ensure_ascii=False)]
    return ["xdotool", "type", "--delay", delay or "12", PHRASE]


def main(argv):
    binary, pid, window, runs = argv[1], int(argv[2]), int(argv[3]), int(argv[4])
    field = Field(Bus(), pid)
    for mode in argv[5:]:
        intact, seconds, failures, per_character = 0, [], [], []
        for _ in range(runs):
            field.set("")
            settle(field, "")
            start = time.perf_counter()
            result = subprocess.run(command_for(mode, binary, pid, window), capture_output=True, timeout=30)
            seconds.append(time.perf_counter() - start)
            got = settle(field, PHRASE)
            if got == PHRASE:
                intact += 1
            else:
                failures.append(got)
            if mode.startswith("caretaker") and (result.returncode != 0 or result.stderr
                                                  or b'"success":true' not in result.stdout):
                failures.append("response: " + result.stdout.decode(errors="replace")[:300])
            elif mode.startswith("caretaker"):
                typing = json.loads(result.stdout)["typing"]
                per_character.append(typing["durationMs"] / max(typing["typedCharacters"], 1))
        seconds.sort()
        per_character.sort()
        within = (f"  median typing.durationMs per character {per_character[len(per_character) // 2]:.1f} ms"
                  if per_character else "")
        print(f"{mode:14s} intact {intact}/{runs}  median process time {seconds[len(seconds) // 2] * 1000:.0f} ms"
              + within)
        for failure in failures[:3]:
            print(f"    e.g. got {failure!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
