#!/usr/bin/python3
# CPU of the panel page in WebKitGTK with the page-played scene against the scene
# switched off, side by side in one run: two copies of the real program run at once,
# each on its own X server and session bus (the program is one instance per bus),
# each panel shown and pinned; the second switches the scene off in its settings.
# Each second the CPU time of every process of a copy (the program and its web
# processes) is sampled; the report gives the mean and the spread of the seconds in
# percent of one core.
# Usage: scene_cpu.py <program> [seconds]
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tests', 'e2e'))

import gi  # noqa: E402
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

import shell_e2e as host  # noqa: E402
from shell_e2e import Gdk, Gio, wait_until  # noqa: E402
from app_e2e import isolated_env  # noqa: E402
from windows_e2e import DATA_ID, Program, activate, viewable  # noqa: E402
from pages_e2e import enable_accessibility  # noqa: E402
from scene_pages_e2e import find, frame, press  # noqa: E402

TICK = os.sysconf('SC_CLK_TCK')


def descendants(pid):
    """pid and every process below it."""
    parents = {}
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % name, encoding='utf-8') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            parents[int(name)] = int(fields[1])
        except OSError:
            continue
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(c for c, parent in parents.items() if parent == p)
    return out


def cpu_seconds(pids):
    total = 0
    for p in pids:
        try:
            with open('/proc/%d/stat' % p, encoding='utf-8') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            continue
    return total / TICK


def start_copy(program, root, watcher, bus, title):
    env = isolated_env(root)
    data = os.path.join(env['XDG_DATA_HOME'], DATA_ID)
    os.makedirs(data)
    with open(os.path.join(data, 'settings.json'), 'w', encoding='utf-8') as f:
        json.dump({'welcomed': True}, f)
    env.pop('NO_AT_BRIDGE', None)
    before = len(watcher.registered)
    app = Program(program, env)
    if not wait_until(lambda: len(watcher.registered) > before, 60):
        raise SystemExit('%s: the status item did not register' % title)
    app.call('set_pinned', {'on': True})
    activate(bus, watcher.registered[-1][1], 1500, 5)
    return app


def worker(program, seconds, mode):
    """One copy under this X server and bus; prints its samples as one JSON line."""
    Gdk.init([])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    enable_accessibility(bus)
    Atspi.init()
    watcher = host.Watcher(bus)
    watcher.start()
    root = tempfile.mkdtemp(prefix='bv-scene-cpu-')
    app = None
    try:
        app = start_copy(program, root, watcher, bus, mode)
        if not wait_until(viewable('Limits'), 30):
            raise SystemExit('%s: the panel is not shown' % mode)
        time.sleep(5)
        if mode == 'off':
            def do(name):
                node = find(frame('Limits'), lambda role, n: n == name)
                act = node.get_action_iface() if node else None
                return bool(act) and Atspi.Action.do_action(act, 0)
            if not (wait_until(lambda: do('Settings'), 20) and wait_until(lambda: do('Zorovoz on the panel'), 20)):
                raise SystemExit('could not switch the scene off')
            time.sleep(1)
            wait_until(lambda: do('Back'), 20)
        time.sleep(10)
        samples = []
        last = cpu_seconds(descendants(app.proc.pid))
        t0 = time.monotonic()
        for _ in range(seconds):
            time.sleep(1)
            now = time.monotonic()
            used = cpu_seconds(descendants(app.proc.pid))
            samples.append(100 * (used - last) / (now - t0))
            last, t0 = used, now
        print(json.dumps({'mode': mode, 'samples': samples}), flush=True)
    finally:
        if app:
            app.call('quit', timeout=10)
            app.stop()
        shutil.rmtree(root, ignore_errors=True)
    return 0


def main():
    if len(sys.argv) > 3 and sys.argv[1] == '--worker':
        return worker(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    program = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    runs = [subprocess.Popen(['xvfb-run', '-a', '-s', '-screen 0 1920x1080x24', 'dbus-run-session', '--', sys.executable,
                              os.path.abspath(__file__), '--worker', program, str(seconds), mode],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True) for mode in ('scene', 'off')]
    results = {}
    for run in runs:
        out, _ = run.communicate(timeout=seconds + 240)
        for line in out.splitlines():
            if line.startswith('{'):
                got = json.loads(line)
                results[got['mode']] = got['samples']
    print('CPU of one copy of the program with its web processes over %d s, %% of one core per second' % seconds)
    print('%-8s %7s %7s %7s %7s' % ('panel', 'mean', 'p50', 'p90', 'max'))
    for name in ('scene', 'off'):
        values = results.get(name)
        if not values:
            print('%-8s no result' % name)
            continue
        q = statistics.quantiles(values, n=10)
        print('%-8s %7.2f %7.2f %7.2f %7.2f' % (name, statistics.mean(values), statistics.median(values), q[8], max(values)))
    return 0 if len(results) == 2 else 1


if __name__ == '__main__':
    sys.exit(main())
