#!/usr/bin/env python3
"""tessel-reg at a terminal: delete, clean and --clean of a key that has sub-keys or values,
delete --value, and export onto a file that exists, ask on a pseudo-terminal (Wine makes a console of it) and go ahead only on
y or yes; --force, an empty key and a standard input that is no terminal are not asked. The
tree is made with reg import and read back with reg export, both Wine's.
Argument: the build directory."""

import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

build = os.path.abspath(sys.argv[1])
program = os.path.join(build, "bin", "tessel-reg.exe")
wine = "/usr/lib/wine/wine64"
if not os.access(wine, os.X_OK):
    wine = shutil.which("wine64") or shutil.which("wine")
prefix = os.environ.get("WIN32_REG_PREFIX") or os.path.join(build, "wineprefix")
env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
           WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
env.pop("DISPLAY", None)
work = tempfile.mkdtemp(prefix="cli-terminal-")

TOP = r"Software\Win32RegTests\CliTerminal"
K = "hkcu\\" + TOP  # as tessel-reg takes it
LONG_K = "HKEY_CURRENT_USER\\" + TOP  # as .reg files name it
NIHONGO, LODZ, PRIVET, EARTH = "日本語", "Łódź", "Привет", "\U0001F30D"
# Each key (relative to TOP) with its values as reg export writes them.
TREE = {
    "": set(),
    NIHONGO: {f'"{PRIVET}"="{LODZ}"'},
    NIHONGO + "\\" + LODZ: set(),
    NIHONGO + "\\" + LODZ + "\\" + EARTH: {'"Count"=dword:00000007'},
    NIHONGO + "\\Sub": set(),
    "ASCII": {'"Name"="text"'},
    "ASCII\\Inner": set(),
    LODZ: {f'"{EARTH}"="leaf"'},  # values, no sub-keys
}


def fail(message):
    print("FAIL: " + message)
    wine_run(["reg", "delete", "HKCU\\" + TOP, "/f"])
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(1)


def wine_run(args, stdin=None):
    """Runs a program under Wine; its standard input is NUL unless stdin gives bytes. Output
    goes to files: a pipe would stay open as long as a process that Wine started for the
    prefix inherits it."""
    with tempfile.TemporaryFile(dir=work) as out, tempfile.TemporaryFile(dir=work) as err:
        done = subprocess.run([wine] + args, env=env, cwd=work, stdout=out, stderr=err,
                              input=stdin, stdin=None if stdin is not None else subprocess.DEVNULL)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, done.returncode, out.read(), err.read())


def build_tree():
    wine_run(["reg", "delete", "HKCU\\" + TOP, "/f"])
    text = "Windows Registry Editor Version 5.00\r\n"
    for path, values in TREE.items():
        text += "\r\n[HKEY_CURRENT_USER\\" + TOP + ("\\" + path if path else "") + "]\r\n"
        text += "".join(value + "\r\n" for value in sorted(values))
    with open(os.path.join(work, "tree.reg"), "wb") as file:
        file.write(b"\xff\xfe" + text.encode("utf-16-le"))
    done = wine_run(["reg", "import", "tree.reg"])
    if done.returncode != 0:
        fail("reg import failed: " + done.stderr.decode(errors="replace"))


def held():
    """The tree below TOP as reg export reads it."""
    name = os.path.join(work, "held.reg")
    if os.path.exists(name):
        os.remove(name)
    done = wine_run(["reg", "export", "HKCU\\" + TOP, "held.reg", "/y"])
    if done.returncode != 0:
        return {}
    with open(name, "rb") as file:
        text = file.read().decode("utf-16")
    tree, key = {}, None
    prefix = "[HKEY_CURRENT_USER\\" + TOP
    for line in text.splitlines():
        if line.startswith(prefix) and line.endswith("]"):
            key = line[len(prefix) + 1:-1]
            tree[key] = set()
        elif line and key is not None:
            tree[key].add(line)
    return tree


def without(tree, path):
    return {k: v for k, v in tree.items() if k != path and not k.startswith(path + "\\")}


def emptied(tree, path):
    return dict(without(tree, path), **{path: set()})


