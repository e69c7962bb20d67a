#!/usr/bin/env python3
"""Draws the program's small pictures (window icon, mouse cursors, control icons).

Usage: make-pictures.py   (writes the PNG files next to this script)

Every picture is a union of simple shapes (discs, rings, capsules, boxes) rendered with
4 x 4 supersampling into an RGBA PNG; no image library is needed.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.append(os.path.join(HERE, "..", "..", "..", "scripts"))
from picturekit import box, capsule, disc, minus, polygon, polyline, ring, union  # noqa: E402
import picturekit  # noqa: E402


def draw(path, size, layers):
    """layers: list of (shape, (r, g, b, a)) painted in order over transparency."""
    picturekit.draw(os.path.join(HERE, path), size, layers)


def outlined(shape, width):
    return lambda x, y: shape(x, y) - width


LIME = (189, 215, 49, 255)
DARK = (38, 38, 38, 255)
DIM = (68, 68, 68, 255)
GREY = (153, 153, 153, 255)
WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)


def app_icon_layers(scale):
    def scaled(shape):
        return lambda x, y: shape(x / scale, y / scale) * scale
    return [
        (scaled(box(8, 8, 248, 248, 48)), DARK),
        (scaled(ring(128, 128, 78, 16)), LIME),
        (scaled(disc(128, 128, 46)), DIM),
        (scaled(disc(110, 110, 12)), (255, 255, 255, 200)),
    ]


def app_icon():
    s = 256
    draw("app/icons/ic_app.png", (s, s), [
        (box(8, 8, 248, 248, 48), DARK),
        (ring(128, 128, 78, 16), LIME),
        (disc(128, 128, 46), DIM),
        (disc(110, 110, 12), (255, 255, 255, 200)),
    ])
    # The installed launcher icon at the desktop's icon-theme sizes.
    for size in (48, 128, 256):
        draw("app/icons/hicolor/%d/korvane-ostrel-morvel.png" % size, (size, size), app_icon_layers(size / 256))


def cursors():
    fingers = [capsule(9.5 + 4.4 * i, 5 + (2 if i in (0, 3) else 0), 9.5 + 4.4 * i, 18, 1.6) for i in range(4)]
    open_hand = union(box(8, 15, 24, 27, 5), capsule(7, 19, 4, 13, 2.2), *fingers)
    fist = union(box(8, 12, 24, 26, 5), capsule(7, 18, 5, 15, 2.2))
    point = union(box(8, 15, 24, 27, 5), capsule(13, 4, 13, 18, 2.2), capsule(7, 19, 4, 14, 2.2))
    for name, shape in (("open_hand", open_hand), ("close_hand", fist), ("point_hand", point)):
        draw("mouse-cursors/%s.png" % name, (32, 32), [(outlined(shape, 1.2), BLACK), (shape, WHITE)])


def chevron(path, size, colour, up=False, width=2.0):
    w, h = size
    top, bottom = h * 0.3, h * 0.7
    a, b = (bottom, top) if up else (top, bottom)
    points = [(w * 0.2, a), (w * 0.5, b), (w * 0.8, a)]
    draw(path, size, [(polyline(points, width), colour)])


def calendar(path, colour):
    frame = union(box(3, 5, 21, 21, 2.5))
    inside = box(5, 10, 19, 19, 1)
    hooks = union(capsule(8, 3, 8, 6, 1.2), capsule(16, 3, 16, 6, 1.2))
    dots = union(*[box(7 + 4 * i, 12 + 4 * j, 9 + 4 * i, 14 + 4 * j) for i in range(3) for j in range(2)])
    draw(path, (24, 24), [(frame, colour), (inside, WHITE), (hooks, colour), (dots, colour)])


def fullscreen(path, inward, background):
    corners = []
    for sx, sy in ((0, 0), (1, 0), (0, 1), (1, 1)):
        cx, cy = 9 + 14 * sx, 9 + 14 * sy
        dx, dy = (1 if sx == 0 else -1) * 5, (1 if sy == 0 else -1) * 5
        if inward:
            corner_point = (cx + dx, cy + dy)
            corners.append(polyline([(cx + dx, cy), corner_point, (cx, cy + dy)], 2.2))
        else:
            corners.append(polyline([(cx + dx, cy), (cx, cy), (cx, cy + dy)], 2.2))
    draw(path, (32, 32), [(disc(16, 16, 16), background), (union(*corners), WHITE)])


# ---------------------------------------------------------------------------------------
# Widget kit: context-menu icons, check-box indicators and the accordion's collapse icon.
# ---------------------------------------------------------------------------------------

def menu_icons():
    folder = "common/sidebar/icons/"
    eject = union(polygon([(12, 4), (20, 13), (4, 13)]), box(4, 16, 20, 19, 0.5))
    draw(folder + "ic_menu_eject.png", (24, 24), [(eject, DIM)])
    can = union(minus(box(6, 7, 18, 21, 1.5), box(7.6, 8.6, 16.4, 19.4, 0.5)),
                box(4, 5, 20, 6.6, 0.5), box(9.5, 2.5, 14.5, 5.5, 1),
                capsule(10, 10.5, 10, 17, 0.7), capsule(14, 10.5, 14, 17, 0.7))
    draw(folder + "ic_menu_remove.png", (24, 24), [(can, DIM)])
    add = union(ring(12, 12, 8.5, 1.6), capsule(12, 7.5, 12, 16.5, 0.9), capsule(7.5, 12, 16.5, 12, 0.9))
    draw(folder + "ic_rightclickmenu_add.png", (24, 24), [(add, DIM)])
    tag = minus(polygon([(4, 4), (13, 4), (21, 12), (13, 20), (4, 11)]), disc(8.5, 8.5, 1.8))
    draw(folder + "ic_menu_keyword.png", (24, 24), [(tag, DIM)])
    pin = minus(union(disc(12, 9.5, 6), polygon([(7, 12), (17, 12), (12, 21)])), disc(12, 9.5, 2.5))
    draw(folder + "ic_menu_location.png", (24, 24), [(pin, DIM)])
    folder_shape = union(box(3, 7, 21, 19, 1.2), box(3, 5, 10, 8, 1))
    draw(folder + "ic_menu_folder.png", (24, 24), [(folder_shape, DIM)])
    tray = polyline([(5, 12), (5, 19), (19, 19), (19, 12)], 1.8)
    arrow = union(capsule(12, 4.5, 12, 14.5, 0.9), polyline([(8, 8.5), (12, 4.5), (16, 8.5)], 1.8))
    draw(folder + "ic_rightclick_export.png", (24, 24), [(union(tray, arrow), DIM)])
    sight = union(ring(12, 12, 6.5, 1.6), disc(12, 12, 2.2),
                  capsule(12, 2.5, 12, 6, 0.8), capsule(12, 18, 12, 21.5, 0.8),
                  capsule(2.5, 12, 6, 12, 0.8), capsule(18, 12, 21.5, 12, 0.8))
    draw(folder + "ic_rightclickmenu_gps.png", (24, 24), [(sight, DIM)])


def checkbox_indicators():
    folder = "common/controls/icons/"
    frame = box(5, 5, 27, 27, 4)
    inner = box(6.5, 6.5, 25.5, 25.5, 2.8)
    tick = polyline([(10, 16.5), (14.5, 21), (22.5, 11.5)], 2.6)
    draw(folder + "ic_general_checkbox_normal.png", (32, 32), [(frame, (204, 204, 204, 255)), (inner, WHITE)])
    draw(folder + "ic_general_checkbox_active.png", (32, 32), [(frame, LIME), (tick, WHITE)])
    draw(folder + "ic_general_checkbox_pressed.png", (32, 32),
         [(frame, (122, 169, 32, 255)), (inner, (219, 233, 143, 255))])


def accordion_control():
    chevron("common/controls/icons/accordioncontrol.png", (32, 32), DIM, width=2.6)


def widget_kit():
    menu_icons()
    checkbox_indicators()
    accordion_control()


# ---- Main window side bar: page icons (28 x 28), settings button (64 x 64), beta badge ----

SIDE_NORMAL = GREY
SIDE_HOVER = (85, 85, 85, 255)
SIDE_ACTIVE = LIME
SIDE_PRESSED = (150, 172, 30, 255)


def videos_icon(colour):
    body = box(3, 7, 19, 21, 2.5)
    lens = polygon([(20, 12), (25, 9), (25, 19), (20, 16)])
    play = polygon([(8.5, 10.5), (14.5, 14), (8.5, 17.5)])
    return [(minus(union(body, lens), play), colour)]


def photos_icon(colour):
    frame = minus(box(3, 5, 25, 23, 2.5), box(5, 7, 23, 21, 1))
    hills = polygon([(5, 21), (11, 13), (15, 18), (18, 15), (23, 21)])
    return [(union(frame, hills, disc(18.5, 10.5, 2)), colour)]


def highlight_icon(colour):
    points = []
    for i in range(10):
        angle = -math.pi / 2 + i * math.pi / 5
        radius = 11 if i % 2 == 0 else 4.6
        points.append((14 + radius * math.cos(angle), 15 + radius * math.sin(angle)))
    return [(polygon(points), colour)]


def mystory_icon(colour):
    strip = minus(box(3, 6, 25, 22, 2), box(8, 9, 20, 19, 1))
    holes = union(*[box(4.5, 8 + 4 * i, 6.5, 10 + 4 * i) for i in range(3)] +
                  [box(21.5, 8 + 4 * i, 23.5, 10 + 4 * i) for i in range(3)])
    play = polygon([(12, 11), (17, 14), (12, 17)])
    return [(union(minus(strip, holes), play), colour)]


def gear(colour):
    cx, cy = 32, 32
    teeth = [box(cx - 2.6, cy - 15, cx + 2.6, cy - 9, 1) for _ in range(1)]
    shapes = [disc(cx, cy, 10.5)]
    for i in range(8):
        angle = i * math.pi / 4
        ca, sa = math.cos(angle), math.sin(angle)

        def tooth(x, y, ca=ca, sa=sa):
            # the tooth box, rotated about the centre
            rx = (x - cx) * ca + (y - cy) * sa
            ry = -(x - cx) * sa + (y - cy) * ca
            return teeth[0](cx + rx, cy + ry)
        shapes.append(tooth)
    return [(minus(union(*shapes), disc(cx, cy, 4.5)), colour)]


def beta_label():
    letters = union(
        polyline([(12, 11), (12, 19)], 1.7),
        polyline([(12, 11), (15.6, 11), (16.8, 12.1), (16.8, 13.9), (15.6, 15), (12, 15)], 1.7),
        polyline([(12, 15), (16, 15), (17.3, 16.1), (17.3, 17.9), (16, 19), (12, 19)], 1.7),
        polyline([(26, 11), (21, 11), (21, 19), (26, 19)], 1.7),
        polyline([(21, 15), (25, 15)], 1.7),
        polyline([(29, 11), (35, 11)], 1.7),
        polyline([(32, 11), (32, 19)], 1.7),
        polyline([(38, 19), (41, 11), (44, 19)], 1.7),
        polyline([(39.3, 16.2), (42.7, 16.2)], 1.7),
    )
    draw("label_beta.png", (54, 30), [(box(6, 6, 50, 24, 4), LIME), (letters, WHITE)])


def side_bar():
    icons = {"videos": videos_icon, "photos": photos_icon, "highlight": highlight_icon, "mystory": mystory_icon}
    for name, icon in icons.items():
        for state, colour in (("normal", SIDE_NORMAL), ("active", SIDE_ACTIVE), ("hover", SIDE_HOVER)):
            draw("common/sidebar/icons/ic_menubar_%s_%s.png" % (name, state), (28, 28), icon(colour))
    for state, colour in (("normal", SIDE_NORMAL), ("active", SIDE_ACTIVE), ("hover", SIDE_HOVER),
                          ("pressed", SIDE_PRESSED)):
        draw("common/sidebar/icons/ic_menubar_settings_%s.png" % state, (64, 64), gear(colour))
    beta_label()


# ---- Dialogs: pop-up icons (96 x 96), close button, About icon, progress placeholder ----

def check_badge(cx, cy):
    tick = polyline([(cx - 6.5, cy + 0.5), (cx - 2, cy + 5), (cx + 7, cy - 5)], 3.2)
    return [(disc(cx, cy, 14), LIME), (tick, WHITE)]


def popup_icons():
    folder = "icons/popup-dialog-icons/"
    screen = minus(box(10, 18, 80, 66, 4), box(15, 23, 75, 61, 1))
    stand = union(box(40, 66, 50, 76), box(28, 75, 62, 80, 2))
    draw(folder + "icon_desktop_check.png", (96, 96), [(union(screen, stand), DIM)] + check_badge(72, 68))
    camera = minus(box(14, 24, 70, 70, 8), disc(42, 47, 14))
    lens = ring(42, 47, 8, 3)
    draw(folder + "icon_ephemra_check.png", (96, 96),
         [(union(camera, box(50, 16, 64, 26, 2)), DIM), (lens, DIM)] + check_badge(72, 68))
    card = polygon([(22, 12), (56, 12), (66, 22), (66, 80), (22, 80)])
    pins = union(*[box(28 + 8 * i, 18, 32 + 8 * i, 30, 1) for i in range(4)])
    draw(folder + "icon_sdcard_check.png", (96, 96), [(minus(card, pins), DIM)] + check_badge(72, 68))


def dialog_controls():
    cross = union(capsule(8, 8, 16, 16, 1), capsule(16, 8, 8, 16, 1))
    draw("common/controls/icons/bt_popup_close.png", (24, 24), [(disc(12, 12, 11), (238, 238, 238, 255)),
                                                                 (cross, DIM)])
    camera = minus(box(8, 20, 64, 60, 8), disc(36, 40, 13))
    draw("common/settings/icons/ic_settings_camera_connect.png", (72, 72),
         [(box(0, 0, 72, 72, 14), DARK), (union(camera, box(44, 13, 58, 22, 2)), LIME), (ring(36, 40, 7, 3), LIME)])
    draw("common/sidebar/icons/ic_menubar_highlights_active.png", (28, 28), highlight_icon(LIME))


def dialogs():
    popup_icons()
    dialog_controls()


# ---- Media grids and photo pages: thumbnail overlay marks, file-type icons (32 x 32),
# ---- back and delete buttons (40 x 40, four states), busy spinner ----

def filetype_icons():
    folder = "common/overlay/icons/filetype/"
    shade = (0, 0, 0, 90)
    camera = union(box(6, 10, 21, 23, 2), polygon([(21, 14), (27, 10.5), (27, 22.5), (21, 19)]))
    photo = minus(union(box(5, 10, 27, 24, 2.5), box(11, 7, 19, 11, 1.5)), disc(16, 17, 4.6))
    photo = union(photo, disc(16, 17, 2.6))
    loop = union(ring(16, 16, 7.5, 2.6), polygon([(21, 5.5), (26.5, 9), (20, 12)]))
    slow = union(ring(16, 16, 9, 2.2), capsule(16, 16, 16, 10, 1.2), capsule(16, 16, 20, 18, 1.2))
    lapse = union(polygon([(9, 6), (23, 6), (16, 16)]), polygon([(16, 16), (23, 26), (9, 26)]),
                  box(8, 5, 24, 6.8, 0.5), box(8, 25.2, 24, 27, 0.5))
    cinema = union(box(5, 11, 27, 25, 2), polygon([(5, 6), (26, 3), (26.6, 7.5), (5.6, 10.5)]))
    moon = minus(disc(15, 16, 9.5), disc(20, 12.5, 8))
    night = union(moon, disc(23.5, 22, 1.6), disc(25, 9, 1.2))
    series = union(box(10, 6, 27, 19, 2), box(5, 11, 22, 24, 2))
    series = minus(series, box(7, 13, 20, 22, 1))
    series = union(series, disc(13.5, 17.5, 2.4))
    icons = {"ic_thumbnails_video.png": camera, "ic_thumbnails_photonormal.png": photo,
             "ic_thumbnails_loop.png": loop, "ic_thumbnails_slowmotion.png": slow,
             "ic_thumbnails_timelapse.png": lapse, "ic_thumbnails_cinema.png": cinema,
             "ic_thumbnails_nightlapse.png": night}
    for name, shape in icons.items():
        draw(folder + name, (32, 32), [(outlined(shape, 1.0), shade), (shape, WHITE)])
    # The series icon sits on the white series picture: drawn dark.
    draw(folder + "ic_thumbnails_photoburstcluster.png", (32, 32), [(series, DIM)])


def overlay_marks():
    folder = "common/overlay/resources/"
    tick = polyline([(27, 45), (39, 57), (62, 32)], 7)
    draw(folder + "thumbnailoverlay-importcomplete.png", (88, 88),
         [(disc(44, 44, 40), (0, 0, 0, 60)), (disc(44, 44, 36), LIME), (tick, WHITE)])
    small_tick = polyline([(7.5, 12.5), (10.5, 15.5), (16.5, 8.5)], 2.4)
    draw(folder + "bt_checkbox_selected.png", (24, 24),
         [(disc(12, 12, 11.5), WHITE), (disc(12, 12, 10), LIME), (small_tick, WHITE)])
    star = polygon([(12 + 10 * math.sin(i * math.pi / 5) * (1 if i % 2 == 0 else 0.45),
                     12.5 - 10 * math.cos(i * math.pi / 5) * (1 if i % 2 == 0 else 0.45)) for i in range(10)])
    draw(folder + "thumbnailoverlay-highlightsicon.png", (24, 24),
         [(outlined(star, 1.0), (0, 0, 0, 70)), (star, LIME)])


PAGE_BUTTON_STATES = (("normal", (238, 238, 238, 255), DIM), ("mouseover", (221, 221, 221, 255), DARK),
                      ("pressed", (189, 189, 189, 255), DARK), ("disable", (245, 245, 245, 255), GREY))


def page_buttons():
    folder = "buttons/icons/"
    can = union(minus(box(14, 15, 26, 29, 1.5), box(15.6, 16.6, 24.4, 27.4, 0.5)),
                box(12, 12.5, 28, 14.1, 0.5), box(17.5, 10, 22.5, 13, 1),
                capsule(18, 18.5, 18, 25, 0.7), capsule(22, 18.5, 22, 25, 0.7))
    for state, background, colour in PAGE_BUTTON_STATES:
        # The back button's arrow is its icon (the player's back picture), drawn over this.
        draw(folder + "bt_back_%s.png" % state, (40, 40), [(disc(20, 20, 19.5), background)])
        draw(folder + "bt_delete_%s.png" % state, (40, 40), [(disc(20, 20, 19.5), background), (can, colour)])


def busy_spinner():
    arcs = []
    for i in range(12):
        angle = i * math.pi / 6
        cx, cy = 28 + 19 * math.sin(angle), 28 - 19 * math.cos(angle)
        ex, ey = 28 + 25 * math.sin(angle), 28 - 25 * math.cos(angle)
        arcs.append((capsule(cx, cy, ex, ey, 2.6), (68, 68, 68, 40 + 215 * i // 11)))
    draw("common/settings/icons/ic_settings_spinner.png", (56, 56), arcs)


def media_views():
    filetype_icons()
    overlay_marks()
    page_buttons()
    busy_spinner()


# ---- Highlight thumbnails: the type icons (32 x 32, white over a soft shadow) and the
# ---- story mark (24 x 24) of the highlight lists ----

def arc_band(cx, cy, r, width, start, end):
    """Band along a circle from angle start to end (degrees, counter-clockwise, 0 = right,
    y up), with round ends."""
    def band(x, y):
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        if (angle - start) % 360 <= (end - start) % 360:
            return abs(math.hypot(x - cx, y - cy) - r) - width / 2
        return float("inf")

    def cap(angle):
        a = math.radians(angle)
        return disc(cx + r * math.cos(a), cy - r * math.sin(a), width / 2)
    return union(band, cap(start), cap(end))


def five_point_star(cx, cy, outer, inner):
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        angle = math.radians(90 + 36 * i)
        points.append((cx + r * math.cos(angle), cy - r * math.sin(angle)))
    return polygon(points)


def chevron_pair(direction):
    """Two chevrons pointing left (-1) or right (+1), with a bar behind them."""
    def one(tip):
        back = tip - direction * 6
        return polyline([(back, 9), (tip, 16), (back, 23)], 3.2)
    centre = 16 + direction * 2
    bar = capsule(16 - direction * 9, 9, 16 - direction * 9, 23, 1.6)
    return union(one(centre), one(centre + direction * 6), bar)


def highlight_thumbnail_icons():
    folder = "common/overlay/highlights/resources/highlight-thumbnails/"
    shade = (0, 0, 0, 90)
    gauge = union(arc_band(16, 18, 9.5, 2.8, -30, 210), capsule(16, 18, 22.5, 11.5, 1.5), disc(16, 18, 2.6))
    heart = union(disc(12, 13, 5), disc(20, 13, 5), polygon([(7.3, 14.8), (24.7, 14.8), (16, 25)]))
    up = union(polygon([(16, 5.5), (22, 12.5), (10, 12.5)]), capsule(16, 12, 16, 15, 1.6))
    down = union(polygon([(16, 26.5), (22, 19.5), (10, 19.5)]), capsule(16, 17, 16, 20, 1.6))
    turn = union(arc_band(16, 16, 8.5, 2.8, 110, 20), polygon([(19.5, 10.5), (27.5, 9.0), (25.5, 17.0)]))
    g = union(arc_band(16, 16, 8.5, 3.0, 40, 320), capsule(17, 17, 24.2, 17, 1.5), capsule(22.8, 17, 22.8, 21.5, 1.5))
    icons = {"ic_thumbnails_highlight.png": five_point_star(16, 16.8, 10.5, 4.4),
             "ic_thumbnails_maxspeed.png": gauge,
             "ic_thumbnails_maxheartrate.png": heart,
             "ic_thumbnails_maxdec.png": chevron_pair(-1),
             "ic_thumbnails_maxacc.png": chevron_pair(1),
             "ic_thumbnails_maxverticalspeed.png": union(up, down),
             "ic_thumbnails_maxrates.png": turn,
             "ic_thumbnails_maxgforce.png": g}
    for name, shape in icons.items():
        draw(folder + name, (32, 32), [(outlined(shape, 1.0), shade), (shape, WHITE)])
    # In the story: a lime badge with a white film frame.
    film = union(minus(box(6, 7, 18, 17, 1.2), box(8.2, 9.2, 15.8, 14.8, 0.4)),
                 polygon([(10.5, 10), (14.5, 12), (10.5, 14)]))
    draw(folder + "ic_thumb_mystory.png", (24, 24),
         [(disc(12, 12, 11.5), (0, 0, 0, 70)), (disc(12, 12, 10.5), LIME), (film, WHITE)])


def highlight_thumbnails():
    highlight_thumbnail_icons()


# ---- Library pages: the empty-library pictures (600 x 300), a small world with a camera
# ---- (VIDEOS) or a photo (PHOTOS) standing on it ----

def empty_world(path, subject):
    earth = disc(300, 760, 520)
    # Their feet reach the picture's bottom edge, hidden behind the world where it is.
    hills = union(polygon([(120, 300), (230, 150), (320, 300)]), polygon([(230, 300), (340, 120), (450, 300)]),
                  polygon([(370, 300), (450, 175), (540, 300)]))
    snow = union(polygon([(340, 120), (322, 146), (333, 141), (340, 150), (348, 141), (358, 146)]),
                 polygon([(230, 150), (216, 170), (230, 164), (244, 170)]))
    sun = disc(470, 80, 30)
    clouds = union(capsule(95, 95, 150, 95, 14), disc(125, 84, 18), capsule(400, 45, 440, 45, 10), disc(420, 37, 13))
    def ground(x):
        return 760 - math.sqrt(520 ** 2 - (x - 300) ** 2) + 3
    trees = union(*[polygon([(x, ground(x) - h), (x - 11, ground(x)), (x + 11, ground(x))])
                    for x, h in ((168, 40), (190, 52), (432, 44))])
    layers = [(sun, (233, 240, 190, 255)), (clouds, (236, 236, 236, 255)), (hills, (200, 200, 200, 255)),
              (snow, WHITE), (earth, (226, 226, 226, 255)), (trees, (170, 185, 110, 255)),
              (ring(300, 760, 520, 3), (205, 205, 205, 255))]
    if subject == "video":
        body = box(262, 196, 322, 240, 5)
        lens = polygon([(322, 206), (346, 194), (346, 242), (322, 230)])
        layers += [(outlined(union(body, lens), 2), DIM), (union(body, lens), LIME), (disc(280, 208, 4), WHITE)]
    elif subject == "highlight":
        star = five_point_star(300, 200, 46, 20)
        layers += [(outlined(star, 2), DIM), (star, LIME)]
    elif subject == "sd":
        layers += sd_card_layers()
    elif subject == "story":
        # A strip of film with three frames, the middle one showing a star.
        strip = box(244, 186, 356, 238, 4)
        frames = union(*[box(250 + 34 * i, 196, 278 + 34 * i, 228, 1) for i in range(3)])
        holes = union(*[box(250 + 11 * i, 189, 256 + 11 * i, 193, 0.5) for i in range(10)],
                      *[box(250 + 11 * i, 231, 256 + 11 * i, 235, 0.5) for i in range(10)])
        layers += [(outlined(strip, 2), DIM), (minus(strip, union(frames, holes)), DIM), (frames, LIME),
                   (five_point_star(298, 212, 11, 4.6), WHITE)]
    else:
        frame = box(258, 178, 342, 244, 4)
        photo = box(264, 184, 336, 230, 1)
        mountain = union(polygon([(264, 230), (290, 200), (312, 230)]), polygon([(296, 230), (318, 210), (336, 230)]))
        layers += [(outlined(frame, 2), DIM), (frame, WHITE), (photo, LIME), (mountain, (120, 140, 40, 255)),
                   (disc(322, 196, 5), WHITE)]
    # Large: 2 x 2 samples are enough.
    picturekit.draw(os.path.join(HERE, path), (600, 300), layers, samples=2)


def library_pages():
    empty_world("empty_tabs/graphic_emptyworld_videos.png", "video")
    empty_world("empty_tabs/graphic_emptyworld_photos.png", "photo")


# ---- Video and HIGHLIGHTS pages: header buttons (40 x 40, four states: star, plus, share),
# ---- the grey action-bar buttons (24 x 24: plus, share, can) and the empty-page picture ----

def plus_sign(cx, cy, half, width):
    return union(capsule(cx - half, cy, cx + half, cy, width / 2), capsule(cx, cy - half, cx, cy + half, width / 2))


def share_sign(cx, cy, size, width):
    """A tray open at the top with an arrow leaving it upwards."""
    h = size / 2.0
    tray = polyline([(cx - h, cy - h * 0.1), (cx - h, cy + h), (cx + h, cy + h), (cx + h, cy - h * 0.1)], width)
    shaft = capsule(cx, cy + h * 0.35, cx, cy - h * 1.05, width / 2)
    head = polyline([(cx - h * 0.5, cy - h * 0.55), (cx, cy - h * 1.05), (cx + h * 0.5, cy - h * 0.55)], width)
    return union(tray, shaft, head)


def small_can(cx, cy, scale):
    def b(x0, y0, x1, y1, r=0.0):
        return box(cx + x0 * scale, cy + y0 * scale, cx + x1 * scale, cy + y1 * scale, r * scale)
    return union(minus(b(-6, -5, 6, 9, 1.5), b(-4.4, -3.4, 4.4, 7.4, 0.5)), b(-8, -7.5, 8, -5.9, 0.5),
                 b(-2.5, -10, 2.5, -7, 1))


ACTION_BAR_STATES = (("normal", GREY), ("mouseover", DIM), ("active", DARK), ("disable", (214, 214, 214, 255)))


def video_page_buttons():
    folder = "buttons/icons/"
    star = five_point_star(20, 20.5, 10, 4.2)
    for state, background, colour in PAGE_BUTTON_STATES:
        round_button = (disc(20, 20, 19.5), background)
        draw(folder + "bt_highlight_%s.png" % state, (40, 40), [round_button, (star, colour)])
        draw(folder + "bt_add_%s.png" % state, (40, 40), [round_button, (plus_sign(20, 20, 8, 2.4), colour)])
        draw(folder + "bt_exportshare_%s.png" % state, (40, 40), [round_button, (share_sign(20, 21, 14, 2.0), colour)])
    for state, colour in ACTION_BAR_STATES:
        draw(folder + "bt_actionbargrey_add_%s.png" % state, (24, 24), [(plus_sign(12, 12, 8, 2.2), colour)])
        draw(folder + "bt_actionbargrey_share_%s.png" % state, (24, 24), [(share_sign(12, 13, 14, 1.8), colour)])
        draw(folder + "bt_actionbargrey_delete_%s.png" % state, (24, 24), [(small_can(12, 12.5, 0.95), colour)])


def highlight_pages():
    video_page_buttons()
    empty_world("empty_tabs/graphic_emptyworld_highlights.png", "highlight")
# ---- Camera cards: the card's side button (28 x 28: normal, active, hover, pressed) and the
# ---- empty-card picture (600 x 300), a memory card standing on the small world ----

def sd_card_icon(colour):
    card = polygon([(7, 3), (19, 3), (23, 7), (23, 25), (7, 25)])
    pins = union(*[box(9.5 + 3.5 * i, 5.5, 11.5 + 3.5 * i, 10, 0.5) for i in range(3)])
    return [(minus(card, pins), colour)]


def sd_card_layers():
    card = polygon([(268, 168), (320, 168), (336, 184), (336, 248), (268, 248)])
    pins = union(*[box(276 + 12 * i, 176, 284 + 12 * i, 196, 1) for i in range(4)])
    return [(outlined(card, 2), DIM), (minus(card, pins), LIME)]


def camera_cards():
    for state, colour in (("normal", SIDE_NORMAL), ("active", SIDE_ACTIVE), ("hover", SIDE_HOVER),
                          ("pressed", SIDE_PRESSED)):
        draw("common/sidebar/icons/ic_menubar_sdcard_%s.png" % state, (28, 28), sd_card_icon(colour))
    empty_world("empty_tabs/graphic_emptyworld_SD.png", "sd")


# ---- Story editor side menu: the overlay chooser's row icons (44 x 44) and header icons
# ---- (24 x 24), the action icons of its rows (40 x 40, "ccc" grey at 50 % and 100 %) and the
# ---- soundtrack browser's folder icons (24 x 24) ----

CCC = (204, 204, 204, 255)
ROW_BADGE = (34, 34, 34, 255)


def overlay_row_icon(name, symbol):
    """A dark round badge with the overlay's symbol in lime."""
    draw("story/ic_mystorylist_overlay_%s.png" % name, (44, 44),
         [(disc(22, 22, 21), ROW_BADGE), (ring(22, 22, 21, 1.2), (85, 85, 85, 255)), (symbol, LIME)])


