#!/usr/bin/env python3
"""Writes the hand-made fuzz_stream seeds in which the operator acts between device replies.

The seeds are in fuzz_stream's script form: the mark 0xA5, a 2-byte split seed, then one record
per packet (see fuzz_stream.cpp). Actions of the operator are codes 0x1000 + n.
    fuzz/action_seeds.py [CORPUS_DIR]     (default fuzz/corpus/stream)
"""
import os
import struct
import sys

ACTION = 0x1000
SYSTEM, SHELL, PARAM1, PARAM2, REFRESH, VIDEO, GIVEN_UP, LINK = range(8)
# The script's code table, in fuzz_stream.cpp's order.
CODES = [1, 2, 4, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26, 27, 28, 41, 51, 254, 0] + \
        [ACTION + n for n in range(8)]


def packet(code, payload=b"", channel=0, block=0, end=False, size=None):
    """One script record: the packet's literal payload bytes, zero-filled up to `size`."""
    assert 0 <= block < 64 and len(payload) < 256
    flags = channel | (2 if end else 0) | (block << 2)
    size = len(payload) if size is None else size
    return bytes([CODES.index(code), flags, len(payload)]) + size.to_bytes(3, "little") + payload


def action(n, size=0, channel=0):
    return packet(ACTION + n, struct.pack("<I", size), channel)


def words(*ws):
    return struct.pack("<%di" % len(ws), *ws)


def image_info(total, w, h):
    return words(total, 0, 0, w, h, 10, 20)


def overlay_head(n, total):
    return words(n, 0, 0, total, 3, 5)  # zero-filled to 904 bytes by the record's size


def result(code, block, value, channel=0):
    return packet(code, words(value), channel, block, True)


SEEDS = {
    "actions-system-upload": [action(SYSTEM, 3000)] + [packet(21, block=b) for b in range(4)] + [result(21, 4, 1)],
    "actions-shell-given-up": [action(SHELL, 2000), packet(22), packet(22, block=1), action(GIVEN_UP),
                               result(22, 2, 1)],
    "actions-camera-param-with-picture": [action(PARAM1, 3000), packet(9), action(REFRESH),
                                          packet(11, image_info(100, 10, 10)), packet(9, block=1),
                                          packet(11, size=100, block=1), packet(9, block=2),
                                          result(9, 3, 1)],
    "actions-picture-during-system-upload": [action(SYSTEM, 3000), packet(21), action(REFRESH),
                                             packet(11, image_info(100, 10, 10)), packet(21, block=1),
                                             packet(11, size=100, block=1), packet(21, block=2),
                                             packet(21, block=3), result(21, 4, 1)],
    "actions-video": [packet(11, image_info(100, 10, 10)), packet(11, size=100, block=1), action(VIDEO),
                      packet(51, overlay_head(1, 100), size=904), packet(51, size=100, block=1), packet(254),
                      action(VIDEO), packet(254)],
    "actions-link-down-during-upload": [action(PARAM2, 1500), action(LINK), packet(10), action(LINK),
                                        packet(10, block=1), result(10, 2, 0)],
    # A device that answers an upload nobody is running while a picture arrives; the update file
    # is held (pressed while the link was down) and is far larger than the picture.
    "upload-reply-during-picture": [action(SYSTEM, 0xFFFFF), packet(11, image_info(100, 10, 10)),
                                    result(21, 0, 1), packet(11, size=1000000, block=1)],
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "stream")
    for name, packets in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(b"\xa5\x01\x00" + b"".join(packets))


if __name__ == "__main__":
    main()
