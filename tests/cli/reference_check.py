#!/usr/bin/env python3
"""The texts a person reads about the helper agree with the helper: the manual
page is clean roff (groff finds nothing to warn about), and the commands that
--help lists and the protocol version that --version prints are the ones the
manual page and the protocol reference describe.

    reference_check.py <caretaker> <built caretaker.1> <docs/protocol.md>
"""
import re
import subprocess
import sys


def main(argv):
    helper, man_page, reference = argv[1:4]
    problems = []

    lint = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", man_page], capture_output=True, text=True)
    if lint.returncode != 0 or lint.stderr:
        problems.append(f"groff warns about {man_page}:\n{lint.stderr}")

    usage = subprocess.run([helper, "--help"], capture_output=True, text=True, env={}).stdout
    listed = usage.split("Commands:\n", 1)[1].split("\n\n", 1)[0]
    commands = re.findall(r"[a-z]+(?:-[a-z]+)+", listed)
    if not commands:
        problems.append(f"--help lists no commands:\n{usage}")
    roff = open(man_page, encoding="utf-8").read().replace("\\-", "-")
    markdown = open(reference, encoding="utf-8").read()
    for command in commands:
        if not re.search(rf"^\.(?:B|BR) .*\b{command}\b", roff, re.MULTILINE):
            problems.append(f"the manual page has no entry for {command}")
        if f'"{command}"' not in markdown:
            problems.append(f"{reference} does not describe {command}")

    version = subprocess.run([helper, "--version"], capture_output=True, text=True, env={}).stdout
    match = re.fullmatch(r"caretaker (\S+) \(protocol (\d+)\)\n", version)
    if not match:
        problems.append(f"--version printed {version!r}")
    else:
        release, protocol = match.groups()
        if f"Protocol version {protocol}" not in markdown:
            problems.append(f"{reference} does not state protocol version {protocol}")
        if f'"caretaker {release}"' not in roff:
            problems.append(f"the manual page does not carry release {release}")

    for problem in problems:
        print(problem)
    print("the manual page and the reference agree with the helper" if not problems else f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