def overlay_row_icons():
    speed = union(arc_band(22, 24, 11, 3, -30, 210), capsule(22, 24, 29, 16.5, 1.6), disc(22, 24, 3))
    trace = union(polyline([(11, 31), (16, 22), (23, 27), (28, 17)], 2.4),
                  minus(union(disc(31, 13, 5), polygon([(27, 15), (35, 15), (31, 22)])), disc(31, 13, 2)),
                  disc(11, 31, 2.6))
    gforce = union(arc_band(22, 22, 10, 3.2, 40, 320), capsule(23, 23, 31, 23, 1.6), capsule(29.6, 23, 29.6, 28, 1.6))
    axes = union(capsule(22, 24, 22, 10, 1.4), polygon([(22, 7), (25.5, 12.5), (18.5, 12.5)]),
                 capsule(22, 24, 34, 30, 1.4), polygon([(36.5, 31.5), (30, 31.6), (33.2, 26)]),
                 capsule(22, 24, 10, 30, 1.4), polygon([(7.5, 31.5), (10.8, 26), (14, 31.6)]), disc(22, 24, 2.6))
    altitude = union(polygon([(8, 33), (18, 17), (23, 24), (27, 19), (36, 33)]),
                     capsule(31, 16, 31, 8, 1.3), polygon([(31, 5.5), (34.5, 10), (27.5, 10)]))
    heart = union(disc(17, 18, 6), disc(27, 18, 6), polygon([(11.2, 20.3), (32.8, 20.3), (22, 33)]))
    pulse = polyline([(9, 22), (16, 22), (19, 17), (23, 28), (26, 22), (35, 22)], 2.0)
    group = union(minus(box(9, 9, 26, 24, 2), box(11, 11, 24, 22, 1)), box(18, 20, 35, 35, 2))
    overlay_row_icon("speed", speed)
    overlay_row_icon("trailblazer", trace)
    overlay_row_icon("gforce", gforce)
    overlay_row_icon("3dgforce", axes)
    overlay_row_icon("altitude", altitude)
    draw("story/ic_mystorylist_overlay_heartrate.png", (44, 44),
         [(disc(22, 22, 21), ROW_BADGE), (ring(22, 22, 21, 1.2), (85, 85, 85, 255)), (heart, LIME),
          (pulse, ROW_BADGE)])
    overlay_row_icon("group", group)