def without_value(tree, path, value):
    return dict(tree, **{path: tree[path] - {value}})


QUESTION = re.compile(rb"\[y/N\]")
ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def at_terminal(args, answer, whole):
    """Runs tessel-reg with a pseudo-terminal as its standard input (with whole: as its
    standard output and error too, as a person runs it). When the question comes and the
    console reads (Wine's console puts the terminal in raw mode then), the answer is typed
    with a carriage return, as the Enter key sends it. Gives the exit code, stdout, stderr,
    what the terminal showed (escape sequences left out) and whether it was asked."""
    master, slave = os.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 200, 0, 0))
    out = tempfile.TemporaryFile(dir=work)
    err = tempfile.TemporaryFile(dir=work)
    child = subprocess.Popen([wine, program] + args, env=env, cwd=work, stdin=slave,
                             stdout=slave if whole else out, stderr=slave if whole else err,
                             start_new_session=True)
    os.close(slave)
    tty = b""
    asked = False
    deadline = time.monotonic() + 60
    while child.poll() is None and time.monotonic() < deadline:
        readable, _, _ = select.select([master], [], [], 0.05)
        if readable:
            try:
                tty += os.read(master, 4096)
            except OSError:  # the terminal has no reader left
                pass
        # The child shares the file's offset: read it where it is, without moving it, or the
        # child's next write lands at the start, over the question.
        if not asked and QUESTION.search(os.pread(err.fileno(), 1 << 20, 0) +
                                         ESCAPE.sub(b"", tty)):
            if not termios.tcgetattr(master)[3] & termios.ICANON:
                os.write(master, answer.encode() + b"\r")
                asked = True
    if child.poll() is None:
        os.killpg(child.pid, 9)
        child.wait()
        fail(f"tessel-reg {args} did not end at the terminal: {tty!r}")
    while select.select([master], [], [], 0)[0]:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        tty += chunk
    os.close(master)
    out.seek(0)
    err.seek(0)
    return (child.returncode, out.read().decode(errors="backslashreplace"),
            err.read().decode(errors="backslashreplace"),
            ESCAPE.sub(b"", tty).decode(errors="replace"), asked)


def cancelled(command, json=False):
    if json:
        return '{"error":{"command":"%s","message":"cancelled, nothing was deleted"}}\n' % command
    return f"tessel-reg: {command}: cancelled, nothing was deleted\n"


def ask_delete(path, count):
    return f"Delete {K}\\{path} and its {count} sub-key{'s' if count != 1 else ''}? [y/N] "


def ask_clean(path, count):
    return f"Empty {K}\\{path}: delete its {count} sub-keys and its values? [y/N] "


def ask_values(path, count):
    return f"Delete {K}\\{path} and its {count} value{'s' if count != 1 else ''}? [y/N] "


def json_path(path):
    return '{"path":"' + (K + "\\" + path).replace("\\", "\\\\") + '"}\n'


