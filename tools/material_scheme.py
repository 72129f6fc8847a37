#!/usr/bin/env python3
"""Light and dark Material 3 colour schemes for Velmora's theme, computed from one seed colour.

The schemes are the "tonal spot" dynamic scheme (the default of Material You and of
Flutter's ColorScheme.fromSeed in Flutter 3.22), light and dark: five tonal palettes are
derived from the seed's hue in the HCT colour space (hue and chroma from CAM16, tone =
L*), and each colour role takes one tone of one palette, moved only where the standard
contrast requirements against its background would otherwise fail. Both schemes share
the palettes; the dark one takes other tones of them (for instance primary 80 instead
of 40, surface 6 instead of 98) and measures contrast against the brightest surface
(surfaceBright) where the light one uses the dimmest (surfaceDim).

    primary          hue of seed,        chroma 36
    secondary        hue of seed,        chroma 16
    tertiary         hue of seed + 60,   chroma 24
    neutral          hue of seed,        chroma 6
    neutral variant  hue of seed,        chroma 8
    error            hue 25,             chroma 84

Before it prints anything the script checks its colour science against reference values,
light and dark, published with the Material Color Utilities library and Flutter's
ColorScheme.fromSeed tests, and it stops if any of them differs.

The QML lines give each role both colours, chosen by the Theme singleton's `dark`
property:

    readonly property color primary: dark ? "#d3bcfd" : "#68548e"

Usage:
    tools/material_scheme.py                  check, then print both tables and the QML lines
    tools/material_scheme.py --qml            check, then print only the QML lines
    tools/material_scheme.py --write src/views/shell/Theme.qml
                                              check, then replace the generated block of
                                              that file (between the BEGIN/END markers)
    tools/material_scheme.py --seed 0xFF2196F3 ...   another seed (default 0xFF673AB7)

Python 3 standard library only.
"""

import argparse
import math
import os
import sys

DEFAULT_SEED = 0xFF673AB7

# ---------------------------------------------------------------------------------------
# sRGB, XYZ and L*
# ---------------------------------------------------------------------------------------

# Linear sRGB (0..100) to CIE XYZ (D65), and the D65 white.
SRGB_TO_XYZ = (
    (0.41233895, 0.35762064, 0.18051042),
    (0.2126, 0.7152, 0.0722),
    (0.01932141, 0.11916382, 0.95034478),
)
WHITE_D65 = (95.047, 100.0, 108.883)

# XYZ to the CAM16 cone space.
XYZ_TO_CAM16RGB = (
    (0.401288, 0.650173, -0.051461),
    (-0.250268, 1.204414, 0.045854),
    (-0.002079, 0.048952, 0.953127),
)

LAB_EPSILON = 216.0 / 24389.0
LAB_KAPPA = 24389.0 / 27.0


