// The page's side of the web reader: loads the issue (manifest.json, kova.dat and its loose
// files) with a progress bar, starts kova.js, and is the reader's screen, keyboard, mouse,
// sound, storage, tabs and downloads (the KovaPage calls of src/platform/web/*.cpp).
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const AudioCtor = window.AudioContext || window.webkitAudioContext;
  const kSettingsPrefix = 'Software\\KOVA\\KOVA\\';
  const kRate = 44100;

  // Event types in the order of the engine's EventType; windows as its WindowId.
  const T = { KeyDown: 0, MouseMove: 1, ButtonDown: 2, ButtonUp: 3, Wheel: 4, Activate: 5, Quit: 9 };
  const W = { None: 0, Main: 1, Splash: 2, Dialog: 3 };

  // Windows virtual-key codes of the keys the reader knows, by KeyboardEvent.code.
  const kKeyCodes = {
    Backspace: 0x08, Tab: 0x09, Enter: 0x0D, NumpadEnter: 0x0D, Escape: 0x1B, Space: 0x20,
    PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24, ArrowLeft: 0x25, ArrowUp: 0x26,
    ArrowRight: 0x27, ArrowDown: 0x28, Insert: 0x2D, Delete: 0x2E, ShiftLeft: 0x10,
    ShiftRight: 0x10, ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12,
    Pause: 0x13, CapsLock: 0x14,
  };
  function virtualKey(e) {
    // Letters and digits as the keyboard's layout names them, like the desktop's key symbols.
    if (e.key && e.key.length === 1 && /[a-z0-9]/i.test(e.key)) return e.key.toUpperCase().charCodeAt(0);
    let m = /^Key([A-Z])$/.exec(e.code) || /^Digit([0-9])$/.exec(e.code);
    if (m) return m[1].charCodeAt(0);
    if ((m = /^F([0-9]{1,2})$/.exec(e.code)) && +m[1] >= 1 && +m[1] <= 12) return 0x6F + +m[1];
    if ((m = /^Numpad([0-9])$/.exec(e.code))) return 0x60 + +m[1];
    return kKeyCodes[e.code] || 0;
  }

  const page = {
    events: [],
    frames: 0,          // frames presented so far
    frameTimes: [],     // performance.now() of the last presents
    openedLinks: [],    // every address handed to a new tab
    downloads: [],      // every file offered as a download
    boxes: [],          // every message box as "caption: text"
    audioBlocks: 0,     // blocks of the mixer's sound handed to WebAudio
    times: {},          // ms since the page loaded: issue, runtime, splash, firstFrame
    files: [],          // the issue's files, fetched: { name, data }
    exited: false,
    frameWidth: 640,
    frameHeight: 480,
  };
  window.KovaPage = page;

  // ------------------------------------------------------------ screen and layout

  const screen = $('screen');
  const screenCtx = screen.getContext('2d', { alpha: false });
  let image = null;

  // The largest 4:3 (frame-shaped) rectangle the window holds, sharp at whole scales.
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const w = window.innerWidth * dpr, h = window.innerHeight * dpr;
    const scale = Math.max(Math.min(w / page.frameWidth, h / page.frameHeight), 0.05);
    const whole = Math.floor(scale + 1e-6);
    const sharp = whole >= 1 && scale - whole < 1e-3;
    screen.style.width = (page.frameWidth * scale / dpr) + 'px';
    screen.style.height = (page.frameHeight * scale / dpr) + 'px';
    screen.classList.toggle('sharp', sharp);
  }
  window.addEventListener('resize', layout);

  page.mainWindow = function (title, shown) {
    if (title) document.title = title;
    if (shown === true) { screen.hidden = false; layout(); }
    if (shown === -1) screen.hidden = true;
  };
  page.present = function (rgba, width, height) {
    if (screen.width !== width || screen.height !== height) {
      screen.width = width; screen.height = height;
      page.frameWidth = width; page.frameHeight = height;
      image = null;
      layout();
    }
    if (!image) image = screenCtx.createImageData(width, height);
    image.data.set(rgba);
    screenCtx.putImageData(image, 0, 0);
    if (!page.frames) page.times.firstFrame = performance.now();
    page.frames++;
    page.frameTimes.push(performance.now());
    if (page.frameTimes.length > 2000) page.frameTimes.splice(0, 1000);
  };
  // Frame times of the last `count` presents (ms between them), for the page's frame counter.
  page.frameStats = function (count) {
    const t = page.frameTimes.slice(-count - 1);
    const gaps = [];
    for (let i = 1; i < t.length; i++) gaps.push(t[i] - t[i - 1]);
    gaps.sort((a, b) => a - b);
    const mean = gaps.reduce((a, b) => a + b, 0) / Math.max(gaps.length, 1);
    return { frames: page.frames, count: gaps.length, meanMs: mean,
             medianMs: gaps.length ? gaps[gaps.length >> 1] : 0 };
  };

  function putPixels(canvas, rgba, width, height) {
    canvas.width = width; canvas.height = height;
    const ctx = canvas.getContext('2d');
    const img = ctx.createImageData(width, height);
    img.data.set(rgba);
    ctx.putImageData(img, 0, 0);
  }
  page.splash = function (rgba, width, height) {
    const c = $('splash');
    if (!rgba) { c.hidden = true; return; }
    putPixels(c, rgba, width, height);  // transparent where the splash has no shape
    if (!page.times.splash) page.times.splash = performance.now();
    c.hidden = false;
  };
  page.dialog = function (caption, rgba, width, height) {
    const frame = $('dialog-frame');
    if (caption !== null) frame.querySelector('.caption').textContent = caption;
    if (width <= 0) { frame.hidden = true; return; }
    if (rgba) putPixels($('dialog'), rgba, width, height);
    else { $('dialog').width = width; $('dialog').height = height; }
    frame.hidden = false;
  };

  // ------------------------------------------------------------ cursors

  const cursors = {};
  page.defineCursor = function (shape, pixels, size, hotX, hotY) {
    const c = document.createElement('canvas');
    c.width = size; c.height = size;
    const ctx = c.getContext('2d');
    const img = ctx.createImageData(size, size);
    for (let i = 0; i < size * size; i++) {
      const v = pixels[i] === 2 ? 255 : 0;
      img.data.set([v, v, v, pixels[i] ? 255 : 0], i * 4);
    }
    ctx.putImageData(img, 0, 0);
    cursors[shape] = 'url(' + c.toDataURL('image/png') + ') ' + hotX + ' ' + hotY + ', auto';
  };
  page.setCursor = function (shape) {
    document.body.style.cursor = cursors[shape] || 'none';
  };

  // ------------------------------------------------------------ input

  function keyWindow() {
    if (!$('dialog-frame').hidden) return W.Dialog;
    if (!$('splash').hidden) return W.Splash;
    return W.Main;
  }
  let waiting = null;  // the wake-up of an idle wait, which input cuts short
  function push(type, win, vk, shift, x, y, buttons, wheel, minimised, alt) {
    if (page.events.length < 4096)
      page.events.push([type, win, vk, shift, x, y, buttons, wheel, minimised, alt || 0]);
    if (waiting) waiting();
  }
  page.takeEvent = function () { return page.events.shift() || null; };
  page.queueQuit = function () { push(T.Quit, W.Main, 0, 0, 0, 0, 0, 0, 0); };

  // Which window a pointer is over, and where in its pixels (clamped into the picture).
  function pointerTarget(e) {
    let win = W.Main, el = screen;
    if (!$('dialog-frame').hidden) { win = W.Dialog; el = $('dialog'); }
    else if (!$('splash').hidden && e.target === $('splash')) { win = W.Splash; el = $('splash'); }
    const r = el.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return null;
    const clamp = (v, n) => Math.min(Math.max(v, 0), n - 1);
    return { win,
             x: clamp(Math.floor((e.clientX - r.left) * el.width / r.width), el.width),
             y: clamp(Math.floor((e.clientY - r.top) * el.height / r.height), el.height) };
  }
  let buttons = 0;
  const kButtonBits = [1, 0x10, 2];  // left, middle, right as the engine's button bits

  function boxOpen() { return !$('box-shade').hidden; }

  window.addEventListener('keydown', function (e) {
    startSound();
    if (boxOpen()) return;  // the box takes its own keys
    if (e.code === 'F11') {
      e.preventDefault();
      page.fullScreen(document.fullscreenElement ? 0 : 1);
      return;
    }
    // The browser keeps its own shortcuts; of the Alt keys the reader takes Alt+Enter.
    const altEnter = e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter');
    if (e.ctrlKey || e.metaKey || (e.altKey && !altEnter)) return;
    const vk = virtualKey(e);
    if (!vk) return;
    e.preventDefault();
    push(T.KeyDown, keyWindow(), vk, e.shiftKey ? 1 : 0, 0, 0, buttons, 0, 0, altEnter ? 1 : 0);
  });
  window.addEventListener('mousemove', function (e) {
    const t = pointerTarget(e);
    if (t && !boxOpen()) push(T.MouseMove, t.win, 0, 0, t.x, t.y, buttons, 0, 0);
  });
  window.addEventListener('mousedown', function (e) {
    startSound();
    const bit = kButtonBits[e.button] || 0;
    const t = pointerTarget(e);
    if (!t || !bit || boxOpen()) return;
    e.preventDefault();
    buttons |= bit;
    push(T.ButtonDown, t.win, 0, 0, t.x, t.y, buttons, 0, 0);
  });
  window.addEventListener('mouseup', function (e) {
    const bit = kButtonBits[e.button] || 0;
    const t = pointerTarget(e);
    if (!t || !bit || !(buttons & bit) || boxOpen()) return;
    buttons &= ~bit;
    push(T.ButtonUp, t.win, 0, 0, t.x, t.y, buttons, 0, 0);
  });
  window.addEventListener('wheel', function (e) {
    const t = pointerTarget(e);
    if (!t || !e.deltaY || boxOpen()) return;
    e.preventDefault();
    // Toward the reader (scrolling down) is +1, as the engine counts it.
    push(T.Wheel, t.win, 0, 0, t.x, t.y, buttons, e.deltaY > 0 ? 1 : -1, 0);
  }, { passive: false });
  window.addEventListener('contextmenu', (e) => e.preventDefault());
  document.addEventListener('visibilitychange', function () {
    push(T.Activate, W.Main, 0, 0, 0, 0, buttons, 0, document.hidden ? 1 : 0);
  });

  // ------------------------------------------------------------ turns

  const channel = new MessageChannel();
  const atOnce = [];
  channel.port1.onmessage = () => { const f = atOnce.shift(); if (f) f(); };
  // kind 0: up to `waitMs` unless input comes first (an idle pump); 1: the next display
  // frame (or 100 ms, should the page be hidden and frames stop); 2: as soon as the browser
  // has had its turn.
  page.yieldTurn = function (kind, wake, waitMs) {
    if (kind === 2) {
      atOnce.push(wake);
      channel.port2.postMessage(0);
      return;
    }
    let done = false;
    const go = () => { if (!done) { done = true; waiting = null; wake(); } };
    if (kind === 1) {
      requestAnimationFrame(go);
      setTimeout(go, 100);
    } else {
      waiting = go;
      setTimeout(go, Math.max(waitMs, 1));
    }
  };
  page.fullScreen = function (want) {
    const on = !!document.fullscreenElement;
    if (want < 0 || !!want === on) return on;
    if (want) {
      if (!document.documentElement.requestFullscreen) return false;
      document.documentElement.requestFullscreen().catch(() => {});
    } else {
      document.exitFullscreen().catch(() => {});
    }
    return true;
  };

  // ------------------------------------------------------------ message box

  page.messageBox = function (text, caption) {
    page.boxes.push(caption + ': ' + text);
    return new Promise(function (resolve) {
      $('box-caption').textContent = caption;
      $('box-text').textContent = text;
      $('box-shade').hidden = false;
      const ok = $('box-ok');
      ok.focus();
      function close(e) {
        if (e.type === 'keydown' && !['Enter', 'NumpadEnter', 'Escape', 'Space'].includes(e.code)) return;
        e.preventDefault();
        ok.removeEventListener('click', close);
        window.removeEventListener('keydown', close, true);
        $('box-shade').hidden = true;
        resolve();
      }
      ok.addEventListener('click', close);
      window.addEventListener('keydown', close, true);
    });
  };

  // ------------------------------------------------------------ sound

  let audio = null, audioNext = 0, audioIsOpen = false, hintShown = false;
  function startSound() {
    if (!AudioCtor) return;
    if (!audio) {
      try { audio = new AudioCtor({ sampleRate: kRate }); } catch (err) { audio = new AudioCtor(); }
    }
    if (audio.state !== 'running') audio.resume();
    $('sound-hint').hidden = true;
  }
  page.audioOpen = function () {
    if (!AudioCtor) return false;
    audioIsOpen = true;
    if ((!audio || audio.state !== 'running') && !hintShown) {
      hintShown = true;
      $('sound-hint').hidden = false;
    }
    return true;
  };
  page.audioClose = function () { audioIsOpen = false; };
  page.audioWanted = function () {
    if (!audioIsOpen || !audio || audio.state !== 'running') return 0;
    const now = audio.currentTime;
    if (audioNext < now + 0.005) audioNext = now + 0.03;  // late: start again a little ahead
    // A hidden page gets a turn about once a second: it mixes further ahead.
    const target = document.hidden ? 1.5 : 0.16;
    const lead = audioNext - now;
    return lead < target * 0.6 ? Math.ceil((target - lead) * kRate) : 0;
  };
  page.audioPush = function (samples, frames) {
    if (!audio) return;
    const buffer = audio.createBuffer(2, frames, kRate);
    const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    for (let i = 0; i < frames; i++) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.start(audioNext);
    audioNext += frames / kRate;
    page.audioBlocks++;
  };
  page.soundState = () => (audio ? audio.state : 'none');

  // ------------------------------------------------------------ settings, links, downloads

  page.readSetting = function (name) {
    try {
      const v = window.localStorage.getItem(kSettingsPrefix + name);
      if (v === null || !/^[0-9]{1,10}$/.test(v) || +v > 4294967295) return null;
      return +v;
    } catch (err) {
      return null;  // storage refused (private mode, a file:// page)
    }
  };
  page.writeSetting = function (name, value) {
    try {
      window.localStorage.setItem(kSettingsPrefix + name, String(value));
      return true;
    } catch (err) {
      return false;
    }
  };
  page.openLink = function (address) {
    let url;
    try { url = new URL(address); } catch (err) { return false; }
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return false;
    page.openedLinks.push(url.href);
    // A new tab that cannot reach back into the magazine.
    window.open(url.href, '_blank', 'noopener,noreferrer');
    return true;
  };
  // A saved article's pictures (files beside it) written into the page itself, so the one
  // file downloaded shows them.
  // Bytes as a string of the same code units (0-255), and back: no decoding that could change them.
  function binary(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return text;
  }
  function withPictures(html, folder) {
    const kinds = { jpg: 'image/jpeg', jpeg: 'image/jpeg', png: 'image/png', bmp: 'image/bmp',
                    gif: 'image/gif' };
    const unescape = (v) => v.replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>')
                              .replace(/&#39;/g, "'").replace(/&amp;/g, '&');
    return html.replace(/(<img\b[^>]*?\bsrc=")([^"]*)(")/gi, function (all, head, src, tail) {
      const name = unescape(src);
      const ext = (/\.([A-Za-z]+)$/.exec(name) || [])[1];
      if (!ext || !kinds[ext.toLowerCase()] || /[\\/]/.test(name) || name.startsWith('.')) return all;
      let bytes;
      try { bytes = Module.FS.readFile(folder + '/' + name); } catch (err) { return all; }
      return head + 'data:' + kinds[ext.toLowerCase()] + ';base64,' + btoa(binary(bytes)) + tail;
    });
  }
  page.download = function (path, name) {
    let bytes;
    try { bytes = Module.FS.readFile(path); } catch (err) { return false; }
    const isHtml = /\.html?$/i.test(name);
    const type = isHtml ? 'text/html' : 'application/octet-stream';
    if (isHtml) {
      const folder = path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '.';
      const html = withPictures(binary(bytes), folder);
      bytes = Uint8Array.from(html, (c) => c.charCodeAt(0) & 255);
    }
    const href = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = href;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(href), 60000);
    page.downloads.push(name);
    return true;
  };

  // ------------------------------------------------------------ loading the issue

  function say(text) {
    $('loading').hidden = true;
    $('message').textContent = text;
    $('message').hidden = false;
  }

  // A loose file's name from the manifest: relative, plain components, no way out of the issue.
  function safeName(name) {
    if (typeof name !== 'string' || name.length === 0 || name.length > 255) return null;
    const parts = name.split(/[\\/]/);
    for (const p of parts)
      if (!p || p === '.' || p === '..' || !/^[A-Za-z0-9 ._~+-]+$/.test(p)) return null;
    return parts.join('/');
  }

  async function fetchIssue() {
    let names = ['kova.dat'];
    try {
      const r = await fetch('manifest.json', { cache: 'no-cache' });
      if (r.ok) {
        const m = await r.json();
        if (m && Array.isArray(m.files)) names = m.files.map((f) => safeName(f && f.name)).filter((n) => n);
      }
    } catch (err) { /* no manifest: kova.dat alone */ }
    names = [...new Set(names)].slice(0, 1000);
    const fill = $('bar-fill');
    for (let i = 0; i < names.length; i++) {
      const name = names[i];
      $('loading-text').textContent = 'Loading ' + name;
      let response;
      try { response = await fetch(name); } catch (err) { continue; }
      if (!response.ok) continue;  // the reader reports what is missing, as on the desktop
      const total = +response.headers.get('Content-Length') || 0;
      const chunks = [];
      let got = 0;
      if (response.body && response.body.getReader) {
        const reader = response.body.getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          chunks.push(value);
          got += value.length;
          const part = total ? Math.min(got / total, 1) : 0.5;
          fill.style.width = (100 * (i + part) / names.length).toFixed(1) + '%';
        }
      } else {
        chunks.push(new Uint8Array(await response.arrayBuffer()));
      }
      const data = new Uint8Array(got || chunks.reduce((a, c) => a + c.length, 0));
      let at = 0;
      for (const c of chunks) { data.set(c, at); at += c.length; }
      page.files.push({ name, data });
    }
    fill.style.width = '100%';
  }

  function writeIssue() {
    const FS = Module.FS;
    FS.mkdir('/issue');
    for (const f of page.files) {
      const parts = f.name.split('/');
      let dir = '/issue';
      for (let i = 0; i + 1 < parts.length; i++) {
        dir += '/' + parts[i];
        try { FS.mkdir(dir); } catch (err) { /* exists */ }
      }
      FS.writeFile('/issue/' + f.name, f.data);
    }
    page.files = [];
    FS.chdir('/issue');
  }

  page.readerEnded = function () {
    if (page.exited) return;
    page.exited = true;
    screen.hidden = true;
    $('sound-hint').hidden = true;
    if (audio) audio.close();
    say('KOVA has closed. Reload the page to read the issue again.');
  };

  function start() {
    if (typeof WebAssembly !== 'object' || !AudioCtor) {
      say('This magazine needs a browser with WebAssembly and Web Audio.');
      return;
    }
    // The reader compiles while the issue loads; it starts once both are there.
    const issue = fetchIssue();
    window.Module = {
      preRun: [function () {
        Module.addRunDependency('issue');
        issue.then(function () {
          page.times.issue = performance.now();
          writeIssue();
          Module.removeRunDependency('issue');
        }, function (err) { say('The issue could not be loaded: ' + err); });
      }],
      print: (t) => console.log(t),
      printErr: (t) => console.warn(t),
      onRuntimeInitialized: () => {
        page.times.runtime = performance.now();
        $('loading').hidden = true;
      },
      onExit: () => page.readerEnded(),
      onAbort: (what) => {
        page.exited = true;
        say('KOVA stopped: ' + what);
      },
    };
    const script = document.createElement('script');
    script.src = 'kova.js';
    script.onerror = () => say('The reader (kova.js) could not be loaded.');
    document.body.appendChild(script);
  }
  start();
})();
