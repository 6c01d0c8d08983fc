#!/usr/bin/env python3
"""Runs the shell blocks of a Markdown file and compares what they print.

usage: run_docs.py --bin DIR [--examples DIR] [--ci-script FILE] FILE.md...

Each file runs in a scratch folder of its own that holds a copy of the
shipped examples, with DIR (the build's programs) first on PATH; its blocks
run in file order, each in a fresh bash started in that folder, so that a
later block sees the files an earlier one wrote. The convention of the
blocks (docs/design.md, "Documentation that runs"):

  ```console   lines "$ COMMAND" and, after each, what it prints (standard
               output and standard error together, as they are written).
               A command continues on the next line after a trailing "\\",
               and a here-document's lines up to its end word are part of
               the command. The output must match exactly, except that
               trailing blanks of a line are not compared, a line "..."
               stands for any number of lines, and "[...]" within a line
               for any text on that line. A command must exit 0, unless
               its output ends with the line "[exit status N]".
  ```sh        run with bash -e; must exit 0; the output is not compared.

An HTML comment on the line before a fence says more about the block:

  <!-- not run: REASON -->   the block is not run (a browser, a GUI, a
               build of the whole project); the reason is required. When it
               names .ci/run, each command of the block must be a line of
               that script, as written (--ci-script).
  <!-- needs: TOOL... -->   the block needs these programs on PATH. Without
               one it is not run, which is a failure when CI=true.

A link to a file of the repository (not to a web address) must find the
file, and its #anchor a heading of that file (or of this one).

Any other fence must name its language (text, verilog, ...) and is not
run; a fence naming bash or shell, or a "$ " line in an indented block, is
an error, so that no shell example goes untested by mistake.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

SHELL_FENCES = {"console", "sh"}
REFUSED_FENCES = {"bash", "shell", "shell-session", "zsh", "terminal", "shellsession"}
ELLIPSIS_LINE = "..."
ELLIPSIS_TEXT = "[...]"
STATUS_LINE = re.compile(r"^\[exit status (\d+)\]$")
DIRECTIVE = re.compile(r"^\s*<!--\s*(not run|needs)\s*:(.*?)-->\s*$")
FENCE = re.compile(r"^( *)(```+|~~~+)\s*([^\s`]*)\s*(.*)$")
HEREDOC = re.compile(r"<<-?\s*(['\"]?)([A-Za-z_][A-Za-z0-9_]*)\1")
BLOCK_SECONDS = 300
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")


def heading_anchors(text):
    """The anchors of a Markdown text's headings, as GitHub makes them."""
    anchors, seen, in_fence = set(), {}, False
    for line in text.split("\n"):
        if FENCE.match(line):
            in_fence = not in_fence
            continue
        heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if in_fence or not heading:
            continue
        anchor = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
        count = seen.get(anchor, 0)
        seen[anchor] = count + 1
        anchors.add(anchor if count == 0 else f"{anchor}-{count}")
    return anchors


def link_errors(path, text):
    """Links to files of the repository that are missing, or whose anchor is."""
    errors, in_fence = [], False
    for number, line in enumerate(text.split("\n"), 1):
        if FENCE.match(line):
            in_fence = not in_fence
            continue
        if in_fence:
            continue
        for target in LINK.findall(line):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue
            file_part, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) \
                if file_part else path
            if not os.path.exists(linked):
                errors.append((f"{path}:{number}", f"the link {target} finds no file"))
            elif anchor and linked.endswith(".md"):
                with open(linked, encoding="utf-8") as markdown:
                    if anchor not in heading_anchors(markdown.read()):
                        errors.append((f"{path}:{number}",
                                       f"the link {target} finds no heading \"#{anchor}\""))
    return errors


class Block:
    def __init__(self, path, line, kind, body):
        self.path, self.line, self.kind, self.body = path, line, kind, body
        self.not_run = None
        self.needs = []

    def where(self):
        return f"{self.path}:{self.line}"


class Command:
    def __init__(self, text, line):
        self.text, self.line = text, line
        self.expected = []
        self.status = 0


