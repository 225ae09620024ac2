#!/usr/bin/python3
# End-to-end check of the desktop shell on a real X server and a private session bus:
# a minimal tray host (a StatusNotifierWatcher written here) sees the program's item
# register with its picture and tooltip, sees it register again after the host
# restarts, clicks it, and the program's page reports what it saw. A screenshot of the
# window must not be blank.
# Usage (under xvfb-run and dbus-run-session): shell_e2e.py <program> <screenshot.png>
import json
import queue
import subprocess
import sys
import threading
import time

import gi
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, Gio, GLib  # noqa: E402

WATCHER = 'org.kde.StatusNotifierWatcher'
WATCHER_XML = '''<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface></node>'''

failures = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what, flush=True)
    if not ok:
        failures.append(what)


def wait_until(condition, seconds):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        if condition():
            return True
        time.sleep(0.02)
    return condition()


def summary():
    """Prints the outcome and gives the exit status: 1 when a check failed."""
    failed = len(failures)
    print('%s: %d failed' % ('FAIL' if failed else 'PASS', failed))
    return 1 if failed else 0


def xdotool(*args):
    """Runs xdotool and gives its output (window ids, geometry)."""
    out = subprocess.run(['xdotool'] + [str(a) for a in args], capture_output=True, text=True, timeout=30)
    return out.stdout.strip()


def stop(proc):
    """Ends a program the test started, if it still runs."""
    if proc.poll() is None:
        proc.kill()
        proc.wait(timeout=30)


class Watcher:
    def __init__(self, bus):
        self.bus = bus
        self.registered = []  # (sender, service)
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        bus.register_object('/StatusNotifierWatcher', info, self.on_call, self.on_property, None)
        self.owner = None

    def start(self):
        self.owned = False

        def acquired(*_):
            self.owned = True
        self.owner = Gio.bus_own_name_on_connection(self.bus, WATCHER, Gio.BusNameOwnerFlags.NONE,
                                                    acquired, None)
        return wait_until(lambda: self.owned, 10)

    def stop(self):
        Gio.bus_unown_name(self.owner)

    def on_call(self, _conn, sender, _path, _iface, method, params, invocation):
        if method == 'RegisterStatusNotifierItem':
            self.registered.append((sender, params.unpack()[0]))
        invocation.return_value(None)

    def on_property(self, _conn, _sender, _path, _iface, name):
        if name == 'RegisteredStatusNotifierItems':
            return GLib.Variant('as', [s for _, s in self.registered])
        if name == 'IsStatusNotifierHostRegistered':
            return GLib.Variant('b', True)
        return GLib.Variant('i', 0)


def item_properties(bus, service):
    reply = bus.call_sync(service, '/StatusNotifierItem', 'org.freedesktop.DBus.Properties', 'GetAll',
                          GLib.Variant('(s)', ('org.kde.StatusNotifierItem',)), None,
                          Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def start_host():
    """Sets up Gdk, and the test tray host on the session bus owning the watcher name."""
    Gdk.init([])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(bus)
    check(watcher.start(), 'the test tray host owns the watcher name')
    return bus, watcher


def activate(bus, service, x, y):
    """Clicks the status item as a tray host does, at (x, y)."""
    bus.call_sync(service, '/StatusNotifierItem', 'org.kde.StatusNotifierItem', 'Activate',
                  GLib.Variant('(ii)', (x, y)), None, Gio.DBusCallFlags.NONE, 5000, None)


def screenshot_not_blank(path):
    root = Gdk.get_default_root_window()
    width, height = root.get_width(), root.get_height()
    shot = Gdk.pixbuf_get_from_window(root, 0, 0, width, height)
    if shot is None:
        return False
    shot.savev(path, 'png', [], [])
    pixels = shot.get_pixels()
    step = shot.get_n_channels()
    colours = {bytes(pixels[i:i + 3]) for i in range(0, len(pixels), step * 97)}
    return len(colours) > 1 and b'\xd0\x3c\x8a' in {bytes(pixels[i:i + 3]) for i in range(0, len(pixels), step)}


def main():
    program, shot_path = sys.argv[1], sys.argv[2]
    bus, watcher = start_host()

    app = subprocess.Popen([program], stdout=subprocess.PIPE, text=True)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(l.rstrip('\n')) for l in app.stdout], daemon=True).start()
    seen = []

    def saw(prefix):
        while not lines.empty():
            seen.append(lines.get())
        return next((l for l in seen if l.startswith(prefix)), None)

    try:
        check(wait_until(lambda: watcher.registered, 30), 'the status item registers with the watcher')
        if watcher.registered:
            sender, service = watcher.registered[0]
            props = item_properties(bus, service)
            pixmaps = props.get('IconPixmap', [])
            check(len(pixmaps) == 1 and pixmaps[0][0] == 44 and pixmaps[0][1] == 44, 'the picture is 44 by 44')
            if pixmaps:
                centre = (22 * 44 + 22) * 4
                check(bytes(pixmaps[0][2][centre:centre + 4]) == bytes([255, 52, 199, 120]),
                      'the picture is ARGB in network byte order')
            check(props.get('ToolTip', ('', [], '', ''))[2] == 'Brimvane Zorovoz', 'the tooltip')
            check(props.get('Title') == '\u2026', 'the title')
            check(props.get('Status') == 'Active', 'the item is shown')

            # The tray host restarts: the item registers again.
            watcher.stop()
            time.sleep(0.3)
            count = len(watcher.registered)
            watcher.start()
            check(wait_until(lambda: len(watcher.registered) > count, 15), 'the item registers again after a restart')

            check(wait_until(lambda: saw('page ready'), 30), 'the page is served and listens')
            wait_until(lambda: False, 1)  # let the page paint
            check(screenshot_not_blank(shot_path), 'the screenshot is not blank')
            activate(bus, service, 12, 34)

        check(wait_until(lambda: saw('report '), 30), 'the page reports')
        line = saw('report ')
        report = json.loads(line[len('report '):]) if line else {}
        check(report.get('echo') == {'got': 42}, 'a command is answered')
        check(report.get('click') == {'x': 12, 'y': 34}, 'Activate reaches the program with its position')
        check(report.get('refused') == 'Command plugin:updater|check not allowed by ACL',
              'an ungranted shell command is refused')
        check(report.get('inlineRan') is False, 'an inline script outside the policy is blocked')
        check(app.wait(timeout=30) == 0, 'the program exits with status 0')
    finally:
        stop(app)
    print('%d passed, %d failed' % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
