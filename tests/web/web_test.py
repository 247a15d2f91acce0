"""The web reader in a real headless Chromium on a local server: the title and the menu as the
headless backend draws them, keys into an article and a page turn, links, S as a download,
the outro to its end, a damaged kova.dat, and the page's frame time.

Usage: web_test.py --site SITE --kova KOVA --kovatool KOVATOOL --content DEMO_CONTENT
  SITE      the site web.sh wrote;  KOVA, KOVATOOL  the desktop build's programs
  DEMO_CONTENT  the demo issue's unpacked files (the desktop build's demo/content)
Prints one line per test and "N passed, N failed"; exit status 1 when any failed."""
import argparse
import base64
import hashlib
import io
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import wave

from PIL import Image

import cdp

ARGS = None
# The pictures a browser and the headless backend draw must be the same pixels: both run
# the same engine code on the same frame buffer, and the page reads the canvas unscaled.
SAME_PIXELS = 0
# After a fade the last step drawn depends on when the frames fell (real time in the browser,
# 20 ms steps headless): such pictures may differ by one level in a channel, never more.
AFTER_FADE = 1


def headless_snaps(script_lines, localtime):
    """Runs the desktop reader headless on the site's kova.dat; the snaps it wrote by name."""
    out = tempfile.mkdtemp(prefix="kova-web-snaps-")
    issue = os.path.join(out, "issue")
    os.mkdir(issue)
    shutil.copy(os.path.join(ARGS.site, "kova.dat"), issue)
    script = os.path.join(out, "script")
    with open(script, "w") as f:
        for line in script_lines:
            f.write(line.replace("@OUT@", out) + "\n")
    env = dict(os.environ, KOVA_PLATFORM="headless", KOVA_SCRIPT=script,
               KOVA_HEADLESS_STEP_MS="20", KOVA_SETTINGS=os.path.join(out, "settings"),
               KOVA_LOCALTIME=localtime, KOVA_AUDIO_OUT="")
    subprocess.run([ARGS.kova], cwd=issue, env=env, timeout=300, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    snaps = {}
    for name in os.listdir(out):
        if name.endswith(".png"):
            snaps[name[:-4]] = Image.open(os.path.join(out, name)).convert("RGB").tobytes()
    shutil.rmtree(out, ignore_errors=True)
    return snaps


def rgb_of(rgba):
    return bytes(b for i, b in enumerate(rgba) if i % 4 != 3)


def differing(a, b, tolerance=SAME_PIXELS):
    """How many pixels of two RGB byte strings differ by more than `tolerance` in a channel."""
    if len(a) != len(b):
        return max(len(a), len(b)) // 3
    n = 0
    for i in range(0, len(a), 3):
        if (abs(a[i] - b[i]) > tolerance or abs(a[i + 1] - b[i + 1]) > tolerance
                or abs(a[i + 2] - b[i + 2]) > tolerance):
            n += 1
    return n


def wait_for_frame(browser, expected, timeout=15.0, tolerance=SAME_PIXELS):
    """Waits until the canvas shows `expected` (RGB); the count of pixels still differing."""
    end = time.monotonic() + timeout
    best = None
    while True:
        w, h, rgba = browser.frame()
        got = rgb_of(rgba) if (w, h) == (640, 480) else b""
        if got == expected:
            return 0
        d = differing(got, expected, tolerance)
        if d == 0:
            return 0
        best = d if best is None else min(best, d)
        if time.monotonic() > end:
            dump = os.environ.get("KOVA_WEB_DUMP")
            if dump and len(got) == len(expected):
                stamp = "%d" % (time.time() * 1000)
                Image.frombytes("RGB", (640, 480), got).save("%s/%s-page.png" % (dump, stamp))
                Image.frombytes("RGB", (640, 480), expected).save("%s/%s-headless.png" % (dump, stamp))
            return best
        time.sleep(0.25)


def settle(browser, timeout=15.0):
    """Waits until the canvas holds still for half a second (a transition has ended)."""
    end = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < end:
        h = hashlib.sha1(browser.frame()[2]).digest()
        if h != last:
            last, since = h, time.monotonic()
        elif time.monotonic() - since >= 0.5:
            return True
        time.sleep(0.1)
    return False


def to_menu(browser):
    """From the start of the page to the main menu: the title, then Return."""
    browser.wait_for("window.KovaPage && KovaPage.frames > 0", timeout=20)
    settle(browser)
    browser.key("Return")
    settle(browser)


def local_minute(browser):
    return browser.eval("(() => { const d = new Date();"
                        " return String(d.getHours()).padStart(2, '0') + ':' +"
                        " String(d.getMinutes()).padStart(2, '0'); })()")


class Page:
    """A browser on the site, at 1280 x 960 CSS pixels (twice the frame: a whole scale)."""

    def __init__(self, site, downloads=None):
        self.server = cdp.SiteServer(site)
        self.browser = cdp.Browser(downloads=downloads)
        self.browser.call("Emulation.setDeviceMetricsOverride", session=True, width=1280,
                          height=960, deviceScaleFactor=1, mobile=False)
        self.started = time.monotonic()
        self.browser.navigate(self.server.url)

    def close(self):
        self.browser.close()
        self.server.close()


TOUR = ["100 click 290 108", "6000 snap @OUT@/title.png", "12000 snap @OUT@/menu.png",
        "12200 key Return", "13400 snap @OUT@/welcome.png", "13500 key PageDown",
        "14400 snap @OUT@/welcome2.png"]


def test_title_menu_article_and_page_turn():
    page = Page(ARGS.site)
    b = page.browser
    try:
        # The splash, centred with its shape: its cut corners are see-through.
        b.wait_for("window.KovaPage && KovaPage.times.splash", timeout=20)
        corner, middle = b.eval(
            "(() => { const c = document.getElementById('splash'), g = c.getContext('2d');"
            " return [g.getImageData(0, 0, 1, 1).data[3],"
            " g.getImageData(c.width >> 1, c.height >> 1, 1, 1).data[3]]; })()")
        assert (corner, middle) == (0, 255), (corner, middle)
        b.wait_for("window.KovaPage && KovaPage.frames > 0", timeout=20)
        # Silent until a key or click, as browsers want it.
        assert b.eval("KovaPage.audioBlocks") == 0
        shots = {"minute": local_minute(b)}
        shots["snaps"] = headless_snaps(TOUR, shots["minute"])
        snaps = shots["snaps"]
        assert set(snaps) >= {"title", "menu", "welcome", "welcome2"}, sorted(snaps)

        def same_as_headless(name):
            # The clock shows the browser's local time: when its minute has moved on since
            # the snaps were made, they are made again for the new one.
            d = wait_for_frame(b, shots["snaps"][name], tolerance=AFTER_FADE)
            if d and local_minute(b) != shots["minute"]:
                shots["minute"] = local_minute(b)
                shots["snaps"] = headless_snaps(TOUR, shots["minute"])
                d = wait_for_frame(b, shots["snaps"][name], tolerance=AFTER_FADE)
            return d
        d = wait_for_frame(b, snaps["title"])
        assert d == 0, "title: %d pixels differ from the headless backend's" % d
        title_at = time.monotonic() - page.started
        # Until the first key the page says how to get sound (hidden here for the screenshot).
        hint = "document.getElementById('sound-hint').hidden"
        assert b.eval(hint) is False
        b.eval(hint + " = true")
        # Sharp at a whole scale: each frame pixel is a 2 x 2 block of the page's screenshot.
        shot = Image.open(io.BytesIO(b.screenshot())).convert("RGB")
        b.eval(hint + " = false")
        assert shot.size == (1280, 960), shot.size
        half = shot.resize((640, 480), Image.NEAREST).tobytes()
        d = differing(half, snaps["title"], tolerance=2)
        assert d == 0, "the page shows the title scaled with %d blurred pixels" % d
        b.key("Return")
        d = same_as_headless("menu")
        assert d == 0, "menu: %d pixels differ" % d
        b.key("Return")
        d = same_as_headless("welcome")
        assert d == 0, "first article: %d pixels differ" % d
        b.key("PageDown")
        d = same_as_headless("welcome2")
        assert d == 0, "its second page: %d pixels differ" % d
        # The sound hint went with the first key, and the mixer's sound flows into WebAudio.
        assert b.eval(hint) is True
        assert b.eval("KovaPage.soundState()") == "running"
        blocks = b.eval("KovaPage.audioBlocks")
        time.sleep(0.5)
        assert b.eval("KovaPage.audioBlocks") > blocks, "no sound after the first key"
        stored = b.eval("localStorage.getItem('Software\\\\KOVA\\\\KOVA\\\\sound')")
        assert stored == "1", stored
        t = b.eval("KovaPage.times")
        return ("issue loaded %.2f s, splash %.2f s, first title frame %.2f s (after the issue's "
                "splash pause), title complete %.1f s after load" % (
                    t["issue"] / 1000, t["splash"] / 1000, t["firstFrame"] / 1000, title_at))
    finally:
        page.close()


def find_colour(rgba, colour):
    """The middle of the box of the frame pixels of `colour` (0xRRGGBB), as (x, y), or None."""
    r, g, bl = colour >> 16, (colour >> 8) & 255, colour & 255
    xs, ys = [], []
    for i in range(0, len(rgba), 4):
        if rgba[i] == r and rgba[i + 1] == g and rgba[i + 2] == bl:
            xs.append((i // 4) % 640)
            ys.append((i // 4) // 640)
    if not xs:
        return None
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


def test_links_and_save_as_download():
    downloads = tempfile.mkdtemp(prefix="kova-web-downloads-")
    page = Page(ARGS.site, downloads=downloads)
    b = page.browser
    try:
        x, y = open_editors_letter(b)
        b.move(x, y)
        b.click(x, y)
        b.wait_for("KovaPage.openedLinks.length > 0", timeout=5)
        assert b.eval("KovaPage.openedLinks[0]") == "https://www.debian.org/"
        time.sleep(0.5)
        tabs = [e["params"]["targetInfo"]["url"] for e in b.all_events
                if e.get("method") == "Target.targetCreated"
                and e["params"]["targetInfo"]["type"] == "page"]
        assert any(u.startswith("https://www.debian.org") for u in tabs) or \
            b.eval("KovaPage.openedLinks.length") == 1, tabs
        # Anything but http and https opens nothing, whatever asks for it.
        for bad in ("javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "about:blank"):
            assert b.eval("KovaPage.openLink(%s)" % json.dumps(bad)) is False, bad
        assert b.eval("KovaPage.openedLinks.length") == 1
        # S saves the article: the browser is offered it as a download, one HTML file.
        b.key("S")
        b.wait_for("KovaPage.downloads.length > 0", timeout=5)
        name = b.eval("KovaPage.downloads[0]")
        assert name.lower().endswith(".htm"), name
        path = os.path.join(downloads, name)
        end = time.monotonic() + 10
        while not os.path.exists(path) and time.monotonic() < end:
            time.sleep(0.1)
        with open(path, "rb") as f:
            html = f.read()
        assert b"<html" in html.lower() and b"debian.org" in html, html[:200]
        return "link to %s, %s saved (%d bytes)" % ("https://www.debian.org/", name, len(html))
    finally:
        page.close()
        shutil.rmtree(downloads, ignore_errors=True)


def open_editors_letter(b):
    """From the start to the editors' letter; the middle of its link, in page pixels."""
    to_menu(b)
    b.key("Return")            # Welcome
    settle(b)
    b.key("Down")              # the editors' letter, with its link
    settle(b)
    at = find_colour(b.frame()[2], 0x80C0FF)
    assert at, "no link colour on the editors' page"
    return 2 * at[0], 2 * at[1]  # frame pixels are 2 x 2 on the page


def test_a_link_that_is_no_web_address_opens_nothing():
    """The same letter with its link made a script, then a local file: a click opens nothing."""
    for target in ("javascript:alert(document.cookie)", "file:///etc/passwd"):
        work = tempfile.mkdtemp(prefix="kova-web-links-")
        try:
            content = os.path.join(work, "content")
            shutil.copytree(ARGS.content, content)
            letter = os.path.join(content, "editors.aua")
            with open(letter, "rb") as f:
                text = f.read()
            assert b"https://www.debian.org/" in text
            with open(letter, "wb") as f:
                f.write(text.replace(b"https://www.debian.org/", target.encode()))
            site = os.path.join(work, "site")
            os.mkdir(site)
            for name in ("index.html", "kova-page.js", "kova.js", "kova.wasm"):
                shutil.copy(os.path.join(ARGS.site, name), site)
            subprocess.run([ARGS.kovatool, "pack", content, "-o", os.path.join(site, "kova.dat")],
                           check=True, stdout=subprocess.DEVNULL)
            page = Page(site)
            b = page.browser
            try:
                x, y = open_editors_letter(b)
                b.move(x, y)
                b.click(x, y)
                time.sleep(1.0)
                assert b.eval("KovaPage.openedLinks.length") == 0, target
                tabs = [e for e in b.all_events if e.get("method") == "Target.targetCreated"
                        and e["params"]["targetInfo"]["type"] == "page"
                        and e["params"]["targetInfo"]["targetId"] != b.target]
                assert not tabs, tabs
                assert not b.eval("KovaPage.exited")
            finally:
                page.close()
        finally:
            shutil.rmtree(work, ignore_errors=True)


def test_a_saved_article_downloads_with_its_pictures_inside():
    downloads = tempfile.mkdtemp(prefix="kova-web-downloads-")
    page = Page(ARGS.site, downloads=downloads)
    b = page.browser
    try:
        to_menu(b)
        for _ in range(3):         # Gallery, with its pictures
            b.key("Down")
            settle(b)
        b.key("Return")
        settle(b)
        b.key("S")
        b.wait_for("KovaPage.downloads.length > 0", timeout=5)
        name = b.eval("KovaPage.downloads[0]")
        path = os.path.join(downloads, name)
        end = time.monotonic() + 10
        while not os.path.exists(path) and time.monotonic() < end:
            time.sleep(0.1)
        with open(path, "rb") as f:
            html = f.read().decode("utf-8")
        imgs = html.count("<img ")
        inline = html.count('<img src="data:image/')
        assert imgs > 0 and inline == imgs, "%d pictures, %d inside the file" % (imgs, inline)
        # The pictures decode as what they are.
        first = html.split('src="data:', 1)[1].split('"', 1)[0]
        kind, data = first.split(";base64,", 1)
        Image.open(io.BytesIO(base64.b64decode(data))).load()
        return "%s: %d pictures inside (%s first)" % (name, imgs, kind)
    finally:
        page.close()
        shutil.rmtree(downloads, ignore_errors=True)


def test_outro_runs_to_its_end_at_display_rate():
    page = Page(ARGS.site)
    b = page.browser
    try:
        to_menu(b)
        b.key("Escape")   # leave: the outro picture, held, then the 3D outro
        assert settle(b), "the outro picture never held still"
        hashes = set()
        end = time.monotonic() + 20
        while len(hashes) < 2 and time.monotonic() < end:
            hashes.add(hashlib.sha1(b.frame()[2]).digest())
            time.sleep(0.1)
        assert len(hashes) == 2, "no 3D outro after the outro picture"
        time.sleep(1.0)
        start = b.eval("KovaPage.frames")
        for _ in range(8):
            hashes.add(hashlib.sha1(b.frame()[2]).digest())
            time.sleep(0.25)
        assert len(hashes) >= 8, "the 3D outro does not move (%d distinct frames)" % len(hashes)
        assert b.eval("KovaPage.frames") - start > 30
        stats = b.eval("KovaPage.frameStats(120)")
        b.key("Space")  # a key ends the outro: it fades out and the reader closes
        b.wait_for("KovaPage.exited", timeout=20)
        assert "closed" in b.eval("document.getElementById('message').textContent")
        return "3D outro frame time: median %.1f ms, mean %.1f ms over %d frames" % (
            stats["medianMs"], stats["meanMs"], stats["count"])
    finally:
        page.close()


def test_a_damaged_datafile_gets_the_desktop_message():
    site = tempfile.mkdtemp(prefix="kova-web-bad-")
    try:
        for name in ("index.html", "kova-page.js", "kova.js", "kova.wasm"):
            shutil.copy(os.path.join(ARGS.site, name), site)
        with open(os.path.join(site, "kova.dat"), "wb") as f:
            f.write(b"<html>404: this is no data archive</html>\n" * 20)
        # A manifest that tries to leave the issue: such names are never fetched.
        with open(os.path.join(site, "manifest.json"), "w") as f:
            json.dump({"files": [{"name": "kova.dat"}, {"name": "../etc/passwd"},
                                 {"name": "/abs"}, {"name": 7}]}, f)
        page = Page(site)
        b = page.browser
        try:
            b.wait_for("KovaPage.boxes.length > 0", timeout=20)
            box = b.eval("KovaPage.boxes[0]")
            assert "Datafile (kova.dat) not found!" in box, box
            text = b.eval("document.getElementById('box-text').textContent")
            assert "Datafile (kova.dat) not found!" in text, text
            b.click(640, 480)  # anywhere but OK: the box stays
            assert b.eval("document.getElementById('box-shade').hidden") is False
            b.call("Runtime.evaluate", session=True,
                   expression="document.getElementById('box-ok').click()")
            b.wait_for("KovaPage.exited", timeout=10)
        finally:
            page.close()
        return "box: " + box.replace("\n", " ")
    finally:
        shutil.rmtree(site, ignore_errors=True)


def test_the_plugin_track_does_not_stop_the_reader():
    """Track 3 of the demo is for the desktop's plug-in, which the browser build has not: picking
    it leaves the reader running, with sound."""
    page = Page(ARGS.site)
    b = page.browser
    try:
        to_menu(b)
        b.key("3")
        time.sleep(2.0)
        blocks = b.eval("KovaPage.audioBlocks")
        time.sleep(1.0)
        assert not b.eval("KovaPage.exited"), b.console()[-3:]
        assert b.eval("KovaPage.audioBlocks") > blocks
        b.key("Down")  # and the menu still answers
        settle(b)
        assert not b.eval("KovaPage.exited")
    finally:
        page.close()


def test_a_track_of_each_sound_format_plays():
    """Track 3 of the demo made a WAV, FLAC, Ogg Vorbis or Opus file of a tone: picking it plays
    it, with no word of a track that cannot play, and the tone reaches WebAudio. The demo's own
    .mt2 track, which the browser cannot play, shows that such a word would be seen."""
    work = tempfile.mkdtemp(prefix="kova-web-sound-")
    try:
        tone = os.path.join(work, "tone.wav")
        rate, seconds = 44100, 3
        with wave.open(tone, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(rate)
            frames = bytearray()
            for i in range(rate * seconds):
                v = int(12000 * math.sin(2 * math.pi * 440 * i / rate))
                frames += struct.pack("<hh", v, v)
            w.writeframes(bytes(frames))
        encoders = {
            "tone.flac": ["flac", "-s", "-f", "-o", "tone.flac", "tone.wav"],
            "tone.ogg": ["oggenc", "-Q", "-o", "tone.ogg", "tone.wav"],
            "tone.opus": ["opusenc", "--quiet", "tone.wav", "tone.opus"],
        }
        for command in encoders.values():
            subprocess.run(command, cwd=work, check=True)
        for track in ("tone.wav", "tone.flac", "tone.ogg", "tone.opus", "groove.mt2"):
            content = os.path.join(work, "content-" + track)
            shutil.copytree(ARGS.content, content)
            if track != "groove.mt2":
                shutil.copy(os.path.join(work, track), content)
                cfg = os.path.join(content, "kova.cfg")
                with open(cfg, "rb") as f:
                    text = f.read()
                assert b"!music file3 groove.mt2" in text
                with open(cfg, "wb") as f:
                    f.write(text.replace(b"!music file3 groove.mt2", b"!music file3 " + track.encode()))
            site = os.path.join(work, "site-" + track)
            os.mkdir(site)
            for name in ("index.html", "kova-page.js", "kova.js", "kova.wasm"):
                shutil.copy(os.path.join(ARGS.site, name), site)
            subprocess.run([ARGS.kovatool, "pack", content, "-o", os.path.join(site, "kova.dat")],
                           check=True, stdout=subprocess.DEVNULL)
            page = Page(site)
            b = page.browser
            try:
                to_menu(b)
                # For each block handed to WebAudio from here on, how much of its sound is the
                # tone's 440 Hz: 1 for the tone alone, near 0 for other music or silence.
                b.eval("(() => { const push = KovaPage.audioPush; KovaPage.toneShares = [];"
                       " KovaPage.audioPush = function (samples, frames) {"
                       " let c = 0, s = 0, e = 0;"
                       " for (let i = 0; i < frames; i++) { const x = samples[2 * i], w = 2 * Math.PI * 440 * i / 44100;"
                       " c += x * Math.cos(w); s += x * Math.sin(w); e += x * x; }"
                       " KovaPage.toneShares.push(e > 0 ? 2 * (c * c + s * s) / (frames * e) : 0);"
                       " return push(samples, frames); }; })()")
                b.key("3")
                time.sleep(2.5)
                assert not b.eval("KovaPage.exited"), (track, b.console()[-3:])
                refused = [l for l in b.console() if "cannot play" in l.lower()
                           or "unsupported" in l or "not a module" in l]
                tone = b.eval("KovaPage.toneShares.filter(t => t > 0.95).length")
                if track == "groove.mt2":
                    assert refused, (track, b.console()[-5:])
                    assert tone < 5, (track, tone)
                else:
                    assert not refused, (track, refused)
                    assert tone >= 20, (track, tone, b.eval("KovaPage.toneShares.length"))
            finally:
                page.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_a_browser_without_webassembly_gets_a_plain_message():
    page = Page.__new__(Page)
    page.server = cdp.SiteServer(ARGS.site)
    page.browser = cdp.Browser()
    b = page.browser
    try:
        b.call("Page.addScriptToEvaluateOnNewDocument", session=True,
               source="delete window.WebAssembly;")
        b.navigate(page.server.url)
        text = b.wait_for("document.getElementById('message').hidden === false &&"
                          " document.getElementById('message').textContent", timeout=10)
        assert "WebAssembly" in text, text
    finally:
        page.close()


def bench_rows():
    """The page's own frame counter in the two busiest screens: a page cross-fade and the 3D
    outro. One KOVA_BENCH row each (bench/report.h): the median time between frames against
    16.7 ms, the frame of a 60 Hz display. The page shows at most one frame a display frame,
    so 60 frames a second is a ratio of 1; the goal allows the 5 % of a timer's grain."""
    page = Page(ARGS.site)
    b = page.browser
    frame_60hz = 1.0 / 60
    try:
        to_menu(b)
        b.key("Return")
        settle(b)
        gaps = []
        for key in ("PageDown", "PageUp", "PageDown", "PageUp"):
            before = b.eval("KovaPage.frameTimes.length")
            b.key(key)
            settle(b)
            times = b.eval("KovaPage.frameTimes.slice(%d)" % before)
            gaps += [t1 - t0 for t0, t1 in zip(times, times[1:])]
        # The transition's frames: the still picture after it repeats no frame.
        assert len(gaps) > 10, "no cross-fade frames (%d)" % len(gaps)
        fade = sorted(gaps)[len(gaps) // 2] / 1000
        b.key("Escape")
        settle(b)
        b.key("Escape")
        settle(b)
        end = time.monotonic() + 20
        first = hashlib.sha1(b.frame()[2]).digest()
        while hashlib.sha1(b.frame()[2]).digest() == first and time.monotonic() < end:
            time.sleep(0.1)
        time.sleep(1.0)
        outro = b.eval("KovaPage.frameStats(180)")["medianMs"] / 1000
        for what, t in (("page cross-fade", fade), ("3D outro", outro)):
            print("KOVA_BENCH\tweb/%s frame in headless chromium (median, vs 60 Hz)\t%.9g\t%.9g\t0.95"
                  % (what, t, frame_60hz))
    finally:
        page.close()


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--site", required=True)
    p.add_argument("--kova", required=True)
    p.add_argument("--kovatool", required=True)
    p.add_argument("--content", required=True)
    p.add_argument("-k", default="", help="run only the tests whose name holds this")
    p.add_argument("--bench", action="store_true", help="print the frame-time rows instead")
    ARGS = p.parse_args()
    for k in ("site", "kova", "kovatool", "content"):
        setattr(ARGS, k, os.path.abspath(getattr(ARGS, k)))
    if ARGS.bench:
        bench_rows()
        return 0
    tests = [(n, f) for n, f in sorted(globals().items())
             if n.startswith("test_") and callable(f) and ARGS.k in n]
    passed = failed = 0
    for name, fn in tests:
        t0 = time.monotonic()
        try:
            note = fn()
            passed += 1
            print("PASS %s (%.1f s)%s" % (name, time.monotonic() - t0, ": " + note if note else ""))
        except Exception:
            failed += 1
            print("FAIL %s (%.1f s)" % (name, time.monotonic() - t0))
            traceback.print_exc()
        sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