def parse(path, text):
    """The shell blocks of a Markdown text, and the errors of its convention."""
    blocks, errors = [], []
    lines = text.split("\n")
    i = 0
    pending = []  # directives seen on the lines before a fence
    while i < len(lines):
        line = lines[i]
        match = FENCE.match(line)
        if not match:
            directive = DIRECTIVE.match(line)
            if directive:
                pending.append((directive.group(1), directive.group(2).strip(), i + 1))
            elif line.strip():
                if re.match(r"^( {4,}|\t)\$ ", line):
                    errors.append((f"{path}:{i + 1}", "a command in an indented block is never "
                                   "run: put it in a ```console block"))
                pending = []
            i += 1
            continue
        indent, fence, language = len(match.group(1)), match.group(2), match.group(3).lower()
        start = i + 1
        body = []
        i += 1
        while i < len(lines) and not lines[i].lstrip(" ").startswith(fence):
            # A fence under a list item is indented; its lines lose that indent.
            body.append(lines[i][indent:] if lines[i][:indent].strip() == "" else lines[i])
            i += 1
        if i == len(lines):
            errors.append((f"{path}:{start}", "the fence is never closed"))
            break
        i += 1
        if not language:
            errors.append((f"{path}:{start}", "a fence without a language: say what the "
                           "block is (console, sh, text, verilog, ...)"))
        elif language in REFUSED_FENCES:
            errors.append((f"{path}:{start}", f"a ```{language} block: use ```console "
                           "(commands and their output) or ```sh (commands only)"))
        elif language in SHELL_FENCES:
            block = Block(path, start, language, body)
            for name, value, at in pending:
                if name == "not run":
                    if not value:
                        errors.append((f"{path}:{at}", "\"not run:\" must say why"))
                    block.not_run = value
                else:
                    block.needs += value.split()
            blocks.append(block)
        elif pending:
            errors.append((f"{path}:{pending[0][2]}", f"a directive before a ```{language} "
                           "block, which is never run"))
        pending = []
    return blocks, errors


def console_commands(block):
    """The commands of a ```console block, each with its expected output."""
    commands, errors = [], []
    body = block.body
    i = 0
    while i < len(body):
        line = body[i]
        if not line.startswith("$ ") and line.rstrip() != "$":
            if not commands:
                errors.append((f"{block.path}:{block.line + 1 + i}", "the block must start "
                               "with a command line \"$ ...\""))
                return [], errors
            commands[-1].expected.append(line)
            i += 1
            continue
        command = Command(line[2:], block.line + 1 + i)
        i += 1
        while command.text.endswith("\\") and i < len(body):
            command.text += "\n" + body[i]
            i += 1
        for heredoc in HEREDOC.finditer(command.text):
            end_word = heredoc.group(2)
            while i < len(body):
                command.text += "\n" + body[i]
                i += 1
                if body[i - 1].strip() == end_word:
                    break
        commands.append(command)
    for command in commands:
        while command.expected and not command.expected[-1].strip():
            command.expected.pop()
        if command.expected:
            status = STATUS_LINE.match(command.expected[-1].strip())
            if status:
                command.status = int(status.group(1))
                command.expected.pop()
    return commands, errors


def lines_match(expected, actual):
    """True when the actual lines are the expected ones, with the elisions."""
    expected = [line.rstrip() for line in expected]
    actual = [line.rstrip() for line in actual]
    memo = {}

    def line_ok(pattern, line):
        if ELLIPSIS_TEXT not in pattern:
            return pattern == line
        parts = [re.escape(part) for part in pattern.split(ELLIPSIS_TEXT)]
        return re.fullmatch(".*".join(parts), line) is not None

    def match(e, a):
        key = (e, a)
        if key in memo:
            return memo[key]
        if e == len(expected):
            result = a == len(actual)
        elif expected[e] == ELLIPSIS_LINE:
            result = any(match(e + 1, k) for k in range(a, len(actual) + 1))
        else:
            result = a < len(actual) and line_ok(expected[e], actual[a]) and match(e + 1, a + 1)
        memo[key] = result
        return result

    return match(0, 0)


def trimmed(text):
    result = text.split("\n")
    while result and not result[-1].strip():
        result.pop()
    return result