def story_header_icons():
    # The action bar's overlay button while the chooser is open: a frame with a gauge corner.
    frame = minus(box(2, 4, 22, 20, 2), box(3.8, 5.8, 20.2, 18.2, 1))
    gauge = union(arc_band(8.5, 15.5, 3.6, 1.6, 0, 180), capsule(8.5, 15.5, 10.5, 13, 0.8))
    draw("story/actionbar/bt_actionbar_overlayon_pressed.png", (24, 24), [(union(frame, gauge), LIME)])
    back = union(polyline([(13, 6), (7, 12), (13, 18)], 2.2), capsule(8, 12, 18, 12, 1.1))
    draw("icons/story/bt_mystorylist_back.png", (24, 24), [(back, CCC)])


def chooser_action_icons():
    plus = plus_sign(20, 20, 7, 2.4)
    arrow = polyline([(17, 12.5), (24.5, 20), (17, 27.5)], 2.6)
    cross = union(capsule(15.5, 15.5, 24.5, 24.5, 1.2), capsule(24.5, 15.5, 15.5, 24.5, 1.2))
    for percent, alpha in (("50", 128), ("100", 255)):
        colour = CCC[:3] + (alpha,)
        draw("icons/ic_add_ccc_%s.png" % percent, (40, 40), [(ring(20, 20, 11, 1.6), colour), (plus, colour)])
        draw("icons/ic_arrow_ccc_%s.png" % percent, (40, 40), [(ring(20, 20, 11, 1.6), colour), (arrow, colour)])
        draw("icons/ic_delete_ccc_%s.png" % percent, (40, 40), [(ring(20, 20, 11, 1.6), colour), (cross, colour)])


