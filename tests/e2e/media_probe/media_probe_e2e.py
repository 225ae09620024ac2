#!/usr/bin/python3
# The scene's media in the real program's web view: the probe page reads a lossy WebP
# sheet's alpha band back from a canvas (0, about 128 and 255) and decodes an AAC sound
# with Web Audio; it paints what it found, which the screenshot reads.
# Usage (under xvfb-run and dbus-run-session): media_probe_e2e.py <program> <shot.png>
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import shell_e2e as host  # noqa: E402
from app_e2e import isolated_env, screen_colours  # noqa: E402
from shell_e2e import check, wait_until  # noqa: E402

WANT = [(0, 6), (128, 14), (255, 6)]  # alpha and how far lossy coding may move it


def main():
    program, shot_path = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix='bv-media-probe-')
    env = isolated_env(root)
    host.start_host()
    app = subprocess.Popen([program], env=env)
    try:
        found = {}

        def painted():
            colours = screen_colours()
            for c in colours:
                if c[1] == 77 and 33 <= c[2] <= 35:
                    found[c[2] - 33] = c[0]
                if c[2] == 100 and c[:2] in (bytes([0, 200]), bytes([220, 0])):
                    found['sound'] = c[:2] == bytes([0, 200])
            return len(found) == 4
        check(wait_until(painted, 60), 'the probe paints its four squares (%s)' % found)
        screen_colours(shot_path)
        for i, (alpha, slack) in enumerate(WANT):
            got = found.get(i)
            check(got is not None and abs(got - alpha) <= slack, 'band %d reads alpha %s from the canvas, want %d' % (i, got, alpha))
        check(found.get('sound') is True, 'the AAC sound decodes with Web Audio to its length')
    finally:
        host.stop(app)
        shutil.rmtree(root, ignore_errors=True)
    return host.summary()


if __name__ == '__main__':
    sys.exit(main())