class Runner:
    def __init__(self, bin_dir, examples, ci_script):
        self.bin_dir = os.path.abspath(bin_dir)
        self.examples = os.path.abspath(examples) if examples else None
        self.ci_lines = None
        if ci_script:
            with open(ci_script, encoding="utf-8") as ci:
                self.ci_lines = {line.strip() for line in ci}
        self.in_ci = os.environ.get("CI", "") == "true"
        self.env = dict(os.environ)
        self.env["PATH"] = self.bin_dir + os.pathsep + self.env.get("PATH", "")
        self.env.update({"LC_ALL": "C.UTF-8", "TERM": "dumb", "NO_COLOR": "1"})
        for name in ("GATESIM_THREADS", "SOURCE_DATE_EPOCH", "CDPATH"):
            self.env.pop(name, None)
        self.failed = self.passed = self.not_run = 0

    def fail(self, where, message, details=""):
        self.failed += 1
        print(f"{where}: FAILED: {message}")
        if details:
            print(details.rstrip("\n"))

    def run_file(self, path):
        with open(path, encoding="utf-8") as markdown:
            text = markdown.read()
        blocks, errors = parse(path, text)
        errors += link_errors(path, text)
        for where, message in errors:
            self.fail(where, message)
        scratch = tempfile.mkdtemp(prefix="gatesim-docs.")
        try:
            if self.examples:
                shutil.copytree(self.examples, scratch, dirs_exist_ok=True, symlinks=True)
            for block in blocks:
                self.run_block(block, scratch)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def run_block(self, block, scratch):
        commands = []
        if block.kind == "console":
            commands, errors = console_commands(block)
            for where, message in errors:
                self.fail(where, message)
            if errors:
                return
        if block.not_run is not None:
            self.not_run += 1
            print(f"{block.where()}: not run: {block.not_run}")
            if ".ci/run" in block.not_run:
                self.check_ci_commands(block, commands)
            return
        missing = [tool for tool in block.needs if shutil.which(tool, path=self.env["PATH"]) is None]
        if missing:
            if self.in_ci:
                self.fail(block.where(), f"needs {', '.join(missing)}, which CI must install")
            else:
                self.not_run += 1
                print(f"{block.where()}: not run here: needs {', '.join(missing)}")
            return
        if block.kind == "sh":
            self.run_sh(block, scratch)
        else:
            self.run_console(block, commands, scratch)

    def check_ci_commands(self, block, commands):
        if self.ci_lines is None:
            return
        texts = [c.text for c in commands] if block.kind == "console" else \
            [line for line in block.body if line.strip()]
        for text in texts:
            if text.strip() not in self.ci_lines:
                self.fail(block.where(), f"the command is not a line of .ci/run: {text}")

    def bash(self, script, scratch):
        try:
            return subprocess.run(["bash", "-c", script], cwd=scratch, env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=BLOCK_SECONDS)
        except subprocess.TimeoutExpired:
            return None

    def run_sh(self, block, scratch):
        result = self.bash("set -e\n" + "\n".join(block.body) + "\n", scratch)
        if result is None:
            self.fail(block.where(), f"did not end within {BLOCK_SECONDS} s")
        elif result.returncode != 0:
            self.fail(block.where(), f"exit status {result.returncode}",
                      result.stdout.decode("utf-8", "replace"))
        else:
            self.passed += 1

    def run_console(self, block, commands, scratch):
        out = tempfile.mkdtemp(prefix="gatesim-docs-out.")
        try:
            script = []
            for n, command in enumerate(commands):
                script.append(f"{{\n{command.text}\n}} >'{out}/{n}.out' 2>&1 </dev/null\n"
                              f"echo $? >'{out}/{n}.status'")
            result = self.bash("\n".join(script) + "\n", scratch)
            if result is None:
                self.fail(block.where(), f"did not end within {BLOCK_SECONDS} s")
                return
            ok = True
            for n, command in enumerate(commands):
                where = f"{block.path}:{command.line}"
                try:
                    with open(f"{out}/{n}.out", "rb") as output:
                        actual = output.read().decode("utf-8", "replace")
                    with open(f"{out}/{n}.status") as status:
                        status = int(status.read())
                except (OSError, ValueError):
                    self.fail(where, f"`{command.text}` never ran (an earlier command "
                              "ended the shell)", result.stdout.decode("utf-8", "replace"))
                    return
                if not lines_match(command.expected, trimmed(actual)):
                    ok = False
                    self.fail(where, f"`{command.text}` printed other output",
                              "--- expected\n" + "\n".join(command.expected) +
                              "\n--- actual\n" + actual)
                if status != command.status:
                    ok = False
                    self.fail(where, f"`{command.text}` exited with status {status}, "
                              f"not {command.status}", actual)
                if not ok:
                    return
            self.passed += 1
        finally:
            shutil.rmtree(out, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", required=True, help="the folder of the built programs")
    parser.add_argument("--examples", help="the folder copied into each scratch folder")
    parser.add_argument("--ci-script", help="the CI script that not-run blocks may name")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    runner = Runner(args.bin, args.examples, args.ci_script)
    for path in args.files:
        runner.run_file(path)
    print(f"{runner.passed} passed, {runner.failed} failed, {runner.not_run} not run")
    return 1 if runner.failed else 0


if __name__ == "__main__":
    sys.exit(main())
