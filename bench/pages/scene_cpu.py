#!/usr/bin/python3
# CPU of the panel page in WebKitGTK with the page-played scene against the scene
# switched off, side by side in one run: two copies of the real program on one X
# server, each panel shown and pinned; the second switches the scene off in its
# settings. Each second the CPU time of every process of each copy (the program and
# its web processes) is sampled; the report gives the mean and the spread of the
# seconds in percent of one core.
# Usage (under xvfb-run and dbus-run-session): scene_cpu.py <program> [seconds]
import json
import os
import shutil
import statistics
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
    activate(bus, watcher.registered[-1][1], 600 if title == 'scene' else 1500, 5)
    return app


def main():
    program = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    Gdk.init([])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    enable_accessibility(bus)
    Atspi.init()
    watcher = host.Watcher(bus)
    watcher.start()
    roots = [tempfile.mkdtemp(prefix='bv-scene-cpu-') for _ in range(2)]
    apps = []
    try:
        apps.append(('scene', start_copy(program, roots[0], watcher, bus, 'scene')))
        wait_until(viewable('Limits'), 30)
        apps.append(('off', start_copy(program, roots[1], watcher, bus, 'off')))
        time.sleep(5)
        # Both panels have the title "Limits": the second frame found is the newer copy.
        desktop = Atspi.get_desktop(0)
        frames = []
        for i in range(desktop.get_child_count()):
            a = desktop.get_child_at_index(i)
            for j in range(a.get_child_count() if a else 0):
                w = a.get_child_at_index(j)
                if w is not None and w.get_name() == 'Limits':
                    frames.append((a.get_process_id(), w))
        off_frame = next((w for pid, w in frames if pid == apps[1][1].proc.pid), None)
        switched = False
        if off_frame is not None:
            def do(name):
                node = find(off_frame, lambda role, n: n == name)
                act = node.get_action_iface() if node else None
                return bool(act) and Atspi.Action.do_action(act, 0)
            switched = wait_until(lambda: do('Settings'), 20) and wait_until(lambda: do('Zorovoz on the panel'), 20)
            time.sleep(1)
            wait_until(lambda: do('Back'), 20)
        if not switched:
            raise SystemExit('could not switch the scene off in the second copy')
        time.sleep(10)
        samples = {name: [] for name, _ in apps}
        last = {name: cpu_seconds(descendants(app.proc.pid)) for name, app in apps}
        t0 = time.monotonic()
        for _ in range(seconds):
            time.sleep(1)
            now = time.monotonic()
            for name, app in apps:
                used = cpu_seconds(descendants(app.proc.pid))
                samples[name].append(100 * (used - last[name]) / (now - t0))
                last[name] = used
            t0 = now
        print('CPU of one copy of the program with its web processes, %d s, %% of one core per second' % seconds)
        print('%-8s %7s %7s %7s %7s' % ('panel', 'mean', 'p50', 'p90', 'max'))
        for name, values in samples.items():
            q = statistics.quantiles(values, n=10)
            print('%-8s %7.2f %7.2f %7.2f %7.2f' % (name, statistics.mean(values), statistics.median(values), q[8], max(values)))
    finally:
        for _, app in apps:
            app.call('quit', timeout=10)
            app.stop()
        for r in roots:
            shutil.rmtree(r, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
