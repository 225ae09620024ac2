#!/usr/bin/python3
# End-to-end check of the parrot scene: the real program, with ZEPHRANE_ROOTS naming a
# generated sprite set, shows the scene test page, which starts the native engine, reads
# its state, asks an unknown cat and stops it, painting one square per check.
# With "builtin" last, ZEPHRANE_ROOTS stays unset and the program's own resource folder
# supplies the sprites.
# Usage (under xvfb-run and dbus-run-session): scene_e2e.py <program> <make_sprites.sh> <shot.png> [builtin]
import shutil
import subprocess
import sys
import tempfile

import shell_e2e as host  # the test tray host and its helpers
from app_e2e import page_checks, scene_env, screen_colours, wait_for_check
from shell_e2e import check

CHECKS = ['start', 'loaded', 'state', 'unknown cat', 'stop', 'quiet after stop']


def main():
    program, make_sprites, shot_path = sys.argv[1], sys.argv[2], sys.argv[3]
    root = tempfile.mkdtemp(prefix='bv-scene-e2e-')
    env = scene_env(root, None if sys.argv[4:] == ['builtin'] else make_sprites)
    bus, watcher = host.start_host()  # the host lives while the program runs

    app = subprocess.Popen([program], env=env)
    try:
        wait_for_check(len(CHECKS) - 1, 90, every=1)
        page_checks(CHECKS, screen_colours(shot_path))
        check(app.poll() is None, 'the program still runs after the scene stopped')
    finally:
        host.stop(app)
        shutil.rmtree(root, ignore_errors=True)
    return host.summary()


if __name__ == '__main__':
    sys.exit(main())