# args, answer typed, stdin ("tty": the terminal; "whole": stdin, stdout and stderr on it;
# bytes: a pipe holding them), the question (None: not asked), exit code, stdout, stderr after
# the question, the tree afterwards.
CASES = [
    (["delete", K + "\\" + NIHONGO], "n", "tty", ask_delete(NIHONGO, 3), 3, "",
     cancelled("delete"), TREE),
    (["delete", K + "\\" + NIHONGO], "", "tty", ask_delete(NIHONGO, 3), 3, "",
     cancelled("delete"), TREE),
    (["delete", K + "\\ASCII", "--json"], "no", "tty", ask_delete("ASCII", 1), 3, "",
     cancelled("delete", json=True), TREE),
    (["clean", K + "\\" + NIHONGO], "yes please", "tty", ask_clean(NIHONGO, 3), 3, "",
     cancelled("clean"), TREE),
    (["clean", K + "\\" + NIHONGO], "Yes", "tty", ask_clean(NIHONGO, 3), 0, "", "",
     emptied(TREE, NIHONGO)),
    (["delete", K + "\\" + NIHONGO, "--json"], " Y ", "tty", ask_delete(NIHONGO, 3), 0,
     json_path(NIHONGO), "", without(TREE, NIHONGO)),
    (["delete", K + "\\ASCII"], "y", "whole", ask_delete("ASCII", 1), 0, "", "",
     without(TREE, "ASCII")),
    (["delete", K + "\\" + NIHONGO, "--force"], "n", "whole", None, 0, "", "",
     without(TREE, NIHONGO)),
    (["clean", K + "\\" + NIHONGO, "--force"], "n", "tty", None, 0, "", "",
     emptied(TREE, NIHONGO)),
    # A key with values only, and one value, are asked about too; an empty key is not.
    (["delete", K + "\\" + LODZ], "n", "tty", ask_values(LODZ, 1), 3, "", cancelled("delete"),
     TREE),
    (["delete", K + "\\" + LODZ], "y", "tty", ask_values(LODZ, 1), 0, "", "",
     without(TREE, LODZ)),
    (["delete", K + "\\" + NIHONGO + "\\Sub"], "n", "tty", None, 0, "", "",
     without(TREE, NIHONGO + "\\Sub")),
    (["delete", K + "\\" + NIHONGO, "--value", PRIVET], "n", "tty",
     f"Delete the value {PRIVET} of {K}\\{NIHONGO}? [y/N] ", 3, "", cancelled("delete"), TREE),
    (["delete", K + "\\" + NIHONGO, "--value", PRIVET], "yes", "tty",
     f"Delete the value {PRIVET} of {K}\\{NIHONGO}? [y/N] ", 0, "", "",
     without_value(TREE, NIHONGO, f'"{PRIVET}"="{LODZ}"')),
    (["delete", K + "\\" + NIHONGO, "--value", PRIVET, "--force"], "n", "tty", None, 0, "", "",
     without_value(TREE, NIHONGO, f'"{PRIVET}"="{LODZ}"')),
    (["clean", K + "\\" + LODZ], "n", "tty", f"Empty {K}\\{LODZ}: delete its 1 value? [y/N] ", 3,
     "", cancelled("clean"), TREE),
    (["delete", K + "\\ASCII", "--values"], "n", "tty", f"Delete the 1 value of {K}\\ASCII? [y/N] ",
     3, "", cancelled("delete"), TREE),
    (["delete", K + "\\ASCII", "--values"], "y", "tty", f"Delete the 1 value of {K}\\ASCII? [y/N] ",
     0, "", "", dict(TREE, ASCII=set())),
    (["clean", K + "\\" + NIHONGO], "", b"n\r\n", None, 0, "", "", emptied(TREE, NIHONGO)),
    # --clean of set and of copy's destination asks as clean does.
    (["set", K + "\\" + NIHONGO, "Neu", "dword", "1", "--clean"], "n", "tty",
     ask_clean(NIHONGO, 3), 3, "", cancelled("set"), TREE),
    (["set", K + "\\" + NIHONGO, "Neu", "dword", "1", "--clean"], "y", "tty",
     ask_clean(NIHONGO, 3), 0, "", "", dict(emptied(TREE, NIHONGO),
                                            **{NIHONGO: {'"Neu"=dword:00000001'}})),
    (["copy", K + "\\" + LODZ, K + "\\" + NIHONGO, "--clean"], "no", "tty",
     ask_clean(NIHONGO, 3), 3, "", cancelled("copy"), TREE),
    (["copy", K + "\\" + LODZ, K + "\\" + NIHONGO, "--clean", "--force"], "n", "tty", None, 0,
     "", "", dict(emptied(TREE, NIHONGO), **{NIHONGO: {f'"{EARTH}"="leaf"'}})),
    (["set", K + "\\New", "Neu", "dword", "1", "--clean"], "n", "tty", None, 0, "", "",
     dict(TREE, **{"New": {'"Neu"=dword:00000001'}})),
    # import --clean asks about the file's first key, named as the file names it.
    (["import", "neu.reg", "--clean"], "n", "tty", ask_clean(NIHONGO, 3).replace(K, LONG_K), 3,
     "", cancelled("import"), TREE),
    (["import", "neu.reg", "--clean"], "y", "tty", ask_clean(NIHONGO, 3).replace(K, LONG_K), 0,
     "", "",
     dict(emptied(TREE, NIHONGO), **{NIHONGO: {'"Neu"=dword:00000001'}})),
]

