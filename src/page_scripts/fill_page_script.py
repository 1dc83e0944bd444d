#!/usr/bin/env python3
"""Fills the build-time markers of one page script and writes the result.

    fill_page_script.py --input X.js --output Y.js --values builtin_values.h --logo logo.png \
        --get-invoke get_invoke.js

Markers: {{KIVO_LOGO_DATA_URL}} becomes the logo as a PNG data URL, {{KIVO_PUBLIC_CHAT_HOST}}
the public chat server's host as the application's built-in values define it, and a line
holding only {{KIVO_GET_INVOKE}} the shared lookup of the invoke function (the
start page uses the same file). A marker of this form that is left over, or a value that cannot be found,
fails the build.
"""

import argparse
import base64
import pathlib
import re
import sys


def public_chat_host(values_header: pathlib.Path) -> str:
    text = values_header.read_text(encoding="utf-8")
    match = re.search(r'PUBLIC_CHAT_HOST\s*=\s*"([^"\\]+)"', text)
    if not match:
        sys.exit(f"{values_header}: PUBLIC_CHAT_HOST not found")
    return match.group(1)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--input", required=True, type=pathlib.Path)
    parser.add_argument("--output", required=True, type=pathlib.Path)
    parser.add_argument("--values", required=True, type=pathlib.Path)
    parser.add_argument("--logo", required=True, type=pathlib.Path)
    parser.add_argument("--get-invoke", required=True, type=pathlib.Path)
    args = parser.parse_args()

    script = args.input.read_text(encoding="utf-8")
    # Both values go between single quotes in the scripts; neither may contain one.
    logo = "data:image/png;base64," + base64.b64encode(args.logo.read_bytes()).decode("ascii")
    host = public_chat_host(args.values)
    if not re.fullmatch(r"[A-Za-z0-9.-]+", host):
        sys.exit(f"unexpected public chat host: {host!r}")
    script = script.replace("{{KIVO_LOGO_DATA_URL}}", logo)
    script = script.replace("{{KIVO_PUBLIC_CHAT_HOST}}", host)
    get_invoke = args.get_invoke.read_text(encoding="utf-8")
    script = script.replace("  {{KIVO_GET_INVOKE}}\n", get_invoke)
    left = re.search(r"\{\{KIVO_[A-Z_]+\}\}", script)
    if left:
        sys.exit(f"{args.input}: unknown marker {left.group(0)}")

    args.output.parent.mkdir(parents=True, exist_ok=True)
    if not args.output.exists() or args.output.read_text(encoding="utf-8") != script:
        args.output.write_text(script, encoding="utf-8")


if __name__ == "__main__":
    main()
