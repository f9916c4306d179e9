#!/usr/bin/python3
"""Prints the strings of a Windows program's version resource, one NAME=VALUE a line, and
the fixed file version as FILEVERSION=a.b.c.d."""
import sys

import pefile

pe = pefile.PE(sys.argv[1])
for info in getattr(pe, "FileInfo", []):
    for entry in info:
        for table in getattr(entry, "StringTable", []):
            for key, value in table.entries.items():
                print(f"{key.decode()}={value.decode()}")
fixed = pe.VS_FIXEDFILEINFO[0]
print("FILEVERSION=%d.%d.%d.%d" % (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                                   fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF))
