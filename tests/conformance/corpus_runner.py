"""One check over every file of the shared corpus, four files at a time."""

import concurrent.futures
import os
import tempfile

SKIP = 77


def run_over_corpus(corpus, check, done, temp_parent=None):
    """check(path, out_dir) returns a list of problems. Prints them and a count of the
    files `done` ("extracted", "reported"); returns 0 when there were none, 1 otherwise,
    77 without a corpus."""
    if not os.path.isdir(corpus):
        print(f"no corpus at {corpus}")
        return SKIP
    files = sorted(os.path.join(corpus, n) for n in os.listdir(corpus))
    failures = []
    with tempfile.TemporaryDirectory(dir=temp_parent) as out_dir:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for problems in pool.map(lambda f: check(f, out_dir), files):
                failures += problems
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(files)} corpus files {done}, {len(failures)} failures")
    return 1 if failures else 0