def mat_vec(m, v):
    return [m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] for i in range(3)]


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def mat_inverse(m):
    (a, b, c), (d, e, f), (g, h, i) = m
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return [
        [(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
        [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
        [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det],
    ]


def sign(x):
    return (x > 0) - (x < 0)


def round_half_up(x):
    # The reference implementations round halves away from zero; Python's round() would
    # round them to even and change a channel now and then.
    return math.floor(x + 0.5)


def linearized(channel):
    """sRGB channel 0..255 -> linear 0..100."""
    n = channel / 255.0
    if n <= 0.040449936:
        return n / 12.92 * 100.0
    return ((n + 0.055) / 1.055) ** 2.4 * 100.0


def delinearized_real(linear):
    """Linear 0..100 -> sRGB channel as a real number 0..255 (not clamped)."""
    n = linear / 100.0
    if n <= 0.0031308:
        d = n * 12.92
    else:
        d = 1.055 * n ** (1.0 / 2.4) - 0.055
    return d * 255.0


def delinearized(linear):
    return min(255, max(0, round_half_up(delinearized_real(linear))))


def argb_from_rgb(r, g, b):
    return 0xFF000000 | (r << 16) | (g << 8) | b


def argb_from_linrgb(linrgb):
    return argb_from_rgb(*(delinearized(c) for c in linrgb))


def linrgb_from_argb(argb):
    return [linearized((argb >> 16) & 255), linearized((argb >> 8) & 255), linearized(argb & 255)]


def _lab_f(t):
    return t ** (1.0 / 3.0) if t > LAB_EPSILON else (LAB_KAPPA * t + 16.0) / 116.0


def _lab_f_inverse(ft):
    ft3 = ft * ft * ft
    return ft3 if ft3 > LAB_EPSILON else (116.0 * ft - 16.0) / LAB_KAPPA


def y_from_lstar(lstar):
    return 100.0 * _lab_f_inverse((lstar + 16.0) / 116.0)


def lstar_from_y(y):
    return 116.0 * _lab_f(y / 100.0) - 16.0


def lstar_from_argb(argb):
    return lstar_from_y(mat_vec(SRGB_TO_XYZ, linrgb_from_argb(argb))[1])


def argb_from_lstar(lstar):
    c = delinearized(y_from_lstar(lstar))
    return argb_from_rgb(c, c, c)


def hex_argb(argb):
    return "#%06x" % (argb & 0xFFFFFF)


# ---------------------------------------------------------------------------------------
# CAM16 under the standard viewing conditions used by HCT
# ---------------------------------------------------------------------------------------


class ViewingConditions:
    """sRGB viewing: white D65, adapting luminance of a mid-grey page at 200 lux / pi,
    background L* 50, average surround, illuminant not discounted."""

    def __init__(self):
        white = WHITE_D65
        self.adapting_luminance = 200.0 / math.pi * y_from_lstar(50.0) / 100.0
        background_lstar = 50.0
        surround = 2.0
        la = self.adapting_luminance

        rgb_w = mat_vec(XYZ_TO_CAM16RGB, white)
        f = 0.8 + surround / 10.0
        if f >= 0.9:
            self.c = 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0)
        else:
            self.c = 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0)
        d = f * (1.0 - (1.0 / 3.6) * math.exp((-la - 42.0) / 92.0))
        d = min(1.0, max(0.0, d))
        self.nc = f
        self.rgb_d = [d * (100.0 / w) + 1.0 - d for w in rgb_w]

        k = 1.0 / (5.0 * la + 1.0)
        k4 = k ** 4
        k4f = 1.0 - k4
        self.fl = k4 * la + 0.1 * k4f * k4f * (5.0 * la) ** (1.0 / 3.0)
        self.fl_root = self.fl ** 0.25
        self.n = y_from_lstar(background_lstar) / white[1]
        self.z = 1.48 + math.sqrt(self.n)
        self.nbb = 0.725 / self.n ** 0.2
        self.ncb = self.nbb

        adapted_w = [
            adapt(self.fl * self.rgb_d[i] * rgb_w[i] / 100.0) for i in range(3)
        ]
        self.aw = (2.0 * adapted_w[0] + adapted_w[1] + 0.05 * adapted_w[2]) * self.nbb

        # Linear sRGB straight to the scaled, discounted cone responses that the
        # post-adaptation compression takes, and back.
        cone_from_linrgb = mat_mul(XYZ_TO_CAM16RGB, SRGB_TO_XYZ)
        self.scaled_discount_from_linrgb = [
            [self.fl / 100.0 * self.rgb_d[i] * cone_from_linrgb[i][j] for j in range(3)]
            for i in range(3)
        ]
        self.linrgb_from_scaled_discount = mat_inverse(self.scaled_discount_from_linrgb)


def adapt(component):
    """Post-adaptation non-linear compression of one scaled cone response."""
    p = abs(component) ** 0.42
    return sign(component) * 400.0 * p / (p + 27.13)


def unadapt(adapted):
    a = abs(adapted)
    base = max(0.0, 27.13 * a / (400.0 - a))
    return sign(adapted) * base ** (1.0 / 0.42)


VC = ViewingConditions()


class Cam16:
    def __init__(self, hue, chroma, j, q, m, s):
        self.hue, self.chroma, self.j, self.q, self.m, self.s = hue, chroma, j, q, m, s

    @staticmethod
    def from_argb(argb):
        scaled = mat_vec(VC.scaled_discount_from_linrgb, linrgb_from_argb(argb))
        ra, ga, ba = (adapt(c) for c in scaled)
        a = (11.0 * ra - 12.0 * ga + ba) / 11.0
        b = (ra + ga - 2.0 * ba) / 9.0
        u = (20.0 * ra + 20.0 * ga + 21.0 * ba) / 20.0
        p2 = (40.0 * ra + 20.0 * ga + ba) / 20.0

        hue = math.degrees(math.atan2(b, a)) % 360.0
        ac = p2 * VC.nbb
        j = 100.0 * (ac / VC.aw) ** (VC.c * VC.z)
        q = 4.0 / VC.c * math.sqrt(j / 100.0) * (VC.aw + 4.0) * VC.fl_root
        e_hue = 0.25 * (math.cos(math.radians(hue) + 2.0) + 3.8)
        p1 = 50000.0 / 13.0 * e_hue * VC.nc * VC.ncb
        t = p1 * math.hypot(a, b) / (u + 0.305)
        alpha = t ** 0.9 * (1.64 - 0.29 ** VC.n) ** 0.73
        chroma = alpha * math.sqrt(j / 100.0)
        m = chroma * VC.fl_root
        s = 50.0 * math.sqrt(alpha * VC.c / (VC.aw + 4.0))
        return Cam16(hue, chroma, j, q, m, s)


# ---------------------------------------------------------------------------------------
# HCT: from hue, chroma and tone to the sRGB colour
# ---------------------------------------------------------------------------------------

Y_FROM_LINRGB = SRGB_TO_XYZ[1]

# Linear values, 0..100, where a delinearized channel crosses k + 0.5 for k = 0..254:
# the points where the rounded 8-bit value changes.
CRITICAL_PLANES = [linearized(k + 0.5) for k in range(255)]


def _hue_of_linrgb(linrgb):
    ra, ga, ba = (adapt(c) for c in mat_vec(VC.scaled_discount_from_linrgb, linrgb))
    return math.atan2((ra + ga - 2.0 * ba) / 9.0, (11.0 * ra - 12.0 * ga + ba) / 11.0)


def _sanitize_radians(angle):
    return (angle + 8.0 * math.pi) % (2.0 * math.pi)


def _in_cyclic_order(a, b, c):
    return _sanitize_radians(b - a) < _sanitize_radians(c - a)


def _find_by_j(hue_radians, chroma, y):
    """Newton iteration on J for a colour inside the gamut; None when there is none."""
    j = math.sqrt(y) * 11.0
    t_inner = 1.0 / (1.64 - 0.29 ** VC.n) ** 0.73
    e_hue = 0.25 * (math.cos(hue_radians + 2.0) + 3.8)
    p1 = e_hue * (50000.0 / 13.0) * VC.nc * VC.ncb
    h_sin, h_cos = math.sin(hue_radians), math.cos(hue_radians)
    for round_no in range(5):
        j_norm = j / 100.0
        alpha = 0.0 if chroma == 0.0 or j == 0.0 else chroma / math.sqrt(j_norm)
        t = (alpha * t_inner) ** (1.0 / 0.9)
        ac = VC.aw * j_norm ** (1.0 / VC.c / VC.z)
        p2 = ac / VC.nbb
        gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * h_cos + 108.0 * t * h_sin)
        a, b = gamma * h_cos, gamma * h_sin
        ra = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0
        ga = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0
        ba = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0
        linrgb = mat_vec(VC.linrgb_from_scaled_discount, [unadapt(ra), unadapt(ga), unadapt(ba)])
        if min(linrgb) < 0:
            return None
        fnj = sum(k * c for k, c in zip(Y_FROM_LINRGB, linrgb))
        if fnj <= 0:
            return None
        if round_no == 4 or abs(fnj - y) < 0.002:
            if max(linrgb) > 100.01:
                return None
            return argb_from_linrgb(linrgb)
        # fn(j) grows about like j squared, so fn'(j) ~ 2 fn(j) / j.
        j -= (fnj - y) * j / (2.0 * fnj)
    return None


