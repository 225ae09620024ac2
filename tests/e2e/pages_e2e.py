#!/usr/bin/python3
# Both pages in the real program on a real X server, read through the accessibility
# bus: with "welcomed" false the welcome tool list asks the real providers_detect (a
# fake Claude command in the program's HOME makes one tool found, the others missing)
# and shows its answer; with "strip" true the panel sends strip_set, the strip page
# loads in the window "strip", draws the items the panel sent and sends strip_resize,
# whose size the strip window takes;
# the strip's inline stylesheet applies (its pill has the stylesheet's colours in its
# screenshot); neither page reports a script error.
# Usage (under xvfb-run and dbus-run-session): pages_e2e.py <program> <out-prefix>
import json
import os
import shutil
import stat
import sys
import tempfile

import gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

import shell_e2e as host  # noqa: E402
from shell_e2e import Gio, GLib, check, wait_until  # noqa: E402
from app_e2e import isolated_env  # noqa: E402
from windows_e2e import DATA_ID, Program, activate, painted_shot, viewable, window  # noqa: E402
from panel_e2e import Record, answer, command  # noqa: E402

STRIP_TITLE = 'Zadevo vevuz'
# The English words of the welcome list (frontend/locales/en_setup.js).
MISSING, CHECKING = 'Not installed', 'Checking…'