def folder_icons():
    folder_shape = union(box(3, 7, 21, 19, 1.5), box(3, 5, 10, 9, 1.2))
    outline = minus(folder_shape, union(box(4.6, 10, 19.4, 17.4, 0.6), box(4.6, 6.6, 8.6, 10.5, 0.4)))
    draw("icons/story/ic_mystorylist_folder_notselected.png", (24, 24), [(outline, (153, 153, 153, 255))])
    draw("icons/story/ic_mystorylist_folder_selected.png", (24, 24), [(folder_shape, WHITE)])


def story_side_menu():
    overlay_row_icons()
    story_header_icons()
    chooser_action_icons()
    folder_icons()


# ---- Story: the soundtrack mark of the story strip's soundtrack row and the soundtrack list ----

def soundtrack_icon():
    """A pair of beamed eighth notes, light grey, 24 x 24."""
    heads = union(disc(7.5, 18, 3.2), disc(17.5, 16, 3.2))
    stems = union(capsule(10.2, 18, 10.2, 5.5, 1.0), capsule(20.2, 16, 20.2, 3.5, 1.0))
    beam = polygon([(9.2, 4.5), (21.2, 2.0), (21.2, 5.2), (9.2, 7.7)])
    draw("icons/story/bt_mystorylist_soundtrack.png", (24, 24), [(union(heads, stems, beam), (204, 204, 204, 255))])


