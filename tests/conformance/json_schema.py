#!/usr/bin/env python3
"""Every JSON output of the tool against its documented schema.

  json_schema.py --tool build/bin/mp4demux --schema docs/mp4demux.schema.json --data tests/data
  json_schema.py --tool build/bin/mp4demux --schema docs/mp4demux.schema.json --corpus DIR
  json_schema.py --tool build/bin/mp4demux --schema docs/mp4demux.schema.json --files DIR

runs `info --json`, `boxes --json`, `packets --json` (blocks, --summary, --samples and
--timeline) and `seek --json` on the test files, the corrupt inputs under tests/data/corrupt, a file that does not exist
and one the plug-in refuses, one file at a time and several at once, and validates each
output with its entry of the schema ($defs: info_output, boxes_output, packets_line,
seek_output). With --corpus, every real-world file's info, boxes and packets totals; with
--files, every check on every file of DIR (the hostile inputs the unit tests write there).
Exit status 0 when all holds, 1 otherwise, 77 without python3-jsonschema.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

SKIP = 77
MEDIA = (".mp4", ".mov", ".m4a", ".3gp", ".3g2", ".m4v")


def run(tool, args):
    done = subprocess.run([tool] + args, capture_output=True, timeout=600)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


class Checker:
    def __init__(self, tool, schema_path):
        import jsonschema
        with open(schema_path, encoding="utf-8") as f:
            self.schema = json.load(f)
        validator_class = jsonschema.validators.validator_for(self.schema)
        validator_class.check_schema(self.schema)
        self.validators = {}
        for name in ("info_output", "boxes_output", "packets_line", "seek_output"):
            part = dict(self.schema)
            part.pop("anyOf")
            part["$ref"] = f"#/$defs/{name}"
            self.validators[name] = validator_class(part)
        self.tool = tool
        self.failures = []
        self.outputs = 0

    def validate(self, what, kind, document):
        self.outputs += 1
        errors = sorted(self.validators[kind].iter_errors(document), key=lambda e: list(e.absolute_path))
        for error in errors[:3]:
            path = "/".join(str(p) for p in error.absolute_path)
            self.failures.append(f"{what}: at /{path}: {error.message[:300]}")

    def check(self, args, kind, lines=False):
        what = " ".join(["mp4demux"] + args)
        status, out, err = run(self.tool, args)
        if status not in (0, 1, 3) or "Sanitizer" in err or "runtime error" in err:
            self.failures.append(f"{what}: exit status {status}: {err.strip()[-300:]}")
            return
        try:
            documents = [json.loads(line) for line in out.splitlines() if line.strip()] if lines else [json.loads(out)]
        except ValueError as error:
            if out or kind == "info_output":
                self.failures.append(f"{what}: not JSON: {error}")
            return
        # The lines of one listing share their shape: a thousand of them say it.
        for document in documents[:1000]:
            self.validate(what, kind, document)

    def file(self, path, corpus=False, limit=None):
        """limit: list only the first blocks (a hostile file may deliver a million)."""
        self.check(["info", "--json", path], "info_output")
        self.check(["boxes", "--json", path], "boxes_output")
        self.check(["packets", "--json", "--summary", path], "packets_line", lines=True)
        if corpus:
            return
        self.check(["packets", "--json", path] + (["--limit", str(limit)] if limit else []), "packets_line",
                   lines=True)
        self.check(["packets", "--json", "--samples", path] + (["--limit", str(limit)] if limit else []),
                   "packets_line", lines=True)
        self.check(["packets", "--json", "--timeline", path], "packets_line", lines=True)
        self.check(["seek", "--json", "--track", "1", "--to", "0.5", path], "seek_output")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--data")
    parser.add_argument("--corpus")
    parser.add_argument("--files")
    args = parser.parse_args()
    try:
        checker = Checker(args.tool, args.schema)
    except ImportError:
        print("python3-jsonschema is missing (scripts/setup test installs it)")
        return SKIP

    if args.files:
        for name in sorted(os.listdir(args.files)):
            checker.file(os.path.join(args.files, name), limit=1000)
    elif args.corpus:
        if not os.path.isdir(args.corpus):
            print(f"no corpus at {args.corpus}")
            return SKIP
        for name in sorted(os.listdir(args.corpus)):
            checker.file(os.path.join(args.corpus, name), corpus=True)
    else:
        files = sorted(os.path.join(args.data, n) for n in os.listdir(args.data) if n.endswith(MEDIA))
        corrupt_dir = os.path.join(args.data, "corrupt")
        corrupt = sorted(os.path.join(corrupt_dir, n) for n in os.listdir(corrupt_dir))
        with tempfile.TemporaryDirectory() as temp:
            refused = os.path.join(temp, "refused.mp4")
            with open(refused, "wb") as f:
                f.write(b"\0\0\0\x18xxxxnot a movie at all")
            for path in files + corrupt + [refused]:
                checker.file(path)
            # Several files at once, a missing one among them: one element or document each.
            several = files[:3] + [os.path.join(temp, "missing.mp4"), refused]
            checker.check(["info", "--json"] + several, "info_output")
            checker.check(["boxes", "--json"] + files[:3], "boxes_output")
            checker.check(["packets", "--json", "--summary"] + files[:3], "packets_line", lines=True)
            status, out, _ = run(args.tool, ["info", "--json"] + several)
            elements = json.loads(out)
            if [e["file"] for e in elements] != several or "error" not in elements[3] or "error" not in elements[4]:
                checker.failures.append(f"info --json of {len(several)} files: not one element each in order, "
                                        f"the failed ones with their error: {out[:300]}")

    for failure in checker.failures:
        print("FAIL", failure)
    print(f"{checker.outputs} JSON outputs checked against the schema, {len(checker.failures)} failures")
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
