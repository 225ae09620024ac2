#!/usr/bin/python3
# End-to-end check of the real program on a real X server, a private session bus, an
# unlocked keyring and the test's own tray host: the status item registers with its
# picture, tooltip and title; start-up leaves its files; Activate reaches the program,
# which shows its window; the test page served through the application's scheme runs
# its checks against the real dispatcher and permissions and paints them; a second
# launch reaches the running program, whose page then quits it.
# Usage (under xvfb-run and dbus-run-session): app_e2e.py <program> <screenshot.png>
import os
import shutil
import subprocess
import sys
import tempfile
import time

import shell_e2e as host  # the test tray host and its helpers
from shell_e2e import Gdk, check, wait_until

CHECKS = ['ack', 'argument error', 'version', 'not found', 'page event', 'acl refusal',
          'inline script blocked', 'status item click', 'lone surrogate']


def colour(i, ok):
    return bytes([0, 200, 40 + 20 * i]) if ok else bytes([220, 0, 40 + 20 * i])


def screen_colours(save_to=None):
    root = Gdk.get_default_root_window()
    shot = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
    if shot is None:
        return set()
    if save_to:
        shot.savev(save_to, 'png', [], [])
    pixels, step, stride = shot.get_pixels(), shot.get_n_channels(), shot.get_rowstride()
    found = set()
    for y in range(shot.get_height()):
        row = y * stride
        found.update(pixels[i:i + 3] for i in range(row, row + shot.get_width() * step, step))
    return found


def page_checks(names, colours):
    """Checks each of the page's squares: passed, failed or missing from the screen."""
    for i, name in enumerate(names):
        state = 'passed' if colour(i, True) in colours else 'failed' if colour(i, False) in colours else 'missing'
        check(state == 'passed', 'page check "%s" (%s)' % (name, state))


def wait_for_check(index, seconds, every=0.5):
    """Waits until the page paints check `index`; whether it passed."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        colours = screen_colours()
        if colour(index, True) in colours or colour(index, False) in colours:
            return colour(index, True) in colours
        wait_until(lambda: False, every)
    return False


def isolated_env(root):
    env = dict(os.environ)
    for name, sub in (('HOME', 'home'), ('XDG_CONFIG_HOME', 'config'), ('XDG_DATA_HOME', 'data'),
                      ('XDG_STATE_HOME', 'state'), ('XDG_CACHE_HOME', 'cache')):
        env[name] = os.path.join(root, sub)
        os.makedirs(env[name])
    # An unlocked keyring on this session bus, as the program meets it on a desktop.
    started = subprocess.run(['gnome-keyring-daemon', '--unlock', '--components=secrets'],
                             input='ci', env=env, capture_output=True, text=True, timeout=30)
    for line in started.stdout.splitlines():
        name, _, value = line.partition('=')
        if name and value:
            env[name] = value
    return env


def scene_env(root, make_sprites=None):
    """An isolated environment for the scene's programs: the engine logs into root, and
    with make_sprites a generated sprite set stands in for the program's own."""
    env = isolated_env(root)
    env.pop('ZEPHRANE_ROOTS', None)
    if make_sprites:
        sprites = os.path.join(root, 'sprites')
        subprocess.run(['bash', make_sprites, sprites], check=True, timeout=120, capture_output=True)
        env['ZEPHRANE_ROOTS'] = sprites
    env['ZEPHRANE_LOG'] = os.path.join(root, 'engine.log')
    return env


def read(path):
    try:
        with open(path, encoding='utf-8') as f:
            return f.read()
    except OSError:
        return None


def main():
    program, shot_path = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix='bv-app-e2e-')
    env = isolated_env(root)
    bus, watcher = host.start_host()

    app = subprocess.Popen([program], env=env)
    try:
        check(wait_until(lambda: watcher.registered, 60), 'the status item registers with the watcher')
        if not watcher.registered:
            return 1
        _, service = watcher.registered[0]
        props = host.item_properties(bus, service)
        pixmaps = props.get('IconPixmap', [])
        check(len(pixmaps) == 1 and pixmaps[0][0] == 44 and pixmaps[0][1] == 44, 'the picture is 44 by 44')
        if pixmaps:
            alphas = bytes(pixmaps[0][2])[0::4]  # ARGB: alpha first
            check(alphas[22 * 44 + 22] > 200 and alphas[0] == 0 and alphas[-1] == 0,
                  'the picture is the drawn disc, with clear corners')
        check(props.get('ToolTip', ('', [], '', ''))[2] == 'Brimvane Zorovoz', 'the tooltip')
        check(props.get('Title') == '\u2026', 'the title')

        data = os.path.join(env['XDG_DATA_HOME'], 'app.brimvane.brimvane.zorovoz')
        log = os.path.join(env['XDG_STATE_HOME'], 'Brimvane Zorovoz', 'poll.log')
        check(wait_until(lambda: ' started\n' in (read(log) or ''), 10), 'the heartbeat wrote "started"')
        check(read(os.path.join(data, 'autostart-set')) == '1', 'the login-item migration wrote its marker')
        check(os.path.exists(os.path.join(env['XDG_CONFIG_HOME'], 'autostart',
                                          'app.brimvane.brimvane.zorovoz.desktop')),
              'the login item is on')

        # Activate until the page has listened and seen a click (it may still be loading).
        clicked = {colour(7, True), colour(7, False)}
        deadline = time.monotonic() + 60
        colours = set()
        while time.monotonic() < deadline and not (colours & clicked):
            host.activate(bus, service, 12, 34)
            wait_until(lambda: False, 1)
            colours = screen_colours()
        wait_until(lambda: False, 1)  # let the last checks paint
        colours = screen_colours(shot_path)
        page_checks(CHECKS, colours)
        check(len(colours) > 2, 'the screenshot is not blank')

        second = subprocess.run([program], env=env, timeout=60)
        check(second.returncode == 0, 'a second launch hands over to the running program')
        check(app.wait(timeout=60) == 0, 'the page quits the program, which exits with status 0')
    finally:
        host.stop(app)
        shutil.rmtree(root, ignore_errors=True)
    return host.summary()


if __name__ == '__main__':
    sys.exit(main())