def _nth_vertex(y, n):
    """Vertex n (0..11) of the polygon where the plane of luminance y cuts the linear RGB
    cube, or None when that edge does not meet the plane inside the cube."""
    kr, kg, kb = Y_FROM_LINRGB
    coord_a = 0.0 if n % 4 <= 1 else 100.0
    coord_b = 0.0 if n % 2 == 0 else 100.0
    if n < 4:
        g, b = coord_a, coord_b
        r = (y - g * kg - b * kb) / kr
        return [r, g, b] if 0.0 <= r <= 100.0 else None
    if n < 8:
        b, r = coord_a, coord_b
        g = (y - r * kr - b * kb) / kg
        return [r, g, b] if 0.0 <= g <= 100.0 else None
    r, g = coord_a, coord_b
    b = (y - r * kr - g * kg) / kb
    return [r, g, b] if 0.0 <= b <= 100.0 else None


def _bisect_to_segment(y, target_hue):
    left = right = None
    left_hue = right_hue = 0.0
    uncut = True
    for n in range(12):
        mid = _nth_vertex(y, n)
        if mid is None:
            continue
        mid_hue = _hue_of_linrgb(mid)
        if left is None:
            left = right = mid
            left_hue = right_hue = mid_hue
            continue
        if uncut or _in_cyclic_order(left_hue, mid_hue, right_hue):
            uncut = False
            if _in_cyclic_order(left_hue, target_hue, mid_hue):
                right, right_hue = mid, mid_hue
            else:
                left, left_hue = mid, mid_hue
    return left, right


def _bisect_to_limit(y, target_hue):
    """The colour of luminance y and the target hue on the surface of the sRGB cube."""
    left, right = _bisect_to_segment(y, target_hue)
    left_hue = _hue_of_linrgb(left)
    for axis in range(3):
        if left[axis] == right[axis]:
            continue
        if left[axis] < right[axis]:
            l_plane = math.floor(delinearized_real(left[axis]) - 0.5)
            r_plane = math.ceil(delinearized_real(right[axis]) - 0.5)
        else:
            l_plane = math.ceil(delinearized_real(left[axis]) - 0.5)
            r_plane = math.floor(delinearized_real(right[axis]) - 0.5)
        for _ in range(8):
            if abs(r_plane - l_plane) <= 1:
                break
            m_plane = math.floor((l_plane + r_plane) / 2.0)
            coordinate = CRITICAL_PLANES[m_plane]
            t = (coordinate - left[axis]) / (right[axis] - left[axis])
            mid = [left[i] + (right[i] - left[i]) * t for i in range(3)]
            mid_hue = _hue_of_linrgb(mid)
            if _in_cyclic_order(left_hue, target_hue, mid_hue):
                right, r_plane = mid, m_plane
            else:
                left, left_hue, l_plane = mid, mid_hue, m_plane
    return [(left[i] + right[i]) / 2.0 for i in range(3)]


def hct_to_argb(hue, chroma, tone):
    """The sRGB colour with this hue and tone and the chroma closest to the one asked."""
    if chroma < 0.0001 or tone < 0.0001 or tone > 99.9999:
        return argb_from_lstar(tone)
    hue_radians = math.radians(hue % 360.0)
    y = y_from_lstar(tone)
    exact = _find_by_j(hue_radians, chroma, y)
    if exact is not None:
        return exact
    return argb_from_linrgb(_bisect_to_limit(y, hue_radians))


class Hct:
    def __init__(self, argb):
        cam = Cam16.from_argb(argb)
        self.argb = argb
        self.hue = cam.hue
        self.chroma = cam.chroma
        self.tone = lstar_from_argb(argb)


