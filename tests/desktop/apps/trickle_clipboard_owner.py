#!/usr/bin/python3
"""Owns CLIPBOARD and answers every request for its text incrementally (INCR)
in pieces of a few bytes, one piece every 100 ms: a slow owner that never
stops sending, which a reader must not wait for past its own bound.

    trickle_clipboard_owner.py <text>

Prints "owned" once it holds the selection, and one "piece" line per piece
it sent.
"""

import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

PIECE_BYTES = 8
PIECE_PAUSE_SECONDS = 0.1


def main():
    data = sys.argv[1].encode()
    d = display.Display()
    window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    clipboard = d.intern_atom("CLIPBOARD")
    targets = d.intern_atom("TARGETS")
    incr = d.intern_atom("INCR")
    texts = {d.intern_atom(name) for name in ("UTF8_STRING", "text/plain;charset=utf-8", "text/plain")}
    texts.add(Xatom.STRING)
    window.set_selection_owner(clipboard, X.CurrentTime)
    d.flush()
    if d.get_selection_owner(clipboard) != window:
        return 1
    print("owned", flush=True)
    transfers = {}  # (requestor id, property) -> [requestor, type, offset]
    while True:
        e = d.next_event()
        if e.type == X.SelectionClear:
            return 0
        if e.type == X.SelectionRequest:
            prop = e.property or e.target
            if e.target == targets:
                e.requestor.change_property(prop, Xatom.ATOM, 32, [targets] + sorted(texts))
            elif e.target in texts:
                e.requestor.change_attributes(event_mask=X.PropertyChangeMask)
                e.requestor.change_property(prop, incr, 32, [len(data)])
                transfers[(e.requestor.id, prop)] = [e.requestor, e.target, 0]
            else:
                prop = X.NONE
            notify = event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                           target=e.target, property=prop)
            e.requestor.send_event(notify, event_mask=0)
            d.flush()
        elif e.type == X.PropertyNotify and e.state == X.PropertyDelete:
            transfer = transfers.get((e.window.id, e.atom))
            if transfer is None:
                continue
            requestor, kind, offset = transfer
            time.sleep(PIECE_PAUSE_SECONDS)
            piece = data[offset:offset + PIECE_BYTES]
            requestor.change_property(e.atom, kind, 8, piece)
            d.flush()
            print("piece", flush=True)
            if not piece:
                del transfers[(e.window.id, e.atom)]
            else:
                transfer[2] = offset + len(piece)


if __name__ == "__main__":
    sys.exit(main())
