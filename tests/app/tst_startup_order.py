#!/usr/bin/env python3
"""The application library is linked with the functions a start runs placed together at the front of
its text, in the order app/startup_order.txt gives.

Arguments: the library, the order file."""
import subprocess
import sys

library, order_file = sys.argv[1], sys.argv[2]
listed = [line.strip() for line in open(order_file) if line.strip() and not line.startswith("#")]

symbols = {}
for line in subprocess.run(["nm", "-S", "--defined-only", library], capture_output=True, text=True, check=True).stdout.splitlines():
    parts = line.split()
    if len(parts) == 4 and parts[2] in "tTwW":
        symbols[parts[3]] = (int(parts[0], 16), int(parts[1], 16))

text_start = None
for line in subprocess.run(["readelf", "-SW", library], capture_output=True, text=True, check=True).stdout.splitlines():
    parts = line.replace("[ ", "[").split()
    if len(parts) > 4 and parts[1] == ".text":
        text_start = int(parts[3], 16)
if text_start is None:
    sys.exit("FAIL: the library has no .text section")

found = [name for name in listed if name in symbols]
if len(found) * 2 < len(listed):
    sys.exit(f"FAIL: only {len(found)} of the {len(listed)} listed functions are in the library; "
             "the list is stale: write it anew with scripts/startup-order")

# The listed functions make one block at the start of the text: whatever else lies in it came along
# in a section with a listed function (code built without a section per function).
block_end = max(symbols[name][0] + symbols[name][1] for name in found)
found_names = set(found)
others = {(address, size) for name, (address, size) in symbols.items()
          if text_start <= address < block_end and name not in found_names}
other_bytes = sum(size for _, size in others)
block = block_end - text_start
if other_bytes * 20 > block:
    example = min(others)
    sys.exit(f"FAIL: the first {block} bytes of the text, up to the end of the last listed function, hold "
             f"{other_bytes} bytes of {len(others)} functions the list does not name (e.g. at {example[0]:#x})")

# Unwinding: the loader's lookup table keeps one unwind entry per start address. An empty function
# (a coroutine's resume part that can never run, say) placed where another one starts must not hide
# that one's entry, or an exception thrown through it ends the program.
starts = {}
for line in subprocess.run(["readelf", "--debug-dump=frames", library], capture_output=True, text=True, check=True).stdout.splitlines():
    if " FDE " in line and "pc=" in line:
        begin, end = (int(value, 16) for value in line.split("pc=")[1].split(".."))
        starts.setdefault(begin, []).append(end - begin)
shared = sorted(address for address, lengths in starts.items() if len(lengths) > 1)
if shared:
    sys.exit(f"FAIL: {len(shared)} addresses start more than one unwind entry, e.g. {shared[0]:#x} "
             f"(lengths {starts[shared[0]]})")

print(f"PASS: {len(found)} of {len(listed)} listed functions lead the text ({block} bytes; "
      f"{other_bytes} bytes of other functions among them)")