class TonalPalette:
    def __init__(self, hue, chroma):
        self.hue = hue
        self.chroma = chroma

    def tone(self, t):
        return hct_to_argb(self.hue, self.chroma, t)


# ---------------------------------------------------------------------------------------
# Contrast between tones
# ---------------------------------------------------------------------------------------


def _ratio_of_ys(y1, y2):
    lighter, darker = max(y1, y2), min(y1, y2)
    return (lighter + 5.0) / (darker + 5.0)


def ratio_of_tones(a, b):
    a = min(100.0, max(0.0, a))
    b = min(100.0, max(0.0, b))
    return _ratio_of_ys(y_from_lstar(a), y_from_lstar(b))


def _lighter(tone, ratio):
    """Lowest tone >= tone that reaches ratio, or None."""
    dark_y = y_from_lstar(tone)
    light_y = ratio * (dark_y + 5.0) - 5.0
    real = _ratio_of_ys(light_y, dark_y)
    if real < ratio and abs(real - ratio) > 0.04:
        return None
    # A little lighter than exact, so that gamut mapping cannot lose the ratio.
    value = lstar_from_y(light_y) + 0.4
    return value if 0.0 <= value <= 100.0 else None


def _darker(tone, ratio):
    """Highest tone <= tone that reaches ratio, or None."""
    light_y = y_from_lstar(tone)
    dark_y = (light_y + 5.0) / ratio - 5.0
    real = _ratio_of_ys(light_y, dark_y)
    if real < ratio and abs(real - ratio) > 0.04:
        return None
    value = lstar_from_y(dark_y) - 0.4
    return value if 0.0 <= value <= 100.0 else None


def prefers_light_foreground(tone):
    return round_half_up(tone) < 60


def foreground_tone(bg_tone, ratio):
    """The tone, lighter or darker than bg_tone, that best reaches ratio against it."""
    lighter = _lighter(bg_tone, ratio)
    lighter = 100.0 if lighter is None else lighter
    darker = _darker(bg_tone, ratio)
    darker = 0.0 if darker is None else darker
    lighter_ratio = ratio_of_tones(lighter, bg_tone)
    darker_ratio = ratio_of_tones(darker, bg_tone)
    if prefers_light_foreground(bg_tone):
        negligible = (
            abs(lighter_ratio - darker_ratio) < 0.1
            and lighter_ratio < ratio
            and darker_ratio < ratio
        )
        if lighter_ratio >= ratio or lighter_ratio >= darker_ratio or negligible:
            return lighter
        return darker
    if darker_ratio >= ratio or darker_ratio >= lighter_ratio:
        return darker
    return lighter


# ---------------------------------------------------------------------------------------
# The light and dark tonal-spot schemes at standard contrast
# ---------------------------------------------------------------------------------------

# Every accent and text colour must stand out from the highest surface: the dimmest
# one in the light scheme, the brightest one in the dark scheme.
HIGHEST_SURFACE = "highestSurface"


class Role:
    def __init__(self, palette, tones, background=None, ratio=None, pair=None, is_bg=False):
        self.palette = palette  # key into the scheme's palettes
        self.tones = tones  # (light, dark): the role's tone before any contrast adjustment
        self.background = background  # role this one is read against
        self.ratio = ratio  # contrast it needs against that background
        self.pair = pair  # (container role, accent role, minimum tone distance)
        self.is_bg = is_bg  # other roles are drawn on it

    def tone(self, dark):
        return self.tones[1 if dark else 0]


def _accent_pair(name):
    pair = (name + "Container", name, 10.0)
    on = "on" + name[0].upper() + name[1:]
    return {
        name: Role(name, (40, 80), HIGHEST_SURFACE, 4.5, pair, True),
        on: Role(name, (100, 20), name, 7.0),
        name + "Container": Role(name, (90, 30), HIGHEST_SURFACE, 1.0, pair, True),
        on + "Container": Role(name, (10, 90), name + "Container", 7.0),
    }


ROLES = {
    **_accent_pair("primary"),
    **_accent_pair("secondary"),
    **_accent_pair("tertiary"),
    **_accent_pair("error"),
    "background": Role("neutral", (98, 6), is_bg=True),
    "onBackground": Role("neutral", (10, 90), "background", 3.0),
    "surface": Role("neutral", (98, 6), is_bg=True),
    "onSurface": Role("neutral", (10, 90), HIGHEST_SURFACE, 7.0),
    "surfaceVariant": Role("neutralVariant", (90, 30), is_bg=True),
    "onSurfaceVariant": Role("neutralVariant", (30, 80), HIGHEST_SURFACE, 4.5),
    "surfaceDim": Role("neutral", (87, 6), is_bg=True),
    "surfaceBright": Role("neutral", (98, 24), is_bg=True),
    "surfaceContainerLowest": Role("neutral", (100, 4), is_bg=True),
    "surfaceContainerLow": Role("neutral", (96, 10), is_bg=True),
    "surfaceContainer": Role("neutral", (94, 12), is_bg=True),
    "surfaceContainerHigh": Role("neutral", (92, 17), is_bg=True),
    "surfaceContainerHighest": Role("neutral", (90, 22), is_bg=True),
    "inverseSurface": Role("neutral", (20, 90)),
    "inverseOnSurface": Role("neutral", (95, 20), "inverseSurface", 7.0),
    "inversePrimary": Role("primary", (80, 40), "inverseSurface", 4.5),
    "outline": Role("neutralVariant", (50, 60), HIGHEST_SURFACE, 3.0),
    "outlineVariant": Role("neutralVariant", (80, 30), HIGHEST_SURFACE, 1.0),
    "shadow": Role("neutral", (0, 0)),
    "scrim": Role("neutral", (0, 0)),
    "surfaceTint": Role("primary", (40, 80), is_bg=True),
}


