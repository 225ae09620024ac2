#!/usr/bin/python3
# End-to-end check of the parrot scene: the real program, with ZEPHRANE_ROOTS naming a
# generated sprite set, shows the scene test page, which starts the native engine, reads
# its state, asks an unknown cat and stops it, painting one square per check.
# With "builtin" last, ZEPHRANE_ROOTS stays unset and the program's own resource folder
# supplies the sprites.
# Usage (under xvfb-run and dbus-run-session): scene_e2e.py <program> <make_sprites.sh> <shot.png> [builtin]
import os
import shutil
import subprocess
import sys
import tempfile
import time

import shell_e2e as host  # the test tray host and its helpers
from app_e2e import colour, isolated_env, screen_colours
from shell_e2e import Gdk, Gio, check, wait_until

CHECKS = ['start', 'loaded', 'state', 'unknown cat', 'stop', 'quiet after stop']


def main():
    program, make_sprites, shot_path = sys.argv[1], sys.argv[2], sys.argv[3]
    root = tempfile.mkdtemp(prefix='bv-scene-e2e-')
    env = isolated_env(root)
    env.pop('ZEPHRANE_ROOTS', None)
    if sys.argv[4:] != ['builtin']:
        sprites = os.path.join(root, 'sprites')
        subprocess.run(['bash', make_sprites, sprites], check=True, timeout=120, capture_output=True)
        env['ZEPHRANE_ROOTS'] = sprites
    env['ZEPHRANE_LOG'] = os.path.join(root, 'engine.log')
    Gdk.init([])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = host.Watcher(bus)
    check(watcher.start(), 'the test tray host owns the watcher name')

    app = subprocess.Popen([program], env=env)
    try:
        done = {colour(len(CHECKS) - 1, True), colour(len(CHECKS) - 1, False)}
        deadline = time.monotonic() + 90
        colours = set()
        while time.monotonic() < deadline and not (colours & done):
            wait_until(lambda: False, 1)
            colours = screen_colours()
        colours = screen_colours(shot_path)
        for i, name in enumerate(CHECKS):
            state = 'passed' if colour(i, True) in colours else 'failed' if colour(i, False) in colours else 'missing'
            check(state == 'passed', 'page check "%s" (%s)' % (name, state))
        check(app.poll() is None, 'the program still runs after the scene stopped')
    finally:
        if app.poll() is None:
            app.kill()
            app.wait(timeout=30)
        shutil.rmtree(root, ignore_errors=True)
    failed = len(host.failures)
    print('%s: %d failed' % ('FAIL' if failed else 'PASS', failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