# ---- Settings page: block icons (32 x 32: camera, desktop), the language notice icon
# ---- (24 x 24) and the radio-button indicators (32 x 32: normal, active, pressed) ----

def settings_icons():
    folder = "common/settings/icons/"
    body = minus(box(4, 9, 28, 26, 3.5), disc(16, 17.5, 6.2))
    camera = union(body, box(10, 6, 17, 10, 1.2), ring(16, 17.5, 4.2, 1.4), disc(23.5, 12.5, 1.2))
    draw(folder + "ic_settings_camera.png", (32, 32), [(camera, DIM)])
    screen = minus(box(3, 5, 29, 22, 2.5), box(5.5, 7.5, 26.5, 19.5, 0.8))
    stand = union(polygon([(13.5, 22), (18.5, 22), (19.5, 26), (12.5, 26)]), box(9, 25.5, 23, 27.5, 1))
    draw(folder + "ic_settings_desktop.png", (32, 32), [(union(screen, stand), DIM)])
    globe = union(ring(12, 12, 9, 1.4), ring(12, 12, 4.2, 1.2), capsule(3.5, 12, 20.5, 12, 0.7),
                  capsule(12, 3.5, 12, 20.5, 0.7))
    bubble = minus(disc(12, 12, 10.5), disc(12, 12, 9.2))
    draw(folder + "ic_settings_language.png", (24, 24), [(union(globe, bubble), LIME)])


