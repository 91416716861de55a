#!/usr/bin/env python3
"""Checks every relative link of README.md and docs/*.md: the file it names is
there, and so is the heading its anchor names (anchors made from headings as
the repository's web view makes them). Links to the web are left alone.

    doc_links.py SOURCE_DIR
    doc_links.py --self-test"""

import re
import sys
import tempfile
from pathlib import Path

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")


def anchors(text):
    """The anchors of a Markdown file's headings: lower case, punctuation
    dropped, blanks made hyphens, a repeated one numbered."""
    found, seen = set(), {}
    in_code = False
    for line in text.splitlines():
        if line.startswith("```"):
            in_code = not in_code
        if in_code or not re.match(r"#{1,6} ", line):
            continue
        title = line.lstrip("#").strip().lower()
        slug = re.sub(r"[^\w\- ]", "", title).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        found.add(slug if n == 0 else f"{slug}-{n}")
    return found


def faults(root):
    files = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    problems, count = [], 0
    for source in files:
        text = source.read_text(encoding="utf-8")
        # Code spans and indented blocks are no links.
        text = re.sub(r"`[^`\n]*`", "", text)
        for target in LINK.findall(text):
            if re.match(r"[a-z]+:", target):
                continue
            count += 1
            path, _, anchor = target.partition("#")
            file = (source.parent / path).resolve() if path else source
            where = f"{source.relative_to(root)}: ({target})"
            if not file.is_file():
                problems.append(f"{where}: no file {path}")
            elif anchor and anchor not in anchors(file.read_text(encoding="utf-8")):
                problems.append(f"{where}: no heading #{anchor} in {file.relative_to(root)}")
    return problems, count


def self_test():
    """Each kind of broken link is found in a tree made for it; good ones pass."""
    cases = [
        ("[a](docs/a.md#中文-标题)", "", []),
        ("[a](docs/a.md#the-sql-servers-rules)", "", []),
        ("[a](docs/missing.md)", "", ["no file docs/missing.md"]),
        ("[a](docs/a.md#no-such)", "", ["no heading #no-such"]),
        ("[a](#two-commands)", "", []),
        ("[a](#two-command)", "", ["no heading #two-command"]),
        ("", "[b](../README.md#two-commands) [c](a.md#second-1)", []),
        ("", "[b](README.md)", ["no file README.md"]),
        ("`[a](docs/missing.md)` [w](https://example.com/x.md)", "", []),
    ]
    failed = False
    for readme, doc, wanted in cases:
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "docs").mkdir()
            (root / "README.md").write_text(f"# R\n\n## Two commands\n\n{readme}\n",
                                             encoding="utf-8")
            (root / "docs" / "a.md").write_text(
                f"# A\n\n## 中文 标题\n\n## The SQL Server's rules\n\n## Second\n\n## Second\n\n"
                f"{doc}\n", encoding="utf-8")
            problems, _ = faults(root)
            if len(problems) != len(wanted) or not all(
                    w in p for w, p in zip(wanted, problems)):
                print(f"{readme or doc!r}: expected {wanted}, found {problems}")
                failed = True
    sys.exit(1 if failed else 0)


if sys.argv[1] == "--self-test":
    self_test()
root = Path(sys.argv[1])
problems, count = faults(root)
if problems:
    sys.exit("\n".join(problems))
print(f"ok: {count} relative links")
