#!/usr/bin/python3
# End-to-end check of the engine on a real X server: zephrane-play plays the stand-in sprite
# set in a window; its summary must show frame-clock ticks, pictures at the clip's rate and
# no faults or blocking calls on the tick, and its screenshot's opaque pixels must lie where
# the summary's shownBody says, mirrored when facing left. Then --extents, run as a child
# with its own cache folder, writes one cache file, reads it back, and a touched movie adds
# a second.
# Usage (under xvfb-run): play_e2e.py <zephrane-play> <make_sprites.sh>
import json
import os
import shutil
import subprocess
import sys
import tempfile

import gi
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GdkPixbuf  # noqa: E402

CLIP_FPS = 12  # the stand-in set's rate
SECONDS = 2.0
failures = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what, flush=True)
    if not ok:
        failures.append(what)


def run(tool, args, env):
    out = subprocess.run([tool] + args, env=env, capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        print(out.stderr, file=sys.stderr)
    check(out.returncode == 0, 'zephrane-play ' + ' '.join(args[3:]) + ' exits 0')
    lines = [line for line in out.stdout.splitlines() if line.strip()]
    return json.loads(lines[-1]) if lines else None


def opaque_columns(png):
    """First and one past the last column holding a clearly opaque pixel, and the width."""
    pb = GdkPixbuf.Pixbuf.new_from_file(png)
    assert pb.get_has_alpha() and pb.get_n_channels() == 4
    px, stride = pb.get_pixels(), pb.get_rowstride()
    cols = [x for x in range(pb.get_width())
            if any(px[y * stride + x * 4 + 3] > 128 for y in range(pb.get_height()))]
    return (cols[0], cols[-1] + 1, pb.get_width()) if cols else (None, None, pb.get_width())


def play_checks(tool, root, env, folder, facing):
    png = os.path.join(folder, 'facing%d.png' % facing)
    s = run(tool, [root, 'isane', 'walk', '--facing', str(facing), '--seconds', str(SECONDS),
                   '--screenshot', png], env)
    if s is None:
        return check(False, 'a summary line')
    cat = s['cats'][0]
    check(s['ticks'] >= 30, 'frame-clock ticks (%d)' % s['ticks'])
    expected = CLIP_FPS * s['seconds']
    check(abs(cat['newFrames'] - expected) <= 0.25 * expected + 2,
          'newFrames %d near %.1f' % (cat['newFrames'], expected))
    check(cat['rendererFaults'] == 0, 'no renderer faults')
    check(s['avFoundationCallsOnTick'] == 0, 'no decoding calls on the tick')
    check(s['fileCallsOnTick'] == 0, 'no file calls on the tick')
    body = cat['shownBody']
    check(len(body) == 2, 'a shown body %s' % body)
    left, right, width = opaque_columns(png)
    check(left is not None, 'the screenshot shows the cat')
    if len(body) != 2 or left is None:
        return
    check(abs(left - body[0]) <= 1.5 and abs(right - body[1]) <= 1.5,
          'opaque columns %d..%d where shownBody %s says' % (left, right, body))
    # The head is ahead of the mirror column, which the tool puts at the window's centre.
    centre = width / 2
    ahead = (body[1] - centre) - (centre - body[0])
    check(ahead * facing > 0, 'facing %d: the picture leans that way (%s about %.1f)' % (facing, body, centre))


def extents_checks(tool, root, env):
    table = run(tool, [root, 'isane', 'walk', '--extents'], env)
    check(isinstance(table, list) and len(table) == 12 and all(len(r) == 34 for r in table),
          'the table: 12 rows of 34 values')
    folder = os.path.join(env['XDG_CACHE_HOME'], 'zephrane', 'zephrane-extents', 'isane')
    files = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    check(len(files) == 1 and files[0].startswith('walk-') and files[0].endswith('-84-v5.json'),
          'one cache file %s' % files)
    if len(files) != 1:
        return
    cached = os.path.join(folder, files[0])
    with open(cached) as f:
        check(json.load(f) == table, 'the cache file holds the table')
    # A marked value comes back only if the second run reads the file instead of measuring.
    marked = [list(r) for r in table]
    marked[0][5] = 123.25
    with open(cached, 'w') as f:
        json.dump(marked, f)
    check(run(tool, [root, 'isane', 'walk', '--extents'], env) == marked, 'the second run reads the cache')
    check(len(os.listdir(folder)) == 1, 'still one cache file')
    movie = os.path.join(root, 'isane', 'walk.webm')
    st = os.stat(movie)
    os.utime(movie, (st.st_atime, st.st_mtime + 100))
    check(run(tool, [root, 'isane', 'walk', '--extents'], env) == table, 'a touched movie is measured again')
    check(len(os.listdir(folder)) == 2, 'a touched movie adds a second cache file')


def main():
    tool, make_sprites = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix='zephrane-play-e2e-')
    try:
        root = os.path.join(folder, 'sprites')
        subprocess.run(['bash', make_sprites, root, 'isane'], check=True, timeout=120)
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(folder, 'cache'), NO_AT_BRIDGE='1')
        env.pop('GDK_SCALE', None)
        for facing in (1, -1):
            play_checks(tool, root, env, folder, facing)
        extents_checks(tool, root, dict(env, XDG_CACHE_HOME=os.path.join(folder, 'cache-extents')))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print('%d failed' % len(failures))
        sys.exit(1)


main()