class Scheme:
    def __init__(self, seed, dark=False):
        self.seed = seed
        self.dark = dark
        source = Hct(seed)
        self.source = source
        self.palettes = {
            "primary": TonalPalette(source.hue, 36.0),
            "secondary": TonalPalette(source.hue, 16.0),
            "tertiary": TonalPalette((source.hue + 60.0) % 360.0, 24.0),
            "neutral": TonalPalette(source.hue, 6.0),
            "neutralVariant": TonalPalette(source.hue, 8.0),
            "error": TonalPalette(25.0, 84.0),
        }
        self._tones = {}

    def tone(self, name):
        if name == HIGHEST_SURFACE:
            name = "surfaceBright" if self.dark else "surfaceDim"
        if name not in self._tones:
            self._tones[name] = self._solve_tone(ROLES[name])
        return self._tones[name]

    def _solve_tone(self, role):
        initial = float(role.tone(self.dark))
        if role.background is None:
            return initial
        bg_tone = self.tone(role.background)
        if role.pair is not None:
            return self._solve_pair(role, bg_tone)
        tone = initial
        if ratio_of_tones(bg_tone, tone) < role.ratio:
            tone = foreground_tone(bg_tone, role.ratio)
        if role.is_bg and 50.0 <= tone < 60.0:
            tone = 49.0 if ratio_of_tones(49.0, bg_tone) >= role.ratio else 60.0
        return tone

    def _solve_pair(self, role, bg_tone):
        """A container and its accent on the same background: each keeps its tone if it
        stands out enough; the accent then keeps at least `delta` tones from the
        container, and neither sits in the 50..59 zone where no text reads well."""
        nearer_name, farther_name, delta = role.pair
        nearer, farther = ROLES[nearer_name], ROLES[farther_name]
        # The accent is darker than its container in the light scheme, lighter in the
        # dark one.
        direction = 1.0 if self.dark else -1.0

        def settle(r):
            t = float(r.tone(self.dark))
            return t if ratio_of_tones(bg_tone, t) >= r.ratio else foreground_tone(bg_tone, r.ratio)

        n_tone, f_tone = settle(nearer), settle(farther)
        if (f_tone - n_tone) * direction < delta:
            f_tone = min(100.0, max(0.0, n_tone + delta * direction))
            if (f_tone - n_tone) * direction < delta:
                n_tone = min(100.0, max(0.0, f_tone - delta * direction))
        if 50.0 <= n_tone < 60.0:
            if self.dark:
                n_tone = 60.0
                f_tone = max(f_tone, n_tone + delta * direction)
            else:
                n_tone = 49.0
                f_tone = min(f_tone, n_tone + delta * direction)
        elif 50.0 <= f_tone < 60.0:
            f_tone = 60.0 if self.dark else 49.0
        return n_tone if role is nearer else f_tone

    def argb(self, name):
        return self.palettes[ROLES[name].palette].tone(self.tone(name))


# ---------------------------------------------------------------------------------------
# Reference values
# ---------------------------------------------------------------------------------------

# CAM16 of the sRGB primaries, white and black: j, chroma, hue, m, s, q.
CAM16_REFERENCE = {
    0xFFFF0000: (46.445, 113.357, 27.408, 89.494, 91.889, 105.988),
    0xFF00FF00: (79.331, 108.410, 142.139, 85.587, 78.604, 138.520),
    0xFF0000FF: (25.465, 87.230, 282.788, 68.867, 93.674, 78.481),
    0xFFFFFFFF: (100.0, 2.869, 209.492, 2.265, 12.068, 155.521),
    0xFF000000: (0.0, 0.0, 0.0, 0.0, 0.0, 0.0),
}

# Tones of palettes made from a colour's own hue and chroma, or from its hue and a fixed
# chroma: (seed, chroma or None for the seed's own) -> {tone: argb}. Pure blue's chroma
# (87) is out of gamut at most tones, so its palette runs through the gamut-mapping path.
PALETTE_REFERENCE = {
    (0xFF0000FF, None): {
        0: 0xFF000000, 3: 0xFF00003C, 10: 0xFF00006E, 20: 0xFF0001AC, 30: 0xFF0000EF,
        40: 0xFF343DFF, 50: 0xFF5A64FF, 60: 0xFF7C84FF, 70: 0xFF9DA3FF, 80: 0xFFBEC2FF,
        90: 0xFFE0E0FF, 95: 0xFFF1EFFF, 99: 0xFFFFFBFF, 100: 0xFFFFFFFF,
    },
    (0xFF0000FF, 16.0): {
        0: 0xFF000000, 10: 0xFF191A2C, 20: 0xFF2E2F42, 30: 0xFF444559, 40: 0xFF5C5D72,
        50: 0xFF75758B, 60: 0xFF8F8FA6, 70: 0xFFA9A9C1, 80: 0xFFC5C4DD, 90: 0xFFE1E0F9,
        95: 0xFFF1EFFF, 100: 0xFFFFFFFF,
    },
}