def enable_accessibility(bus):
    # Toolkits on this bus only expose their trees once a reader says it listens.
    bus.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties', 'Set',
                  GLib.Variant('(ssv)', ('org.a11y.Status', 'IsEnabled', GLib.Variant('b', True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def texts(node, depth=0):
    """(role, text) of every accessible below node, names and text contents both."""
    out = []
    if node is None or depth > 60:
        return out
    try:
        role = node.get_role_name()
        parts = [node.get_name() or '']
        text = node.get_text_iface() if hasattr(node, 'get_text_iface') else None
        if text is not None:
            parts.append(Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text)) or '')
        out.append((role, ' '.join(p for p in parts if p)))
        for i in range(node.get_child_count()):
            out.extend(texts(node.get_child_at_index(i), depth + 1))
    except GLib.Error:
        pass
    return out


def frame(title):
    """The accessible frame of our program's window with this title, or None."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        try:
            for j in range(app.get_child_count()):
                win = app.get_child_at_index(j)
                if win is not None and win.get_name() == title:
                    return win
        except GLib.Error:
            continue
    return None


def page_text(title):
    return '\n'.join(t for _, t in texts(frame(title)) if t)


def items_of(node):
    return [t for role, t in texts(node) if role == 'list item']


def fake_tool(home, name):
    path = os.path.join(home, '.local', 'bin', name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write('#!/bin/sh\nexit 0\n')
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def main():
    program, out = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix='bv-pages-e2e-')
    env = isolated_env(root)
    fake_tool(env['HOME'], 'claude')
    data = os.path.join(env['XDG_DATA_HOME'], DATA_ID)
    os.makedirs(data)
    with open(os.path.join(data, 'settings.json'), 'w', encoding='utf-8') as f:
        json.dump({'welcomed': False, 'strip': True}, f)
    record = Record(os.path.join(root, 'record.jsonl'))
    env['BV_E2E_RECORD'] = record.path
    env.pop('NO_AT_BRIDGE', None)
    bus, watcher = host.start_host()
    enable_accessibility(bus)
    Atspi.init()

    app = Program(program, env)
    try:
        check(wait_until(lambda: watcher.registered, 60), 'the status item registers with the watcher')

        # The welcome list and the real detection.
        asked = record.wait(command('providers_detect'), 60)
        check(asked is not None and asked[1]['window'] == 'popover',
              'the welcome page asks providers_detect (%s)' % (asked and asked[1]))
        detected = record.wait(answer('providers_detect'), 60)
        check(detected is not None and detected[1]['ok'], 'providers_detect answers (%s)' % (detected and detected[1]))
        value = detected[1]['value'] if detected and detected[1]['ok'] else None
        check(isinstance(value, list), 'the answer is the list of cards (%s)' % value)
        # Before the first run there are no cards to merge the findings into; those
        # that are there carry them.
        cards = {c.get('name'): c for c in value or []}
        for name, found in (('claude', True), ('codex', False)):
            if name in cards:
                check(cards[name].get('detected') is found, '%s is detected: %s (%s)' % (name, found, cards[name]))

        # A hidden window has no accessible tree: the panel is shown, pinned first (with
        # no window manager the focus follows the pointer, and an unpinned panel hides).
        service = watcher.registered[-1][1] if watcher.registered else None
        check(app.call('set_pinned', {'on': True}) == {'ok': True, 'value': None}, 'set_pinned answers null')
        if service:
            activate(bus, service, 1500, 5)
        check(wait_until(viewable('Limits'), 30), 'Activate shows the panel')
        tools = {}

        def listed():
            win = frame('Limits')
            rows = items_of(win) if win else []
            tools.clear()
            for name in ('Claude', 'Codex'):
                tools[name] = next((r for r in rows if name in r), None)
            return all(tools.values()) and not any(CHECKING in r for r in tools.values())
        check(wait_until(listed, 30), 'the welcome list shows the tools, none still checking (%s)' % tools)
        check(tools.get('Codex') and MISSING in tools['Codex'], 'Codex is shown missing (%r)' % tools.get('Codex'))
        check(tools.get('Claude') and MISSING not in tools['Claude'],
              'Claude is shown as the answer has it (%r)' % tools.get('Claude'))

        # The strip.
        check(record.wait(command('strip_set', on=True), 60) is not None, 'the panel sends strip_set {on: true}')
        check(wait_until(viewable(STRIP_TITLE), 30), 'the strip is shown')
        sent = record.wait(lambda l: l.get('command') == 'set_strip_items' and l['window'] == 'popover', 60)
        check(sent is not None, 'the panel sends its strip items')
        resized = record.wait(lambda l: l.get('command') == 'strip_resize' and l['window'] == 'strip', 60)
        check(resized is not None, 'the page in the window "strip" sends strip_resize')
        if resized:
            args = resized[1]['args']
            check(isinstance(args.get('width'), (int, float)) and args['width'] > 0, 'strip_resize carries a width (%s)' % args)
            # The strip cannot be resized by hand, yet it follows the page's size, down
            # as well as up (the page alone, with few items, asks for less than 220).
            def fits():
                want = [l for l in record.lines() if l.get('command') == 'strip_resize'][-1]['args']
                got = window(STRIP_TITLE) or {}
                return got.get('w') == round(want['width'])
            check(wait_until(fits, 10), 'the strip takes the size it asked for (%s)' % window(STRIP_TITLE))
        drawn = ['']
        if sent:
            # Each item's own words, as the strip shows them.
            last = [l for l in record.lines() if l.get('command') == 'set_strip_items'][-1]['args']['items']
            words = [w for i in last for w in str(i.get('title') or '').split() if w]

            def shows():
                drawn[0] = page_text(STRIP_TITLE)
                return all(w in drawn[0] for w in words)
            check(words and wait_until(shows, 30), 'the strip draws the items sent (%s in %r)' % (words, drawn[0]))

        # The inline stylesheet: an unstyled page would be a bare line of text on a
        # clear window; styled, the pill's background fills the 36-point band.
        # The page may paint its text before its styles, and the window may still take a
        # new size: the screenshot is retaken, at the window's current size, until styled.
        colours = painted_shot(lambda: window(STRIP_TITLE), out + '-strip.png', 30, strip_pill)[2]
        check(colours > 8, 'the strip screenshot has %d colours' % colours)
        pill = strip_pill(out + '-strip.png')
        check(pill, 'the strip shows its styled pill: one opaque colour in its padding (%s)' % (pill,))

        errors = [l for l in record.lines() if l.get('command') == 'report_js_error']
        check(not errors, 'neither page reports a script error (%s)' % errors)
        app.call('quit')
        check(app.proc.wait(timeout=60) == 0, 'quit ends the program')
    finally:
        app.stop()
        shutil.rmtree(root, ignore_errors=True)
    return host.summary()


def strip_pill(path):
    """The pill's background, or None: styled, the left padding of the pill's middle row
    (18 points above the window's foot, under the scene's area) is one opaque colour, or
    the first steps of the world's gradient (either theme); unstyled, the page is clear
    around its text."""
    from gi.repository import GdkPixbuf
    shot = GdkPixbuf.Pixbuf.new_from_file(path)
    n, stride = shot.get_n_channels(), shot.get_rowstride()
    pixels, row = shot.get_pixels(), (shot.get_height() - 19) * stride
    run = [bytes(pixels[row + x * n:row + x * n + n]) for x in range(3, 10)]
    # Neighbours, not the run's first point: across a narrow strip the gradient's first
    # steps drift further than 4 in seven points, yet never jump as a glyph's edge does.
    if any(max(abs(a - b) for a, b in zip(p, q)) > 4 for p, q in zip(run, run[1:])):
        return None
    return tuple(run[0]) if n == 4 and all(px[3] > 200 for px in run) else None


if __name__ == '__main__':
    sys.exit(main())
