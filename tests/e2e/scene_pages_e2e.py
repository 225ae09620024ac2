#!/usr/bin/python3
# The scene of the pages in the real program on a real X server, with the generated
# world pack of its asset table: the engine does not start here (no resource folder
# beside the test tool), so the panel plays the scene itself: it reads the still's alpha
# from a canvas and reports the birds' box, and its clips change the scene's pixels.
# The stage chosen in the settings is kept in the page's storage: the stacked strip's
# room follows it, and both pages show it again after a restart. Neither page reports
# a script error.
# Usage (under xvfb-run and dbus-run-session): scene_pages_e2e.py <program> <out-prefix>
import hashlib
import json
import os
import shutil
import sys
import tempfile
import time

import gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

import shell_e2e as host  # noqa: E402
from shell_e2e import Gdk, check, wait_until  # noqa: E402
from app_e2e import isolated_env  # noqa: E402
from windows_e2e import DATA_ID, Program, activate, window, viewable, shot_colours  # noqa: E402
from panel_e2e import Record, command  # noqa: E402
from pages_e2e import enable_accessibility, frame, texts, STRIP_TITLE  # noqa: E402

PANEL = 'Limits'


def find(node, test, depth=0):
    """The first accessible below node that passes test(role, name), or None."""
    if node is None or depth > 60:
        return None
    try:
        if test(node.get_role_name(), node.get_name() or ''):
            return node
        for i in range(node.get_child_count()):
            hit = find(node.get_child_at_index(i), test, depth + 1)
            if hit is not None:
                return hit
    except Exception:  # noqa: BLE001 - a node may vanish while the page redraws
        return None
    return None


def press(title, name):
    """Does the default action of the control named `name` in the window `title`."""
    node = find(frame(title), lambda role, n: n == name and role in ('push button', 'toggle button', 'check box'))
    if node is None:
        return False
    action = node.get_action_iface()
    return bool(action) and Atspi.Action.do_action(action, 0)


def has_image(title, name):
    return find(frame(title), lambda role, n: n == name and role in ('image', 'img')) is not None


def crop_hash(w, box, path):
    """A digest of the window's pixels inside box (x, y, w, h), or None."""
    from gi.repository import GdkX11
    foreign = GdkX11.X11Window.foreign_new_for_display(Gdk.Display.get_default(), w['id'])
    shot = Gdk.pixbuf_get_from_window(foreign, box[0], box[1], box[2], box[3]) if foreign else None
    if shot is None:
        return None
    shot.savev(path, 'png', [], [])
    return hashlib.sha256(shot.get_pixels()).hexdigest()


def show_panel(app, bus, watcher):
    service = watcher.registered[-1][1] if watcher.registered else None
    check(app.call('set_pinned', {'on': True}) == {'ok': True, 'value': None}, 'set_pinned answers null')
    if service:
        activate(bus, service, 1500, 5)
    check(wait_until(viewable(PANEL), 30), 'Activate shows the panel')


def main():
    program, out = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix='bv-scene-pages-e2e-')
    env = isolated_env(root)
    data = os.path.join(env['XDG_DATA_HOME'], DATA_ID)
    os.makedirs(data)
    with open(os.path.join(data, 'settings.json'), 'w', encoding='utf-8') as f:
        json.dump({'welcomed': True, 'strip': True, 'stripVertical': True}, f)
    env.pop('NO_AT_BRIDGE', None)
    bus, watcher = host.start_host()
    enable_accessibility(bus)
    Atspi.init()

    try:
        for run in (1, 2):
            record = Record(os.path.join(root, 'record-%d.jsonl' % run))
            env['BV_E2E_RECORD'] = record.path
            before = len(watcher.registered)
            app = Program(program, env)
            try:
                check(wait_until(lambda: len(watcher.registered) > before, 60), 'run %d: the status item registers' % run)
                show_panel(app, bus, watcher)
                started = record.wait(lambda l: l.get('answer') == 'cats_native_start', 60)
                check(started is not None and not (started[1]['ok'] and (started[1]['value'] or {}).get('ok')),
                      'run %d: the engine does not start here (%s)' % (run, started and started[1]))
                hit = record.wait(lambda l: l.get('command') == 'panel_world_hit' and l['window'] == 'popover'
                                  and len(l['args'].get('rects') or []) == 1, 60)
                check(hit is not None, 'run %d: the page-played scene reports the birds\' box from the still\'s alpha' % run)
                if run == 1:
                    rect = hit[1]['args']['rects'][0] if hit else [0, 0, 0, 0]
                    check(rect[2] > 40 and rect[3] > 20, 'the box is the birds\', widened (%s)' % rect)
                    # The clips: the scene's pixels change while one plays over the still.
                    panel = window(PANEL)
                    box = [max(0, rect[0]), max(0, rect[1]), rect[2], rect[3]]
                    seen = set()

                    def changing():
                        digest = crop_hash(panel, box, out + '-birds.png')
                        if digest:
                            seen.add(digest)
                        time.sleep(0.2)
                        return len(seen) >= 3
                    check(wait_until(changing, 90), 'a page-played clip draws over the still (%d pictures)' % len(seen))

                    check(wait_until(lambda: has_image(PANEL, 'Nature'), 30), 'the panel shows the first stage')
                    check(wait_until(viewable(STRIP_TITLE), 30), 'the strip is shown')
                    check(wait_until(lambda: has_image(STRIP_TITLE, 'Nature'), 30), 'the stacked strip\'s room shows it too')
                    check(wait_until(lambda: press(PANEL, 'Settings'), 30), 'the settings open')
                    check(wait_until(lambda: press(PANEL, 'Winter garden'), 30), 'the winter garden chip is pressed')
                    check(wait_until(lambda: has_image(PANEL, 'Winter garden'), 30), 'the panel shows the winter garden')
                    check(wait_until(lambda: has_image(STRIP_TITLE, 'Winter garden'), 30),
                          'the strip\'s room follows the stage the panel stored')
                else:
                    check(wait_until(lambda: has_image(PANEL, 'Winter garden'), 30), 'after a restart the panel keeps the stage')
                    check(wait_until(viewable(STRIP_TITLE), 30), 'the strip is shown again')
                    check(wait_until(lambda: has_image(STRIP_TITLE, 'Winter garden'), 30), 'and so does the strip')
                    w = window(PANEL)
                    check(shot_colours(w, out + '-panel.png')[2] > 8, 'the panel with its scene is painted')
                errors = [l for l in record.lines() if l.get('command') == 'report_js_error']
                check(not errors, 'run %d: neither page reports a script error (%s)' % (run, errors))
                app.call('quit')
                check(app.proc.wait(timeout=60) == 0, 'run %d: quit ends the program' % run)
            finally:
                app.stop()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return host.summary()


if __name__ == '__main__':
    sys.exit(main())