# Light tonal-spot schemes at standard contrast: seed -> {role: argb}.
SCHEME_REFERENCE = {
    # Flutter's ColorScheme.fromSeed(seedColor: Colors.blue)
    0xFF2196F3: {
        "primary": 0xFF36618E, "onPrimary": 0xFFFFFFFF,
        "primaryContainer": 0xFFD1E4FF, "onPrimaryContainer": 0xFF001D36,
        "secondary": 0xFF535F70, "onSecondary": 0xFFFFFFFF,
        "secondaryContainer": 0xFFD7E3F7, "onSecondaryContainer": 0xFF101C2B,
        "tertiary": 0xFF6B5778, "onTertiary": 0xFFFFFFFF,
        "tertiaryContainer": 0xFFF2DAFF, "onTertiaryContainer": 0xFF251431,
        "error": 0xFFBA1A1A, "onError": 0xFFFFFFFF,
        "errorContainer": 0xFFFFDAD6, "onErrorContainer": 0xFF410002,
        "outline": 0xFF73777F, "outlineVariant": 0xFFC3C7CF,
        "background": 0xFFF8F9FF, "onBackground": 0xFF191C20,
        "surface": 0xFFF8F9FF, "surfaceBright": 0xFFF8F9FF, "surfaceDim": 0xFFD8DAE0,
        "surfaceContainerLowest": 0xFFFFFFFF, "surfaceContainerLow": 0xFFF2F3FA,
        "surfaceContainer": 0xFFECEEF4, "surfaceContainerHigh": 0xFFE6E8EE,
        "surfaceContainerHighest": 0xFFE1E2E8, "onSurface": 0xFF191C20,
        "surfaceVariant": 0xFFDFE2EB, "onSurfaceVariant": 0xFF43474E,
        "inverseSurface": 0xFF2E3135, "inverseOnSurface": 0xFFEFF0F7,
        "inversePrimary": 0xFFA0CAFD, "shadow": 0xFF000000, "scrim": 0xFF000000,
        "surfaceTint": 0xFF36618E,
    },
    # A seed of very high chroma.
    0xFFFA2BEC: {
        "primary": 0xFF814C77, "onPrimary": 0xFFFFFFFF,
        "primaryContainer": 0xFFFFD7F3, "onPrimaryContainer": 0xFF340830,
        "secondary": 0xFF6E5868, "onSecondary": 0xFFFFFFFF,
        "secondaryContainer": 0xFFF8DAEE, "onSecondaryContainer": 0xFF271624,
        "tertiary": 0xFF815343, "onTertiary": 0xFFFFFFFF,
        "tertiaryContainer": 0xFFFFDBD0, "onTertiaryContainer": 0xFF321207,
        "error": 0xFFBA1A1A, "onError": 0xFFFFFFFF,
        "errorContainer": 0xFFFFDAD6, "onErrorContainer": 0xFF410002,
        "background": 0xFFFFF7F9, "onBackground": 0xFF201A1E,
        "surface": 0xFFFFF7F9, "onSurface": 0xFF201A1E,
        "surfaceVariant": 0xFFEEDEE7, "onSurfaceVariant": 0xFF4E444B,
        "outline": 0xFF80747B, "outlineVariant": 0xFFD2C2CB,
        "shadow": 0xFF000000, "scrim": 0xFF000000,
        "inverseSurface": 0xFF362E33, "inverseOnSurface": 0xFFFAEDF3,
        "inversePrimary": 0xFFF3B2E4,
    },
    # The Material 3 baseline seed.
    0xFF6750A4: {
        "primary": 0xFF65558F, "secondary": 0xFF625B71, "tertiary": 0xFF7E5260,
        "surface": 0xFFFDF7FF, "onSurface": 0xFF1D1B20,
    },
    0xFF0000FF: {
        "primary": 0xFF555992, "primaryContainer": 0xFFE0E0FF,
        "onPrimaryContainer": 0xFF11144B, "surface": 0xFFFBF8FF, "onSurface": 0xFF1B1B21,
        "onSecondary": 0xFFFFFFFF, "onTertiary": 0xFFFFFFFF, "onError": 0xFFFFFFFF,
    },
}


