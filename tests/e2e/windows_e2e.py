#!/usr/bin/python3
# End-to-end check of the panel and strip windows in the real program on a real X
# server, through the test tool's command lines: the status item's Activate opens the
# panel under the click and a second one hides it; strip_set builds the 220 x 36 strip
# at its default place; a move writes strip-position.json in logical points; a pinned
# panel and the strip's place survive a restart; with a band and one rectangle reported,
# a click in the band reaches a test window below and one on the rectangle does not;
# the item withdraws and comes back with tray_visible; screenshots of both windows have
# their sizes and many colours.
# Usage (under xvfb-run and dbus-run-session): windows_e2e.py <program> <scale> <out-prefix>
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading

import gi
gi.require_version('Gtk', '3.0')
gi.require_version('GdkX11', '3.0')
from gi.repository import GdkX11, Gtk  # noqa: E402

import shell_e2e as host  # noqa: E402
from shell_e2e import Gdk, Gio, GLib, activate, check, stop, wait_until, xdotool  # noqa: E402
from app_e2e import isolated_env, read  # noqa: E402

DATA_ID = 'app.brimvane.brimvane.zorovoz'
SCREEN_W, SCREEN_H = 2560, 1024


class Program:
    def __init__(self, path, env):
        self.proc = subprocess.Popen([path], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)

    def call(self, command, args=None, timeout=30):
        self.proc.stdin.write(json.dumps({'command': command, 'args': args or {}}) + '\n')
        self.proc.stdin.flush()
        got = []
        wait_until(lambda: got or self._take(got), timeout)
        return json.loads(got[0]) if got else {'ok': False, 'value': 'no answer'}

    def _take(self, got):
        try:
            got.append(self.lines.get_nowait())
        except queue.Empty:
            pass
        return bool(got)

    def stop(self):
        stop(self.proc)


def window(name):
    """The window's geometry and map state by its title, or None."""
    out = subprocess.run(['xwininfo', '-name', name], capture_output=True, text=True).stdout
    if 'Absolute upper-left X' not in out:
        return None

    def field(label):
        return int(re.search(label + r':\s+(-?\d+)', out).group(1))
    return {'x': field('Absolute upper-left X'), 'y': field('Absolute upper-left Y'),
            'w': field('Width'), 'h': field('Height'), 'viewable': 'IsViewable' in out,
            'id': int(re.search(r'Window id: (0x[0-9a-f]+)', out).group(1), 16)}


def viewable(name, shown=True):
    def test():
        w = window(name)
        return bool(w) and w['viewable'] == shown
    return test


def shot_colours(w, path):
    # The window's own pixels, alpha included: the pages are drawn on a clear window.
    foreign = GdkX11.X11Window.foreign_new_for_display(Gdk.Display.get_default(), w['id'])
    shot = Gdk.pixbuf_get_from_window(foreign, 0, 0, w['w'], w['h']) if foreign else None
    if shot is None:
        return 0, 0, 0
    shot.savev(path, 'png', [], [])
    pixels, step, stride = shot.get_pixels(), shot.get_n_channels(), shot.get_rowstride()
    found = set()
    for y in range(shot.get_height()):
        row = y * stride
        found.update(pixels[i:i + step] for i in range(row, row + shot.get_width() * step, step))
    return shot.get_width(), shot.get_height(), len(found)


def painted_shot(w, path, seconds=20, ready=None):
    """The window's screenshot once its page has painted (more than 8 colours, and
    ready(path) when given), or the last one taken: a loaded machine may show a window
    before its page has drawn. w may be a function giving the window's current state,
    for a window whose size can still change."""
    shot = [0, 0, 0]

    def drawn():
        now = w() if callable(w) else w
        shot[:] = shot_colours(now, path) if now else (0, 0, 0)
        return shot[2] > 8 and (ready is None or bool(ready(path)))
    wait_until(drawn, seconds)
    return tuple(shot)


def start(program, env, watcher, bus):
    before = len(watcher.registered)
    app = Program(program, env)
    ok = wait_until(lambda: len(watcher.registered) > before, 60)
    check(ok, 'the status item registers with the watcher')
    return app, (watcher.registered[-1][1] if ok else None)


