#!/usr/bin/env python3
"""Writes the scripts of the end-to-end cases (their .tvk files) into a
directory, one seed file each, for the fuzz targets that read script text.
Usage: script_seeds.py CASES_DIR OUTPUT_DIR"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import run  # noqa: E402  (the end-to-end runner's case reader)


def main(cases_dir, output_dir):
    runs, errors = run.load_runs([cases_dir])
    if errors:
        print("\n".join(errors), file=sys.stderr)
        return 1
    os.makedirs(output_dir, exist_ok=True)
    written = set()
    for one in runs:
        for block in run.chosen_blocks(one.case, "file", "posix"):
            if not block.path.lower().endswith(".tvk"):
                continue
            data, _ = run.block_bytes(block, {})
            if data in written:
                continue
            written.add(data)
            with open(os.path.join(output_dir, "script-%d" % len(written)), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
