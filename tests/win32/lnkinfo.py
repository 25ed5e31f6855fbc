#!/usr/bin/env python3
"""Prints the target path, the description and the working directory of a Windows shell link
(.lnk), one per line, read from the file's own structures: the link-info block's local base path
and the string data that follow it."""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR = 1, 2, 4, 8, 16
HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 32, 64, 128


def c_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("mbcs" if sys.platform == "win32" else "latin-1")


def main(path):
    data = open(path, "rb").read()
    if struct.unpack_from("<I", data, 0)[0] != 0x4C:
        sys.exit("not a shell link: " + path)
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if flags & HAS_LINK_INFO:
        size, header_size, info_flags = struct.unpack_from("<III", data, at)
        if info_flags & 1:  # a local path
            base_offset = struct.unpack_from("<I", data, at + 16)[0]
            suffix_offset = struct.unpack_from("<I", data, at + 24)[0]
            target = c_string(data, at + base_offset) + c_string(data, at + suffix_offset)
        at += size
    strings = {}
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION):
        if not flags & flag:
            continue
        count = struct.unpack_from("<H", data, at)[0]
        at += 2
        if flags & IS_UNICODE:
            strings[flag] = data[at:at + 2 * count].decode("utf-16-le")
            at += 2 * count
        else:
            strings[flag] = data[at:at + count].decode("latin-1")
            at += count
    print(target)
    print(strings.get(HAS_NAME, ""))
    print(strings.get(HAS_WORKING_DIR, ""))


if __name__ == "__main__":
    main(sys.argv[1])