# Dark tonal-spot schemes at standard contrast: seed -> {role: argb}.
DARK_SCHEME_REFERENCE = {
    # Flutter's ColorScheme.fromSeed(seedColor: Colors.blue, brightness: Brightness.dark)
    0xFF2196F3: {
        "primary": 0xFFA0CAFD, "onPrimary": 0xFF003258,
        "primaryContainer": 0xFF194975, "onPrimaryContainer": 0xFFD1E4FF,
        "secondary": 0xFFBBC7DB, "onSecondary": 0xFF253140,
        "secondaryContainer": 0xFF3B4858, "onSecondaryContainer": 0xFFD7E3F7,
        "tertiary": 0xFFD6BEE4, "onTertiary": 0xFF3B2948,
        "tertiaryContainer": 0xFF523F5F, "onTertiaryContainer": 0xFFF2DAFF,
        "error": 0xFFFFB4AB, "onError": 0xFF690005,
        "errorContainer": 0xFF93000A, "onErrorContainer": 0xFFFFDAD6,
        "outline": 0xFF8D9199, "outlineVariant": 0xFF43474E,
        "background": 0xFF111418, "onBackground": 0xFFE1E2E8,
        "surface": 0xFF111418, "surfaceDim": 0xFF111418, "surfaceBright": 0xFF36393E,
        "surfaceContainerLowest": 0xFF0B0E13, "surfaceContainerLow": 0xFF191C20,
        "surfaceContainer": 0xFF1D2024, "surfaceContainerHigh": 0xFF272A2F,
        "surfaceContainerHighest": 0xFF32353A, "onSurface": 0xFFE1E2E8,
        "surfaceVariant": 0xFF43474E, "onSurfaceVariant": 0xFFC3C7CF,
        "inverseSurface": 0xFFE1E2E8, "inverseOnSurface": 0xFF2E3135,
        "inversePrimary": 0xFF36618E, "shadow": 0xFF000000, "scrim": 0xFF000000,
        "surfaceTint": 0xFFA0CAFD,
    },
    # A seed of very high chroma.
    0xFFFA2BEC: {
        "primary": 0xFFF3B2E4, "onPrimary": 0xFF4D1F47,
        "primaryContainer": 0xFF67355E, "onPrimaryContainer": 0xFFFFD7F3,
        "secondary": 0xFFDBBED1, "onSecondary": 0xFF3E2A39,
        "secondaryContainer": 0xFF554050, "onSecondaryContainer": 0xFFF8DAEE,
        "tertiary": 0xFFF5B9A5, "onTertiary": 0xFF4C2619,
        "tertiaryContainer": 0xFF663C2D, "onTertiaryContainer": 0xFFFFDBD0,
        "error": 0xFFFFB4AB, "onError": 0xFF690005,
        "errorContainer": 0xFF93000A, "onErrorContainer": 0xFFFFDAD6,
        "surface": 0xFF181216, "onSurface": 0xFFECDFE5,
        "surfaceVariant": 0xFF4E444B, "onSurfaceVariant": 0xFFD2C2CB,
        "outline": 0xFF9A8D95, "outlineVariant": 0xFF4E444B, "scrim": 0xFF000000,
        "inverseSurface": 0xFFECDFE5, "inverseOnSurface": 0xFF362E33,
        "inversePrimary": 0xFF814C77,
    },
    # The Material 3 baseline seed.
    0xFF6750A4: {
        "primary": 0xFFCFBDFE, "secondary": 0xFFCBC2DB, "tertiary": 0xFFEFB8C8,
        "surface": 0xFF141218, "onSurface": 0xFFE6E0E9,
    },
    0xFF0000FF: {
        "primary": 0xFFBEC2FF, "primaryContainer": 0xFF3E4278,
        "onPrimaryContainer": 0xFFE0E0FF, "onSecondary": 0xFF2E2F42,
        "onTertiary": 0xFF46263B, "onTertiaryContainer": 0xFFFFD8EE, "onError": 0xFF690005,
        "surface": 0xFF131318, "onSurface": 0xFFE4E1E9, "inverseSurface": 0xFFE4E1E9,
        "inverseOnSurface": 0xFF303036, "outlineVariant": 0xFF46464F,
    },
}


def check_references():
    """Returns the number of values compared and the list of mismatches."""
    failures = []
    compared = 0

    def expect_close(what, got, want, tol):
        nonlocal compared
        compared += 1
        if abs(got - want) > tol:
            failures.append("%s: got %.4f, want %.3f" % (what, got, want))

    def expect_argb(what, got, want):
        nonlocal compared
        compared += 1
        if got != want:
            failures.append("%s: got %s, want %s" % (what, hex_argb(got), hex_argb(want)))

    expect_close("Y of L* 50", y_from_lstar(50.0), 18.418, 0.001)
    expect_close("Y of L* 100", y_from_lstar(100.0), 100.0, 0.001)
    for argb, (j, chroma, hue, m, s, q) in CAM16_REFERENCE.items():
        cam = Cam16.from_argb(argb)
        for field, want in (("j", j), ("chroma", chroma), ("hue", hue), ("m", m), ("s", s),
                            ("q", q)):
            expect_close("CAM16 %s of %s" % (field, hex_argb(argb)), getattr(cam, field), want,
                         0.001)

    # HCT round trips: the solver must give back the very colour it was measured from.
    for argb in (0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF777777,
                 0xFF673AB7, 0xFF6750A4, 0xFFFA2BEC, 0xFF2196F3, 0xFF123456, 0xFFC7B446):
        h = Hct(argb)
        expect_argb("HCT round trip of %s" % hex_argb(argb),
                    hct_to_argb(h.hue, h.chroma, h.tone), argb)

    for (seed, chroma), tones in PALETTE_REFERENCE.items():
        h = Hct(seed)
        palette = TonalPalette(h.hue, h.chroma if chroma is None else chroma)
        for tone, want in tones.items():
            expect_argb("palette of %s chroma %s, tone %d" % (hex_argb(seed), chroma, tone),
                        palette.tone(tone), want)

    # The older (2021) scheme's primary palette keeps the seed's chroma, at least 48, and
    # gives the baseline seed back at tone 40.
    base = Hct(0xFF6750A4)
    expect_argb("2021 primary of #6750a4", TonalPalette(base.hue, max(48.0, base.chroma)).tone(40),
                0xFF6750A4)

    for dark, references in ((False, SCHEME_REFERENCE), (True, DARK_SCHEME_REFERENCE)):
        for seed, roles in references.items():
            scheme = Scheme(seed, dark)
            for role, want in roles.items():
                expect_argb("%s %s of seed %s" % ("dark" if dark else "light", role,
                                                  hex_argb(seed)), scheme.argb(role), want)
    return compared, failures