def radio_indicators():
    folder = "common/controls/icons/"
    outer = disc(16, 16, 11)
    draw(folder + "ic_general_radiobutton_normal.png", (32, 32),
         [(outer, (204, 204, 204, 255)), (disc(16, 16, 9.5), WHITE)])
    draw(folder + "ic_general_radiobutton_active.png", (32, 32),
         [(outer, LIME), (disc(16, 16, 9.5), WHITE), (disc(16, 16, 5.5), LIME)])
    draw(folder + "ic_general_radiobutton_pressed.png", (32, 32),
         [(outer, (122, 169, 32, 255)), (disc(16, 16, 9.5), (219, 233, 143, 255))])


def settings_page():
    settings_icons()
    radio_indicators()
    chevron("icons/registration/ic_form_arrow_active.png", (16, 16), DIM)


# ---- Story editor: the empty-story picture (600 x 300), the header's delete button on the dark
# ---- header (40 x 40: normal, mouse over or pressed, disabled) and the action bar's buttons
# ---- (24 x 24: delete, sound on, sound off, mixed sound, overlay; normal, pressed, disabled) ----

DARK_HEADER_STATES = (("normal", (85, 85, 85, 255), CCC), ("mouseoverpressed", (102, 102, 102, 255), WHITE),
                      ("disable", (78, 78, 78, 255), (119, 119, 119, 255)))
