"""Drives the real tarvo-client in a real X server through the accessibility bus,
against the real simulator, as a person would: by the names on the screen."""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import pyatspi


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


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
    """Xvfb, the simulator and the client, with the client's own ClientConfig.ini beside a copy of it."""

    def __init__(self, build_dir, lang=2, devices=("127.0.0.1",), extra_sim_args=()):
        self.build_dir = build_dir
        self.tmp = tempfile.mkdtemp(prefix="tarvo-e2e-")
        self.port = free_port()
        self.procs = []
        display = ":%d" % (100 + os.getpid() % 800)
        self.env = dict(os.environ, DISPLAY=display, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        NO_AT_BRIDGE="0", QT_QPA_PLATFORM="xcb")
        self.env.pop("QT_QPA_PLATFORM_PLUGIN_PATH", None)
        self.spawn(["Xvfb", display, "-screen", "0", "1400x1100x24", "-nolisten", "tcp"])
        time.sleep(0.8)
        sim = [os.path.join(build_dir, "devsim", "tarvo-devsim"), "--state-file", os.path.join(self.tmp, "sim.state")]
        for d in devices:
            sim += ["--device", "%s:%d" % (d, self.port)]
        self.spawn(sim + list(extra_sim_args))
        app_dir = os.path.join(self.tmp, "app")
        os.makedirs(app_dir)
        self.client_path = os.path.join(app_dir, "tarvo-client")
        shutil.copy2(os.path.join(build_dir, "app", "tarvo-client"), self.client_path)
        with open(os.path.join(app_dir, "ClientConfig.ini"), "w") as f:
            f.write("[Language]\nLang=%d\n[Network]\nIP=%s\nPort=%d\n" % (lang, devices[0], self.port))
        # Started from another folder: the configuration is found beside the executable.
        self.client = self.spawn([self.client_path], cwd=self.tmp)
        self.app = wait("the client on the accessibility bus", self.find_app, 20)

    def spawn(self, argv, cwd=None):
        p = subprocess.Popen(argv, env=self.env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
        field = wait("field " + name, lambda: self.find(name))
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

    def sim_counts(self):
        counts = {}
        try:
            with open(os.path.join(self.tmp, "sim.state")) as f:
                for line in f:
                    _, dev, _, code, _, n = line.split()
                    counts[(int(dev), int(code))] = int(n)
        except FileNotFoundError:
            pass
        return counts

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