with open(os.path.join(work, "neu.reg"), "wb") as file:
    file.write(("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + TOP + "\\" +
                NIHONGO + ']\r\n"Neu"=dword:00000001\r\n').encode("utf-8"))

state = None
for args, answer, stdin, question, code, out, err, after in CASES:
    what = f"{' '.join(args)} <<{answer!r} ({stdin!r})"
    if state != TREE:
        build_tree()
        made = held()
        if made != TREE:
            fail(f"reg import made {made}")
    if isinstance(stdin, bytes):
        done = wine_run([program] + args, stdin)
        result = (done.returncode, done.stdout.decode(), done.stderr.decode(), "", False)
    else:
        result = at_terminal(args, answer, stdin == "whole")
    got_code, got_out, got_err, shown, asked = result
    if stdin == "whole":
        # The question and the answer's echo show on the terminal.
        if question is not None and question.rstrip() not in shown:
            fail(f"{what}: the terminal showed {shown!r}")
        if question is None and "[y/N]" in shown:
            fail(f"{what}: asked on the terminal: {shown!r}")
        got_err = err  # on the terminal, checked above
    elif question is not None:
        if not got_err.startswith(question):
            fail(f"{what}: asked {got_err!r}, not {question!r}")
        got_err = got_err[len(question):]
    if asked != (question is not None):
        fail(f"{what}: asked: {asked}")
    if (got_code, got_out, got_err) != (code, out, err):
        fail(f"{what}: gave {(got_code, got_out, got_err)!r}, not {(code, out, err)!r}")
    state = held()
    if state != after:
        fail(f"{what}: the registry holds {state}, not {after}")

# export onto a file that exists asks; no leaves the file as it was.
out_file = os.path.join(work, f"{LODZ}.reg")
for answer, code, err, kept in [("n", 3, f"tessel-reg: export: cancelled, {LODZ}.reg was left "
                                 "as it was\n", True), ("y", 0, "", False)]:
    with open(out_file, "wb") as file:
        file.write(b"keep me")
    question = f"Overwrite {LODZ}.reg? [y/N] "
    got_code, got_out, got_err, shown, asked = at_terminal(["export", K, f"{LODZ}.reg"], answer,
                                                           False)
    with open(out_file, "rb") as file:
        content = file.read()
    if (got_code, got_out, got_err, asked) != (code, "", question + err, True):
        fail(f"export answered {answer}: gave {(got_code, got_out, got_err, asked)!r}")
    if kept != (content == b"keep me") or (not kept and not content.startswith(b"\xff\xfeW")):
        fail(f"export answered {answer}: the file holds {content[:40]!r}")

# A tree deeper than every walk goes cannot be counted for the question: nothing is deleted.
deep = "\\".join(["Deep"] + ["d"] * 515)
with open(os.path.join(work, "deep.reg"), "wb") as file:
    file.write(("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + TOP + "\\" +
                deep + ']\r\n"v"=dword:00000001\r\n').encode("utf-8"))
if wine_run(["reg", "import", "deep.reg"]).returncode != 0:
    fail("reg import of the deep tree failed")
got = at_terminal(["delete", K + "\\Deep"], "y", False)
expected_err = ("tessel-reg: delete: ERR_BAD_PARAMETER (0x80000046), Windows error 0: cannot count "
                "what would go: a key lies more than 512 levels below the key walked, where every "
                "walk stops; nothing was deleted\n")
if got[:3] != (3, "", expected_err) or got[4]:
    fail(f"delete of the deep tree at a terminal gave {got!r}")
if wine_run(["reg", "query", "HKCU\\" + TOP + "\\" + deep, "/v", "v"]).returncode != 0:
    fail("delete of the deep tree deleted something")

wine_run(["reg", "delete", "HKCU\\" + TOP, "/f"])
shutil.rmtree(work, ignore_errors=True)
print(f"PASSED: {len(CASES) + 3} cases at a terminal")