STORY_BAR_STATES = (("normal", CCC), ("pressed", LIME), ("disable", (102, 102, 102, 255)))


def speaker(cx, cy):
    return union(box(cx - 8, cy - 3, cx - 4, cy + 3, 0.6), polygon([(cx - 5, cy - 3), (cx + 1, cy - 8),
                                                                  (cx + 1, cy + 8), (cx - 5, cy + 3)]))


def story_editor_pictures():
    empty_world("empty_tabs/graphic_emptyworld_mystory.png", "story")
    can = union(minus(box(14, 15, 26, 29, 1.5), box(15.6, 16.6, 24.4, 27.4, 0.5)),
                box(12, 12.5, 28, 14.1, 0.5), box(17.5, 10, 22.5, 13, 1),
                capsule(18, 18.5, 18, 25, 0.7), capsule(22, 18.5, 22, 25, 0.7))
    for state, background, colour in DARK_HEADER_STATES:
        draw("buttons/icons/bt_darkbg_delete_%s.png" % state, (40, 40), [(disc(20, 20, 19.5), background),
                                                                           (can, colour)])
    waves = union(arc_band(13, 12, 4, 1.6, -50, 50), arc_band(13, 12, 8, 1.6, -50, 50))
    cross = union(capsule(15.5, 8.5, 21.5, 15.5, 0.9), capsule(21.5, 8.5, 15.5, 15.5, 0.9))
    mark = union(capsule(19, 5.5, 19, 13, 1.2), disc(19, 17, 1.4))
    frame = minus(box(2, 4, 22, 20, 2), box(3.8, 5.8, 20.2, 18.2, 1))
    gauge = union(arc_band(8.5, 15.5, 3.6, 1.6, 0, 180), capsule(8.5, 15.5, 10.5, 13, 0.8))
    folder = "story/actionbar/"
    for state, colour in STORY_BAR_STATES:
        draw(folder + "bt_actionbar_delete_%s.png" % state, (24, 24), [(small_can(12, 12.5, 0.95), colour)])
        draw(folder + "bt_actionbar_soundon_%s.png" % state, (24, 24), [(union(speaker(11, 12), waves), colour)])
        draw(folder + "bt_actionbar_soundoff_%s.png" % state, (24, 24), [(union(speaker(11, 12), cross), colour)])
        draw(folder + "bt_actionbar_soundexclamation_%s.png" % state, (24, 24),
             [(union(speaker(11, 12), mark), colour)])
        if state != "pressed":
            draw(folder + "bt_actionbar_overlayon_%s.png" % state, (24, 24), [(union(frame, gauge), colour)])