def main():
    program, scale, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    root = tempfile.mkdtemp(prefix='bv-windows-e2e-')
    env = isolated_env(root)
    env['GDK_SCALE'] = str(scale)
    data = os.path.join(env['XDG_DATA_HOME'], DATA_ID)
    bus, watcher = host.start_host()
    Gtk.init([])

    # A window of the test's own, where the strip will stand: clicks that pass through
    # the strip land here.
    presses = []
    below = Gtk.Window(title='below')
    below.set_default_size(400, 200)
    below.move(1001, 3)
    below.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
    below.connect('button-press-event', lambda *_: presses.append(1))
    below.show_all()
    wait_until(viewable('below'), 10)

    app, service = start(program, env, watcher, bus)
    try:
        if not service:
            return 1
        # The panel opens under the click, its top at the click (no top bar here). It is
        # pinned first: without a window manager the focus comes and goes with the
        # pointer, and an unpinned panel hides when it loses it.
        check(wait_until(lambda: window('Limits') is not None, 30), 'the panel is built at setup')
        check(not window('Limits')['viewable'], 'the panel is built hidden')
        check(app.call('set_pinned', {'on': True}) == {'ok': True, 'value': None}, 'set_pinned answers null')
        activate(bus, service, 1500, 5)
        check(wait_until(viewable('Limits'), 30), 'Activate shows the panel')
        p = window('Limits')
        check(abs(p['y'] - 5) <= scale, 'the panel hangs from the click point (top %d)' % p['y'])
        check(p['x'] <= 1500 <= p['x'] + p['w'], 'the panel stands under the click (left %d)' % p['x'])
        activate(bus, service, 1500, 5)
        check(wait_until(viewable('Limits', False), 30), 'a second Activate hides it')

        # The strip at its default place: centred, its top 120 points above the bottom.
        answer = app.call('strip_set', {'on': True})
        check(answer == {'ok': True, 'value': None}, 'strip_set answers null (%s)' % answer)
        check(wait_until(viewable('Zadevo vevuz'), 30), 'the strip is shown')
        s = window('Zadevo vevuz')
        check((s['w'], s['h']) == (220 * scale, 36 * scale), 'the strip is 220 x 36 points (%s)' % s)
        x0 = (SCREEN_W // scale - 220) // 2 * scale
        y0 = (SCREEN_H // scale - 120) * scale
        check((s['x'], s['y']) == (x0, y0), 'the strip stands at its default place (%d, %d)' % (s['x'], s['y']))

        xdotool('windowmove', s['id'], 1001, 3)
        saved = os.path.join(data, 'strip-position.json')
        want = json.dumps({'lx': 1001 / scale, 'ly': 3 / scale}, separators=(',', ':'))
        check(wait_until(lambda: read(saved) == want, 10), 'a move writes %s (%s)' % (want, read(saved)))

        # Click-through: the whole strip is scene, its left 40 points a character.
        check(app.call('strip_world', {'height': 36})['ok'], 'strip_world answers')
        check(app.call('strip_world_hit', {'rects': [[0, 0, 40, 36]]})['ok'], 'strip_world_hit answers')
        s = window('Zadevo vevuz')
        # 100 points in: the strip page sizes the strip to its content, narrower than
        # the 220-point default with only the placeholder item.
        xdotool('mousemove', s['x'] + 100 * scale, s['y'] + 10 * scale)
        wait_until(lambda: False, 0.5)
        xdotool('click', 1)
        check(wait_until(lambda: presses, 5), 'a click on the empty band reaches the window below')
        wait_until(lambda: False, 0.5)
        reached = len(presses)
        xdotool('mousemove', s['x'] + 10 * scale, s['y'] + 10 * scale)
        wait_until(lambda: False, 0.5)
        xdotool('click', 1)
        wait_until(lambda: False, 1)
        check(len(presses) == reached, 'a click on the character stays with the strip')

        # Pin the panel and move it: its place is saved.
        activate(bus, service, 1500, 5)
        check(wait_until(viewable('Limits'), 30), 'Activate shows the panel again')
        check(app.call('is_pinned')['value'] is True, 'is_pinned is true')
        wait_until(lambda: False, 1.2)  # the panel's own moves are not saved for 800 ms
        xdotool('windowmove', window('Limits')['id'], 200, 100)
        panel_saved = os.path.join(data, 'panel-position.json')
        check(wait_until(lambda: read(panel_saved) is not None, 10), 'the pinned panel saves its place')
        wait_until(lambda: False, 1)

        for name, path in (('Limits', out + '-panel.png'), ('Zadevo vevuz', out + '-strip.png')):
            w = window(name)
            width, height, colours = painted_shot(w, path)
            check((width, height) == (w['w'], w['h']) and colours > 8,
                  'the %s screenshot is %dx%d with %d colours' % (name, width, height, colours))

        # The status item withdraws and comes back.
        check(app.call('tray_visible', {'on': False})['ok'], 'tray_visible false answers')
        owner = lambda: bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                      'NameHasOwner', GLib.Variant('(s)', (service,)), None,
                                      Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        check(wait_until(lambda: not owner(), 10), 'a hidden item gives up its bus name')
        count = len(watcher.registered)
        check(app.call('tray_visible', {'on': True})['ok'], 'tray_visible true answers')
        check(wait_until(lambda: len(watcher.registered) > count, 10), 'the item registers again')

        # A restart keeps the pin and the strip's place.
        app.call('quit')
        check(app.proc.wait(timeout=60) == 0, 'quit ends the program')
        app, service = start(program, env, watcher, bus)
        if not service:
            return 1
        check(app.call('is_pinned')['value'] is True, 'the pin survives a restart')
        check(app.call('strip_set', {'on': True})['ok'], 'strip_set after the restart')
        check(wait_until(viewable('Zadevo vevuz'), 30), 'the strip is shown after the restart')
        s = window('Zadevo vevuz')
        # GTK places windows on whole logical pixels: 500.5 goes to 501 at scale 2.
        back = (int(1001 / scale + 0.5) * scale, int(3 / scale + 0.5) * scale)
        check((s['x'], s['y']) == back,
              'the strip is back at its saved place (%d, %d)' % (s['x'], s['y']))
        app.call('quit')
        app.proc.wait(timeout=60)
    finally:
        app.stop()
        shutil.rmtree(root, ignore_errors=True)
    return host.summary()


if __name__ == '__main__':
    sys.exit(main())
