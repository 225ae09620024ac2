#!/usr/bin/python3
# End-to-end run of the real panel page in the real program on a real X server, with
# the test's own tray host, own HOME and XDG folders, and "demo" on in settings.json:
# the page asks for the demonstration, whose run sends a real "snapshot"; the page
# acknowledges its "at", hands its status items over (their text reaches the tooltip
# the tray host reads) and reports no script error; once Activate has shown the panel
# the page fits it with resize_popover, and the panel's pixels are not blank.
# The test tool records the pages' commands and the events sent in a file.
# Usage (under xvfb-run and dbus-run-session): panel_e2e.py <program> <out-prefix>
import json
import os
import shutil
import sys
import tempfile

import shell_e2e as host  # noqa: E402
from shell_e2e import check, wait_until  # noqa: E402
from app_e2e import isolated_env  # noqa: E402
from windows_e2e import DATA_ID, Program, activate, painted_shot, viewable, window  # noqa: E402


class Record:
    """The tool's record: command, answer and event lines, read as they come."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path, encoding='utf-8') as f:
                return [json.loads(line) for line in f if line.endswith('\n')]
        except OSError:
            return []

    def find(self, test, after=0):
        """Index and line of the first line past `after` that passes the test."""
        for i, line in enumerate(self.lines()):
            if i >= after and test(line):
                return i, line
        return None

    def wait(self, test, timeout, after=0):
        found = [None]

        def poll():
            found[0] = self.find(test, after)
            return found[0] is not None
        wait_until(poll, timeout)
        return found[0]


def command(name, **args):
    return lambda line: line.get('command') == name and all(line['args'].get(k) == v for k, v in args.items())


def answer(name):
    return lambda line: line.get('answer') == name


def tooltip(bus, service):
    return host.item_properties(bus, service).get('ToolTip', ('', [], '', ''))[2]


def main():
    program, out = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix='bv-panel-e2e-')
    env = isolated_env(root)
    data = os.path.join(env['XDG_DATA_HOME'], DATA_ID)
    os.makedirs(data)
    with open(os.path.join(data, 'settings.json'), 'w', encoding='utf-8') as f:
        json.dump({'demo': True, 'welcomed': True}, f)
    record = Record(os.path.join(root, 'record.jsonl'))
    env['BV_E2E_RECORD'] = record.path
    bus, watcher = host.start_host()

    app = Program(program, env)
    try:
        check(wait_until(lambda: watcher.registered, 60), 'the status item registers with the watcher')
        if not watcher.registered:
            return 1
        service = watcher.registered[-1][1]

        check(record.wait(command('demo_set', on=True), 60) is not None, 'the page sends demo_set {on: true}')
        demo = record.wait(answer('demo_set'), 60)
        check(demo is not None and demo[1]['ok'] and demo[1]['value'] is None,
              'demo_set answers null (%s)' % (demo and demo[1]))

        snapshot = record.wait(lambda l: l.get('event') == 'snapshot' and l['payload'].get('demo') is True, 60)
        check(snapshot is not None, 'the demonstration run sends a "snapshot"')
        if not snapshot:
            return 1
        at = snapshot[1]['payload'].get('at')
        check(isinstance(at, (int, float)) and at > 0, 'the snapshot carries its "at" (%s)' % at)
        # The page listens from late in its start, so a snapshot before then reaches no
        # listener; the latest one must be acknowledged, and every ack names a snapshot.
        def snapshot_ats():
            return [l['payload'].get('at') for l in record.lines() if l.get('event') == 'snapshot']

        def acks():
            return [l['args'].get('at') for l in record.lines() if l.get('command') == 'ack']
        check(wait_until(lambda: snapshot_ats()[-1] in acks(), 30),
              'ack carries the latest snapshot\'s at (sent %s, acked %s)' % (snapshot_ats(), acks()))
        check(all(a in snapshot_ats() for a in acks()), 'every ack names a snapshot that was sent')

        items = record.wait(command('set_tray_items'), 30, snapshot[0])
        check(items is not None, 'the page sends its status items after the snapshot')
        if items:
            # The last list the page sent is the one the item shows.
            wait_until(lambda: False, 1)
            last = [l for l in record.lines() if l.get('command') == 'set_tray_items'][-1]['args']['items']
            texts = [i['tip'] if i.get('tip') is not None else i['title'] for i in last]
            want = '\n'.join(texts)
            check(want.strip() and want != 'Brimvane Zorovoz', 'the items carry text of their own (%s)' % texts)
            check(wait_until(lambda: tooltip(bus, service) == want, 10),
                  'the tray host reads the items\' text as the tooltip (%r, want %r)' % (tooltip(bus, service), want))

        # Shown, the page fits the window (a hidden web view runs no animation frame).
        # The panel is pinned first: without a window manager the focus follows the
        # pointer, and an unpinned panel hides when it loses it.
        check(app.call('set_pinned', {'on': True}) == {'ok': True, 'value': None}, 'set_pinned answers null')
        before = len(record.lines())
        activate(bus, service, 1500, 5)
        check(wait_until(viewable('Limits'), 30), 'Activate shows the panel')
        resized = record.wait(command('resize_popover'), 30, before)
        check(resized is not None, 'the shown page sends resize_popover')
        if resized:
            height = resized[1]['args']['height']
            check(isinstance(height, (int, float)) and height >= 120, 'the asked height (%s)' % height)
            check(wait_until(lambda: (window('Limits') or {}).get('h') == round(height), 10),
                  'the panel is %s points high (%s)' % (height, window('Limits')))
        wait_until(lambda: False, 1)  # let the cards paint
        w = window('Limits')
        width, h, colours = painted_shot(w, out + '-panel.png')
        check((width, h) == (w['w'], w['h']) and colours > 8,
              'the panel screenshot is %dx%d with %d colours' % (width, h, colours))

        errors = [l for l in record.lines() if l.get('command') == 'report_js_error']
        check(not errors, 'the page reports no script error (%s)' % errors)
        app.call('quit')
        check(app.proc.wait(timeout=60) == 0, 'quit ends the program')
    finally:
        app.stop()
        shutil.rmtree(root, ignore_errors=True)
    return host.summary()


if __name__ == '__main__':
    sys.exit(main())
