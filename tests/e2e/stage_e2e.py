#!/usr/bin/python3
# End-to-end check of the stage: the real program shows the stage test page, which starts
# the scene on a stage line; once the birds show, this test checks that the stage window lies
# over the page at the line and that the page's statistics frame is where X11 put it, clicks
# a bird's opaque pixel and an empty part of the stage (XTest, through xdotool), and moves
# the page's window. The page reports each check as a coloured square.
# Usage (under xvfb-run and dbus-run-session): stage_e2e.py <program> <make_sprites.sh> <shot.png>
import shutil
import subprocess
import sys
import tempfile

import shell_e2e as host  # the test tray host and its helpers
from app_e2e import page_checks, scene_env, screen_colours, wait_for_check
from shell_e2e import Gdk, check, xdotool

CHECKS = ['start', 'placed', 'birds shown', 'bird clicked', 'page clicked', 'follows parent',
          'hidden by the page']
FRAME_TAGS = [13, 17, 19, 23]
LINE_LEFT, LINE_TOP, LINE_WIDTH = 20, 230, 400
# The body colours of the generated birds (tools/sprites/make_sprites.sh).
BIRD_COLOURS = [(40, 140, 160), (170, 90, 150)]


def window_of(name):
    found = xdotool('search', '--name', '^%s$' % name).split()
    return found[0] if found else None


def geometry(window):
    values = {}
    for line in xdotool('getwindowgeometry', '--shell', window).splitlines():
        key, _, value = line.partition('=')
        values[key] = int(value)
    return values['X'], values['Y'], values['WIDTH'], values['HEIGHT']


def page_frame(page_x, page_y):
    # The page's code squares sit at (10 + 45 i, 70) with a size of 40 pixels.
    frame = []
    for i, tag in enumerate(FRAME_TAGS):
        shot = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), page_x + 30 + 45 * i, page_y + 90, 1, 1)
        r, g, b = shot.get_pixels()[:3]
        if b != tag:
            return None
        frame.append(r * 256 + g - 2048)
    return frame


def bird_test(region):
    # Whether a screen pixel inside the region has a bird's colour.
    x0, y0, w, h = region
    shot = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x0, y0, w, h)
    pixels, step, stride = shot.get_pixels(), shot.get_n_channels(), shot.get_rowstride()

    def is_bird(x, y):
        if not (x0 <= x < x0 + w and y0 <= y < y0 + h):
            return False
        i = (y - y0) * stride + (x - x0) * step
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        return any(abs(r - c[0]) + abs(g - c[1]) + abs(b - c[2]) < 60 for c in BIRD_COLOURS)
    return is_bird


def bird_pixel(region):
    # A pixel well inside a bird's body: it and its eight neighbours have a bird's colour.
    x0, y0, w, h = region
    is_bird = bird_test(region)
    for y in range(y0 + 2, y0 + h - 2):
        for x in range(x0 + 2, x0 + w - 2):
            if all(is_bird(x + dx, y + dy) for dx in (-2, 0, 2) for dy in (-2, 0, 2)):
                return x, y
    return None


def empty_pixel(region, xs, y):
    # A point on row y, among xs, with no bird within 30 pixels.
    is_bird = bird_test(region)
    for x in xs:
        if not any(is_bird(x + dx, y + dy) for dx in range(-30, 31, 3) for dy in range(-30, 31, 3)):
            return x, y
    return None


def main():
    program, make_sprites, shot_path = sys.argv[1], sys.argv[2], sys.argv[3]
    root = tempfile.mkdtemp(prefix='bv-stage-e2e-')
    env = scene_env(root, make_sprites)
    bus, watcher = host.start_host()  # the host lives while the program runs

    app = subprocess.Popen([program], env=env)
    try:
        shown = wait_for_check(2, 120)
        check(shown, 'the birds show')
        page = window_of('Brimvane stage e2e')
        stage = window_of('Zephrane')
        check(page is not None and stage is not None, 'the page window and the stage window exist')
        if shown and page and stage:
            px, py, pw, ph = geometry(page)
            sx, sy, sw, sh = geometry(stage)
            check(sx <= px + LINE_LEFT and sx + sw >= px + LINE_LEFT + LINE_WIDTH
                  and sy <= py + LINE_TOP <= sy + sh,
                  'the stage window (%d, %d, %d, %d) lies over the page at the stage line' % (sx, sy, sw, sh))
            frame = page_frame(px, py)
            check(frame == [sx, sy, sw, sh], 'the statistics frame %s is where X11 put the window' % frame)

            bird = bird_pixel((sx, sy, sw, sh))
            check(bird is not None, 'a bird is on the screen')
            if bird:
                xdotool('mousemove', bird[0], bird[1], 'click', '1')
            check(wait_for_check(3, 30), 'the click on the bird reached the page as "clicked"')

            # A part of the stage over the page with no bird: the click goes through to the page.
            xs = [x for x in range(px + pw - 5, px, -10) if sx <= x < sx + sw]
            empty = empty_pixel((sx, sy, sw, sh), xs, min(py + LINE_TOP - 5, sy + sh - 1))
            check(empty is not None, 'an empty part of the stage lies over the page')
            if empty:
                xdotool('mousemove', empty[0], empty[1], 'click', '1')
            check(wait_for_check(4, 30), 'a click on the empty stage reached the page')

            xdotool('windowmove', page, px + 60, py + 40)
            check(wait_for_check(5, 40), 'the stage follows its moved parent')
            if wait_for_check(5, 1):
                nx, ny, _, _ = geometry(stage)
                check((nx - sx, ny - sy) == (60, 40), 'X11 moved the stage window with the page')
        check(wait_for_check(len(CHECKS) - 1, 30), 'the page hid the stage')
        page_checks(CHECKS, screen_colours(shot_path))
        check(app.poll() is None, 'the program still runs')
    finally:
        host.stop(app)
        shutil.rmtree(root, ignore_errors=True)
    return host.summary()


if __name__ == '__main__':
    sys.exit(main())