# ---- Registration: the welcome and join pictures (600 x 240, drawn with 2 x 2 samples) ----

LIGHT = (234, 234, 234, 255)
PALE_LIME = (222, 235, 152, 255)


def registration_welcome():
    """The camera on a light stage, with a film strip running behind it."""
    strip = box(60, 150, 540, 196, 6)
    holes = union(*[box(78 + 36 * i, 158, 94 + 36 * i, 166, 2) for i in range(13)],
                  *[box(78 + 36 * i, 180, 94 + 36 * i, 188, 2) for i in range(13)])
    body = box(210, 56, 390, 186, 22)
    lens_ring = ring(300, 121, 44, 10)
    lens = disc(300, 121, 30)
    shine = disc(286, 107, 8)
    button = box(340, 42, 372, 58, 5)
    draw_pictures("registration/graphic_registration_01welcome.png", (600, 240), [
        (box(40, 200, 560, 212, 6), LIGHT),
        (minus(strip, holes), GREY),
        (body, DARK),
        (button, DIM),
        (lens_ring, LIME),
        (lens, DIM),
        (shine, (255, 255, 255, 200)),
        (disc(232, 76, 6), LIME),
    ])


def person(cx, top, scale):
    head = disc(cx, top + 22 * scale, 20 * scale)
    shoulders = box(cx - 40 * scale, top + 50 * scale, cx + 40 * scale, top + 120 * scale, 34 * scale)
    return union(head, shoulders)


def registration_signup():
    """Three people, the one in front in lime, under a speech bubble."""
    bubble = union(box(246, 14, 354, 58, 14), polygon([(286, 56), (300, 72), (304, 56)]))
    check = polyline([(282, 36), (294, 46), (318, 26)], 6)
    draw_pictures("registration/graphic_registration_02signup.png", (600, 240), [
        (box(40, 214, 560, 226, 6), LIGHT),
        (person(200, 90, 1.0), GREY),
        (person(400, 90, 1.0), GREY),
        (person(300, 84, 1.1), LIME),
        (bubble, PALE_LIME),
        (check, DIM),
    ])


def draw_pictures(path, size, layers):
    picturekit.draw(os.path.join(HERE, path), size, layers, samples=2)


def registration():
    registration_welcome()
    registration_signup()


def main():
    app_icon()
    cursors()
    chevron("common/controls/icons/dropdown-menu-indicator.png", (12, 8), GREY)
    chevron("icons/registration/ic_form_arrow_normal.png", (16, 16), GREY)
    chevron("icons/registration/ic_form_arrow_opened.png", (16, 16), DIM, up=True)
    calendar("icons/registration/ic_form_calendar_normal.png", GREY)
    calendar("icons/registration/ic_form_calendar_active.png", DIM)
    fullscreen("icons/bt_photoburst_fullscreen_normal.png", False, (38, 38, 38, 160))
    fullscreen("icons/bt_photoburst_fullscreen_pressed.png", False, (38, 38, 38, 230))
    fullscreen("icons/bt_photoburst_fullscreenback_normal.png", True, (38, 38, 38, 160))
    fullscreen("icons/bt_photoburst_fullscreenback_pressed.png", True, (38, 38, 38, 230))
    widget_kit()
    side_bar()
    dialogs()
    media_views()
    highlight_thumbnails()
    library_pages()
    highlight_pages()
    camera_cards()
    story_side_menu()
    soundtrack_icon()
    settings_page()
    story_editor_pictures()
    registration()


if __name__ == "__main__":
    main()