# ---------------------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------------------

QML_ORDER = [
    "primary", "onPrimary", "primaryContainer", "onPrimaryContainer",
    "secondary", "onSecondary", "secondaryContainer", "onSecondaryContainer",
    "tertiary", "onTertiary", "tertiaryContainer", "onTertiaryContainer",
    "error", "onError", "errorContainer", "onErrorContainer",
    "background", "onBackground",
    "surface", "onSurface", "surfaceVariant", "onSurfaceVariant",
    "surfaceDim", "surfaceBright",
    "surfaceContainerLowest", "surfaceContainerLow", "surfaceContainer",
    "surfaceContainerHigh", "surfaceContainerHighest",
    "inverseSurface", "inverseOnSurface", "inversePrimary",
    "outline", "outlineVariant", "shadow", "scrim", "surfaceTint",
]
assert sorted(QML_ORDER) == sorted(ROLES)

# QML reads a property named "on" + capital letter as a signal handler, so the Material
# "on" colours (content drawn on a role) are spelt contentOnX there.
QML_NAMES = {name: name for name in QML_ORDER}
QML_NAMES.update({name: "contentOn" + name[2:] for name in QML_ORDER
                  if name.startswith("on") and name[2].isupper()})
QML_NAMES["inverseOnSurface"] = "contentOnInverseSurface"

BEGIN_MARKER = "// BEGIN generated colours"
END_MARKER = "// END generated colours"


def qml_lines(light, dark, indent="    "):
    """The generated block: each role picks its dark or light colour by the singleton's
    `dark` property."""
    lines = [
        indent + BEGIN_MARKER,
        indent + "// Tonal-spot schemes from seed %s, dark and light, made by"
        % ("0x%08X" % light.seed),
        indent + "// tools/material_scheme.py. Edit the seed there and rerun it with --write;",
        indent + "// do not edit these by hand.",
    ]
    for name in QML_ORDER:
        lines.append('%sreadonly property color %s: dark ? "%s" : "%s"'
                     % (indent, QML_NAMES[name], hex_argb(dark.argb(name)),
                        hex_argb(light.argb(name))))
    lines.append(indent + END_MARKER)
    return lines


def print_table(scheme):
    src = scheme.source
    print("%s scheme, seed 0x%08X: hue %.2f, chroma %.2f, tone %.2f"
          % ("Dark" if scheme.dark else "Light", scheme.seed, src.hue, src.chroma, src.tone))
    print()
    print("%-24s %-28s %-15s %6s  %s" % ("role", "Theme.qml", "palette", "tone", "colour"))
    for name in QML_ORDER:
        role = ROLES[name]
        tone = scheme.tone(name)
        initial = role.tone(scheme.dark)
        note = "" if tone == initial else "  (moved from %d for contrast)" % initial
        print("%-24s %-28s %-15s %6.1f  %s%s" % (name, QML_NAMES[name], role.palette, tone,
                                                  hex_argb(scheme.argb(name)), note))


def write_block(path, light, dark):
    with open(path, encoding="utf-8") as f:
        text = f.read().split("\n")
    starts = [i for i, line in enumerate(text) if line.strip() == BEGIN_MARKER]
    ends = [i for i, line in enumerate(text) if line.strip() == END_MARKER]
    if len(starts) != 1 or len(ends) != 1 or ends[0] < starts[0]:
        sys.exit("%s: expected one '%s' ... '%s' block" % (path, BEGIN_MARKER, END_MARKER))
    begin, end = starts[0], ends[0]
    indent = text[begin][: len(text[begin]) - len(text[begin].lstrip())]
    text[begin:end + 1] = qml_lines(light, dark, indent)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(text))
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seed", default="0x%08X" % DEFAULT_SEED,
                        help="seed colour as 0xAARRGGBB or #rrggbb (default %(default)s)")
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--qml", action="store_true", help="print only the QML property lines")
    group.add_argument("--write", metavar="QML_FILE",
                       help="replace the generated block in this file")
    args = parser.parse_args()

    seed_text = args.seed.strip()
    seed = int(seed_text[1:], 16) if seed_text.startswith("#") else int(seed_text, 16)
    seed |= 0xFF000000

    compared, failures = check_references()
    if failures:
        print("Colour science does not match the reference values:", file=sys.stderr)
        for f in failures:
            print("  " + f, file=sys.stderr)
        return 1

    light, dark = Scheme(seed), Scheme(seed, dark=True)
    if args.write:
        write_block(args.write, light, dark)
        print("wrote %d colour roles, dark and light, to %s" % (len(QML_ORDER), args.write))
        return 0
    if not args.qml:
        print("Reference values: all %d match." % compared)
        print()
        print_table(light)
        print()
        print_table(dark)
        print()
    print("\n".join(qml_lines(light, dark)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
