"""Drives the real tarvo-client in a real X server through the accessibility bus,
against the real simulator, as a person would: by the names on the screen."""
import glob
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

import pyatspi


def _command_codes():
    """The command codes by their names, read from the one header that names them."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "link", "PacketHeader.h")
    with open(header) as f:
        return {m.group(1): int(m.group(2)) for m in re.finditer(r"^\s*(CMD_\w+) = (\d+),", f.read(), re.M)}


CODES = _command_codes()
globals().update(CODES)  # CMD_DOOR_STATUS and the rest, for `from tarvo_e2e import ...`


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def recorded_frames(video_dir):
    """The frames the recording being written counts so far: its header, rewritten after every
    frame, in the hidden partial beside the file it becomes."""
    for path in glob.glob(os.path.join(video_dir, ".tarvo-part-*-Video-*")):
        with open(path, "rb") as f:
            head = f.read(52)
        if len(head) == 52 and head[:4] == b"RIFF":
            return struct.unpack_from("<I", head, 48)[0]
    return 0


def wait(what, fn, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        try:
            v = fn()
            if v:
                return v
        except Exception:  # the tree changes while we look
            pass
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        n = node.childCount
    except Exception:
        return
    for i in range(n):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, -1)
    except Exception:
        return node.name


class Session:
    """Xvfb, the simulator and the client, with the client's own ClientConfig.ini beside a copy of it:
    a ClientConfig.ini beside the built program (scripts/demo.sh leaves one) never reaches a test."""

    def __init__(self, build_dir, lang=2, devices=("127.0.0.1",), extra_sim_args=(), extra_config="",
                 client_preexec=None, screen="1400x1100", user_config=None, device_args=None):
        self.build_dir = build_dir
        self.tmp = tempfile.mkdtemp(prefix="tarvo-e2e-")
        self.port = free_port()
        self.procs = []
        display = ":%d" % (100 + os.getpid() % 800)
        self.env = dict(os.environ, DISPLAY=display, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        NO_AT_BRIDGE="0", QT_QPA_PLATFORM="xcb")
        self.env.pop("QT_QPA_PLATFORM_PLUGIN_PATH", None)
        # The client's records archive stays in this run's folder, not in the user's data folder;
        # the user's and the system's configuration folders are this run's too (and empty): the
        # client reads the ClientConfig.ini beside its copy below, and Qt none of the user's settings.
        self.env["XDG_DATA_HOME"] = os.path.join(self.tmp, "data")
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.tmp, "config")
        self.env["XDG_CONFIG_DIRS"] = os.path.join(self.tmp, "config-system")
        # Devices and window geometry kept by an earlier run never reach this one.
        self.env["XDG_STATE_HOME"] = os.path.join(self.tmp, "state")
        self.spawn(["Xvfb", display, "-screen", "0", screen + "x24", "-nolisten", "tcp"])
        # Up once it answers a client: its socket shows before it serves one.
        wait("the X server", lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env,
                                                    capture_output=True).returncode == 0, 30)
        sim = [os.path.join(build_dir, "devsim", "tarvo-devsim"), "--state-file", os.path.join(self.tmp, "sim.state")]
        for i, d in enumerate(devices):
            sim += ["--device", "%s:%d" % (d, self.port)]
            if device_args:  # what belongs to that device alone (its MAC, its Device ID)
                sim += list(device_args(i))
        self.spawn(sim + list(extra_sim_args))
        app_dir = os.path.join(self.tmp, "app")
        os.makedirs(app_dir)
        self.client_path = os.path.join(app_dir, "tarvo-client")
        shutil.copy2(os.path.join(build_dir, "app", "tarvo-client"), self.client_path)
        # lang None: no Lang beside the program, so the one in user_config (the user's file) decides.
        if user_config is not None:
            os.makedirs(os.path.join(self.tmp, "config", "tarvo-client"))
            with open(os.path.join(self.tmp, "config", "tarvo-client", "ClientConfig.ini"), "w") as f:
                f.write(user_config)
        with open(os.path.join(app_dir, "ClientConfig.ini"), "w") as f:
            if lang is not None:
                f.write("[Language]\nLang=%d\n" % lang)
            f.write("[Network]\nIP=%s\nPort=%d\n" % (devices[0], self.port))
            f.write(extra_config.replace("{tmp}", self.tmp))
        # Started from another folder: the configuration is found beside the executable.
        self.client = self.spawn([self.client_path], cwd=self.tmp, preexec=client_preexec)
        try:
            self.app = wait("the client on the accessibility bus", self.find_app, 20)
        except AssertionError:
            self.close()  # no session to hand back: its X server, simulator and client go now
            raise

    def spawn(self, argv, cwd=None, preexec=None):
        p = subprocess.Popen(argv, env=self.env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=preexec)
        self.procs.append(p)
        return p

    def find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name in ("tarvo-client", "Tarvo Client"):
                return a
        return None

    def find(self, name, role=None, showing=True):
        for n in walk(self.app):
            try:
                if n.name != name:
                    continue
                if role is not None and n.getRoleName() != role:
                    continue
                if showing and not n.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                return n
            except Exception:
                continue
        return None

    def press(self, name):
        button = wait("button " + name, lambda: self.find(name, "push button"))
        action = button.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click", "SetFocus") and action.getName(i) != "SetFocus":
                action.doAction(i)
                return
        action.doAction(0)

    def set_text(self, name, value):
        field = wait("field " + name, lambda: self.find(name, "text") or self.find(name, "password text"))
        field.queryEditableText().setTextContents(value)

    def text(self, caption):
        """What the page shows for `caption`: a field named by it, or a value described by it."""
        for n in walk(self.app):
            try:
                if not n.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                if n.description == caption:
                    return n.name
                if n.name == caption and n.getRoleName() != "label":
                    return text_of(n)
            except Exception:
                continue
        return None

    def sim_lines(self):
        """The simulator's state dump, each line split into its words."""
        try:
            with open(os.path.join(self.tmp, "sim.state")) as f:
                return [line.split() for line in f]
        except FileNotFoundError:
            return []

    def sim_counts(self):
        counts = {}
        for w in self.sim_lines():
            if len(w) == 6 and w[0] == "device" and w[2] == "code":
                counts[(int(w[1]), int(w[3]))] = int(w[5])
        return counts

    def sim_fact(self, device, key):
        """The words after `device N key` in the state dump, or None."""
        for w in self.sim_lines():
            if len(w) >= 3 and w[0] == "device" and w[1] == str(device) and w[2] == key:
                return w[3:]
        return None

    def windows(self):
        """The client's top-level windows (main window, dialogs, message boxes)."""
        out = []
        for i in range(self.app.childCount):
            try:
                out.append(self.app.getChildAtIndex(i))
            except Exception:
                pass
        return out

    def find_in(self, root, name, role=None):
        for n in walk(root):
            try:
                if n.name == name and (role is None or n.getRoleName() == role) and \
                        n.getState().contains(pyatspi.STATE_SHOWING):
                    return n
            except Exception:
                continue
        return None

    def window(self, name, timeout=10.0):
        """A top-level window by its title or accessible name (a message box is named by its text)."""
        def look():
            for w in self.windows():
                try:
                    if w.name == name and w.getState().contains(pyatspi.STATE_SHOWING):
                        return w
                except Exception:
                    continue
            return None
        return wait("window " + name, look, timeout)

    def press_in(self, root, name):
        button = wait("button " + name, lambda: self.find_in(root, name, "push button"))
        button.queryAction().doAction(0)

    def answer(self, text, button="OK", timeout=10.0):
        """Waits for the message box that says `text` and presses `button` in it."""
        box = self.window(text, timeout)
        self.press_in(box, button)
        wait("message box closed", lambda: not self.find_in_windows(text), 5)

    def find_in_windows(self, name):
        for w in self.windows():
            try:
                if w.name == name and w.getState().contains(pyatspi.STATE_SHOWING):
                    return w
            except Exception:
                continue
        return None

    def messages(self):
        """Texts of the message boxes open now."""
        out = []
        for w in self.windows():
            try:
                if w.getRoleName() in ("alert", "dialog") and w.getState().contains(pyatspi.STATE_SHOWING):
                    out.append(w.name)
            except Exception:
                continue
        return out

    def file_dialog(self, title, path, button, timeout=10.0, field="File name:"):
        """Types `path` into the real file dialog's name field (a folder dialog's is "Directory:")
        and presses its `button`."""
        dlg = self.window(title, timeout)
        name = field
        field = wait("file name field", lambda: self.find_in(dlg, name, "text"))
        field.queryEditableText().setTextContents(path)
        self.press_in(dlg, button)
        wait("file dialog closed", lambda: not self.find_in_windows(title), 5)

    def extents(self, node):
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def click(self, node, dx, dy):
        """A real left click at (dx, dy) inside `node`, through the X server."""
        x, y, _, _ = self.extents(node)
        # The pointer settles first: a press that comes with the move can reach the window before it knows
        # the pointer is inside.
        subprocess.run(["xdotool", "mousemove", str(x + dx), str(y + dy)], env=self.env, check=True)
        time.sleep(0.2)  # nothing tells when the window has taken the pointer's arrival: a short span
        subprocess.run(["xdotool", "click", "1"], env=self.env, check=True)

    def raise_window(self, title):
        """Brings a top-level window to the front, as a click on it would under a window manager."""
        subprocess.run(["xdotool", "search", "--name", "^%s$" % title, "windowraise"], env=self.env,
                       stdout=subprocess.DEVNULL, check=False)

    def select_tab(self, name):
        """Clicks the tab titled `name` (a tab bar offers no action of its own on the bus)."""
        tab = wait("tab " + name, lambda: self.find(name, "page tab", showing=False))
        _, _, w, h = self.extents(tab)
        self.click(tab, w // 2, h // 2)
        # Qt marks the current tab as focused (selected in some versions).
        current = lambda: any(self.find(name, "page tab").getState().contains(st)
                              for st in (pyatspi.STATE_SELECTED, pyatspi.STATE_FOCUSED))
        wait("tab %s shown" % name, current)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=False)

    def close(self):
        for p in reversed(self.procs):
            p.terminate()
        for p in reversed(self.procs):
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)
