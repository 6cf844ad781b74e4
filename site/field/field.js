// The ASCII field behind the web page: drifting clouds of dots, a cursor trail, emoji ripples on clicks, and a
// word the clouds condense into. Loading it defines `ambrelField(canvas)`; a canvas with the class "ascii" gets one.
//
// The page side measures, makes the word's shape and listens to input; the painter computes and draws the frames.
// Where the browser can hand a canvas to a worker, the painter runs there, with this same script as the worker's,
// so that the page's own thread spends nothing on the drift; elsewhere it runs on the page.
(function () {
  "use strict";
  const inWorker = typeof window === "undefined" && typeof importScripts === "function";
  // Outside a page and its painter (a server-side import) there is nothing to draw on.
  if (typeof window === "undefined" && !inWorker) return;
  const RAMP = " .:-=+*#%@";
  const DRIFT = " .:+*";
  const STEPS = 16;
  const INK = 0.85;
  const LIFE = 2.6;
  const RINGS = [[0, 1], [0.26, 0.42], [0.52, 0.22]];
  const TRAIL = 0.7;
  const STIR = 0.5;
  const Q = 4;
  const LAND = 1.8;
  const MELT = 4.8;
  const GONE = 7.2;
  const SKIP = "a, button, input, select, textarea, label, summary";
  const FONT = 'ui-monospace, "SF Mono", SFMono-Regular, Menlo, Consolas, monospace';
  const EMOJI_FONT = '"Apple Color Emoji", "Segoe UI Emoji", "Noto Color Emoji", sans-serif';

  const len = (x, y) => Math.hypot(x, y);
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

  function smile(x, y) {
    const face = Math.abs(len(x, y) - 1);
    const eyes = Math.abs(len(Math.abs(x) - 0.36, y + 0.3) - 0.1);
    const a = Math.atan2(x, y), s = 1.05, r = 0.56;
    const mouth = Math.abs(a) < s ? Math.abs(len(x, y) - r) : len(Math.abs(x) - Math.sin(s) * r, y - Math.cos(s) * r);
    return Math.min(face, eyes, mouth);
  }
  function heart(x, y) {
    const px = Math.abs(x * 0.62), py = 0.55 - y * 0.62;
    if (px + py > 1) return Math.abs(len(px - 0.25, py - 0.75) - Math.SQRT2 / 4) / 0.62;
    const t = 0.5 * Math.max(px + py, 0);
    return Math.sqrt(Math.min(px * px + (py - 1) ** 2, (px - t) ** 2 + (py - t) ** 2)) / 0.62;
  }
  const wave = (x, y) => Math.abs(len(x, y) - 1 - 0.07 * Math.sin(7 * Math.atan2(y, x)));
  function star(n, m) {
    const an = Math.PI / n, en = Math.PI / m;
    return (x, y) => {
      const a = Math.atan2(x, -y);
      const b = a - 2 * an * Math.floor(a / (2 * an)) - an;
      const p = len(x, y);
      const px = p * Math.cos(b) - Math.cos(an), py = p * Math.abs(Math.sin(b)) - Math.sin(an);
      const h = clamp(-(px * Math.cos(en) + py * Math.sin(en)), 0, Math.sin(an) / Math.sin(en));
      return len(px + Math.cos(en) * h, py + Math.sin(en) * h);
    };
  }
  function segment(px, py, ax, ay, bx, by) {
    const dx = bx - ax, dy = by - ay;
    const t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0, 1);
    return len(px - ax - t * dx, py - ay - t * dy);
  }
  function bubble(x, y0) {
    const y = y0 + 0.12;
    const qx = Math.abs(x) - 1.2 + 0.5, qy = Math.abs(y) - 0.8 + 0.5;
    const box = len(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - 0.5;
    const T = [[-0.7, 0.55], [-0.15, 0.55], [-0.85, 1.15]];
    let e = Infinity;
    const cross = [];
    for (let i = 0; i < 3; i++) {
      const [ax, ay] = T[i], [bx, by] = T[(i + 1) % 3];
      e = Math.min(e, segment(x, y, ax, ay, bx, by));
      cross.push((bx - ax) * (y - ay) - (by - ay) * (x - ax));
    }
    if (cross.every((c) => c >= 0) || cross.every((c) => c <= 0)) e = -e;
    const body = Math.min(box, e);
    const dots = Math.abs(Math.min(len(x + 0.45, y), len(x, y), len(x - 0.45, y)) - 0.12);
    return Math.min(Math.abs(body), dots);
  }
  const KINDS = [
    { emoji: "😊", text: ":)", shape: smile, reach: 1 },
    { emoji: "💜", text: "<3", shape: heart, reach: 1 },
    { emoji: "👋", text: "hi", shape: wave, reach: 1.1 },
    { emoji: "✨", text: "*", shape: star(4, 2.3), reach: 1.1 },
    { emoji: "💬", text: "lol", shape: bubble, reach: 1.6 },
    { emoji: "🎉", text: "yay", shape: star(10, 2.4), reach: 1.1 },
  ];

  function makeNoise() {
    const p = Array.from({ length: 256 }, (_, i) => i);
    for (let i = 255; i > 0; i--) {
      const j = Math.floor(Math.random() * (i + 1));
      [p[i], p[j]] = [p[j], p[i]];
    }
    const perm = new Uint8Array(512);
    for (let i = 0; i < 512; i++) perm[i] = p[i & 255];
    const G = [[1, 1], [-1, 1], [1, -1], [-1, -1], [1, 0], [-1, 0], [0, 1], [0, -1]];
    const F2 = (Math.sqrt(3) - 1) / 2, G2 = (3 - Math.sqrt(3)) / 6;
    const corner = (g, x, y) => {
      const t = 0.5 - x * x - y * y;
      if (t <= 0) return 0;
      const [gx, gy] = G[g & 7];
      return t ** 4 * (gx * x + gy * y);
    };
    return (xin, yin) => {
      const s = (xin + yin) * F2;
      const i = Math.floor(xin + s), j = Math.floor(yin + s);
      const t = (i + j) * G2;
      const x0 = xin - (i - t), y0 = yin - (j - t);
      const i1 = x0 > y0 ? 1 : 0, j1 = 1 - i1;
      const x1 = x0 - i1 + G2, y1 = y0 - j1 + G2, x2 = x0 - 1 + 2 * G2, y2 = y0 - 1 + 2 * G2;
      const ii = ((i % 256) + 256) % 256, jj = ((j % 256) + 256) % 256;
      return 70 * (corner(perm[ii + perm[jj]], x0, y0) + corner(perm[ii + i1 + perm[jj + j1]], x1, y1) + corner(perm[ii + 1 + perm[jj + 1]], x2, y2));
    };
  }

  // Paints the field on a canvas (the page's own, or the worker's stand-in for it) as the page side tells it:
  // "begin", "grid" (a new measurement), "shape" (the word's), "reduced", "ripple", "move", "out" and "stop".
  // Returns the function that takes those messages.
  function painter(canvas) {
    const ctx = canvas.getContext("2d");
    const now = () => performance.now() / 1000;
    const nextFrame = typeof requestAnimationFrame === "function" ? (f) => requestAnimationFrame(f) : (f) => setTimeout(() => f(performance.now()), 16);
    const cancelFrame = typeof cancelAnimationFrame === "function" ? (id) => cancelAnimationFrame(id) : (id) => clearTimeout(id);
    let noise = null, W = 0, H = 0, cw = 8, ch = 16, size = 14, cols = 0, rows = 0;
    let dither, lead, echo, stir, glyph, paints = [];
    let ripples = [], trail = [], kindIndex = 0, last = null;
    let shape = null, box = null, shown = 0, reduced = false;
    let raf = 0, lastDrawn = -1;

    function setGrid(grid) {
      ({ W, H, size, cw, ch } = grid);
      canvas.width = Math.round(W * grid.ratio);
      canvas.height = Math.round(H * grid.ratio);
      ctx.setTransform(grid.ratio, 0, 0, grid.ratio, 0, 0);
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      cols = Math.ceil(W / cw);
      rows = Math.ceil(H / ch);
      const n = cols * rows;
      dither = new Float32Array(n).map(() => Math.random() - 0.5);
      lead = new Float32Array(n);
      echo = new Float32Array(n);
      stir = new Float32Array(n);
      glyph = new Array(n).fill(" ");
      paints = Array.from({ length: STEPS }, (_, i) => `rgba(${grid.ink}, ${(((i + 1) / STEPS) * INK).toFixed(3)})`);
    }

    function coverage(px, py) {
      const { cover, gw, gh } = shape;
      const gx = (px - 2) / Q, gy = (py - 2) / Q;
      const x0 = Math.floor(gx), y0 = Math.floor(gy);
      if (x0 < -1 || y0 < -1 || x0 >= gw || y0 >= gh) return 0;
      const at = (x, y) => (x < 0 || y < 0 || x >= gw || y >= gh ? 0 : cover[y * gw + x]);
      const fx = gx - x0, fy = gy - y0;
      return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) + (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
    }

    function drift(x, y, t) {
      return 0.65 * noise(x * 0.0032 + t * 0.045, y * 0.0032 + t * 0.02) + 0.35 * noise(x * 0.0075 - t * 0.07, y * 0.0075 + t * 0.05);
    }

    function span(c, out, step, count) {
      return [clamp(Math.floor((c - out) / step), 0, count - 1), clamp(Math.ceil((c + out) / step), 0, count - 1)];
    }

    function runRipple(r, t) {
      const age = t - r.born;
      const fade = Math.pow(Math.max(0, 1 - age / LIFE), 1.4);
      const band = ch * 0.55;
      for (const [delay, strength] of RINGS) {
        const a = age - delay;
        if (a <= 0) continue;
        const radius = r.reach * (1 - (1 - Math.min(a / 1.7, 1)) ** 3) + 1;
        const amp = strength * fade * Math.min(a / 0.08, 1);
        const out = radius * 1.75 + band * 3;
        const [c0, c1] = span(r.x, out, cw, cols), [r0, r1] = span(r.y, out, ch, rows);
        for (let row = r0; row <= r1; row++)
          for (let col = c0; col <= c1; col++) {
            const dx = (col + 0.5) * cw - r.x, dy = (row + 0.5) * ch - r.y;
            const d = (r.kind.shape(dx / radius, dy / radius) * radius) / band;
            if (d > 3) continue;
            const g = amp * Math.exp(-d * d);
            const i = row * cols + col;
            if (delay === 0) {
              if (g > lead[i]) {
                lead[i] = g;
                glyph[i] = r.kind.text[col % r.kind.text.length];
              }
            } else echo[i] += g;
          }
      }
    }

    function runTrail(t) {
      while (trail.length && t - trail[0].born > TRAIL) trail.shift();
      stir.fill(0);
      for (const p of trail) {
        const k = 1 - (t - p.born) / TRAIL;
        if (k <= 0) continue;
        const amp = STIR * k * k, radius = ch * 1.4 * (0.45 + 0.55 * k);
        const [c0, c1] = span(p.x, radius, cw, cols), [r0, r1] = span(p.y, radius, ch, rows);
        for (let row = r0; row <= r1; row++)
          for (let col = c0; col <= c1; col++) {
            const dx = (col + 0.5) * cw - p.x, dy = (row + 0.5) * ch - p.y;
            const d = (dx * dx + dy * dy) / (radius * radius);
            if (d >= 1) continue;
            const i = row * cols + col;
            stir[i] = Math.max(stir[i], amp * (1 - d) ** 2);
          }
      }
    }

    function wordState(t) {
      if (!shape) return null;
      const s = reduced ? LAND : t - shown;
      if (s < 0 || s > GONE) return null;
      if (box.bottom < 0 || box.top > H) return null;
      const come = 1 - (1 - clamp(s / LAND, 0, 1)) ** 3;
      const melt = clamp((s - MELT) / (GONE - MELT), 0, 1);
      return { box, reveal: s < MELT ? come : 1 - melt, wobble: cw * (1.2 + 7 * (1 - come) + 9 * melt), sag: box.height * 0.22 * melt * melt };
    }

    function cloud(w, x, y, t) {
      const { box, wobble, sag, reveal } = w;
      const grow = wobble + ch;
      if (x < box.left - grow || x > box.right + grow || y < box.top - grow - sag || y > box.bottom + grow) return 0;
      const wx = noise(x * 0.005 + t * 0.22, y * 0.005) * wobble;
      const wy = noise(x * 0.005 + 31.7, y * 0.005 - t * 0.22) * wobble * 0.6 - sag;
      const k = coverage(x + wx - box.left, y + wy - box.top);
      if (k < 0.08) return 0;
      const patch = 0.5 + 0.5 * noise(x * 0.006 - t * 0.05, y * 0.006 + 17.3);
      const on = clamp((reveal * 1.3 - patch) / 0.3, 0, 1);
      const body = clamp((k - 0.12) / 0.5, 0, 1);
      return body * body * (3 - 2 * body) * on * (0.85 + 0.35 * (1 - patch));
    }

    function frame(t) {
      while (ripples.length && t - ripples[0].born > LIFE) ripples.shift();
      lead.fill(0);
      echo.fill(0);
      for (const r of ripples) runRipple(r, t);
      runTrail(t);
      const buckets = Array.from({ length: STEPS }, () => []);
      const word = wordState(t);
      for (let row = 0; row < rows; row++)
        for (let col = 0; col < cols; col++) {
          const i = row * cols + col, x = (col + 0.5) * cw, y = (row + 0.5) * ch;
          if (lead[i] > 0.5) {
            buckets[Math.round((0.35 + 0.65 * Math.min(lead[i], 1)) * 15)].push(i);
            continue;
          }
          let d = clamp((drift(x, y, t) - 0.05) / 0.6, 0, 1);
          const w = word ? cloud(word, x, y, t) : 0;
          d = Math.max(d, w);
          const wake = Math.min(echo[i] + 0.6 * lead[i], 0.75);
          let b = -1;
          if (wake > d * 0.4 && wake > 0.08) {
            glyph[i] = RAMP[1 + Math.floor(wake * 8)];
            b = Math.round((0.12 + 0.6 * wake) * 15);
          } else if (stir[i] > 0.03 && stir[i] > d * 0.3 && stir[i] * 3 > dither[i] + 0.5) {
            const lift = Math.min(d * 0.5 + stir[i], 1);
            glyph[i] = DRIFT[Math.min(4, 1 + Math.floor(lift * 6))];
            b = Math.round((0.08 + 0.5 * lift) * 15);
          } else if (d * 0.9 > dither[i] + 0.5) {
            glyph[i] = DRIFT[Math.min(4, 1 + Math.floor(d * 4))];
            b = Math.round((0.06 + Math.max(0.26 * Math.min(d, 1), 0.36 * w)) * 15);
          }
          if (b >= 0) buckets[b].push(i);
        }
      ctx.clearRect(0, 0, W, H);
      ctx.font = `500 ${size}px ${FONT}`;
      for (let b = 0; b < STEPS; b++) {
        if (!buckets[b].length) continue;
        ctx.fillStyle = paints[b];
        for (const i of buckets[b]) ctx.fillText(glyph[i], ((i % cols) + 0.5) * cw, (Math.floor(i / cols) + 0.5) * ch);
      }
      for (const r of ripples) pop(r, t);
    }

    function pop(r, t) {
      const a = t - r.born;
      if (a > 1.6) return;
      const k = Math.min(a / 0.32, 1) - 1;
      const scale = 1 + 2.7 * k ** 3 + 1.7 * k * k;
      ctx.save();
      ctx.globalAlpha = a < 0.9 ? 1 : Math.max(0, 1 - (a - 0.9) / 0.7);
      ctx.translate(r.x, r.y - a * 22);
      ctx.scale(scale, scale);
      ctx.font = `${size * 2.6}px ${EMOJI_FONT}`;
      ctx.fillText(r.kind.emoji, 0, 0);
      ctx.restore();
    }

    function showing(t) {
      return !!shape && !reduced && t >= shown - 0.5 && t <= shown + GONE;
    }

    function loop(ms) {
      raf = nextFrame(loop);
      const t = ms / 1000;
      if (!ripples.length && !trail.length && !showing(t) && (t - lastDrawn) * 1000 < 40) return;
      lastDrawn = t;
      frame(t);
    }

    function start() {
      cancelFrame(raf);
      trail = [];
      shown = now() + 0.3;
      if (reduced) frame(0);
      else raf = nextFrame(loop);
    }

    function ripple(x, y) {
      if (ripples.length > 5) ripples.shift();
      const kind = KINDS[kindIndex];
      kindIndex = (kindIndex + 1) % KINDS.length;
      const t = now();
      ripples.push({ x, y, kind, born: t, reach: clamp(Math.min(W, H) * 0.24, 110, 240) * kind.reach });
      if (shape && t - shown > GONE) shown = t + 0.15;
    }

    function move(x, y) {
      const t = now();
      if (last) {
        const steps = Math.min(Math.floor(len(x - last.x, y - last.y) / (cw * 0.8)), 60);
        for (let s = 1; s < steps; s++) {
          const f = s / steps;
          trail.push({ x: last.x + (x - last.x) * f, y: last.y + (y - last.y) * f, born: last.born + (t - last.born) * f });
        }
      }
      last = { x, y, born: t };
      trail.push(last);
      if (trail.length > 240) trail.splice(0, trail.length - 240);
    }

    return (m) => {
      if (m.shape !== undefined) ({ shape, box } = m);
      switch (m.type) {
        case "begin":
          noise = makeNoise();
          ripples = [];
          kindIndex = 0;
          last = null;
          reduced = m.reduced;
          setGrid(m.grid);
          start();
          break;
        case "grid":
          setGrid(m.grid);
          if (reduced) frame(0);
          break;
        case "shape":
          if (m.condense) shown = now() + 0.3;
          if (reduced) frame(0);
          break;
        case "reduced":
          reduced = m.reduced;
          start();
          break;
        case "ripple":
          ripple(m.x, m.y);
          break;
        case "move":
          move(m.x, m.y);
          break;
        case "out":
          last = null;
          break;
        case "stop":
          cancelFrame(raf);
          ctx.clearRect(0, 0, W, H);
          break;
      }
    };
  }

  if (inWorker) {
    let paint = null;
    self.onmessage = (e) => {
      if (e.data.type === "canvas") paint = painter(e.data.canvas);
      else paint?.(e.data);
    };
    return;
  }

  // Where this script was loaded from as a plain script, so that its painter can run in a worker of the same script.
  const ownScript = document.currentScript && document.currentScript.src;
  // Each canvas hands its drawing to a worker once, and that worker paints every field later made on it.
  const workers = new WeakMap();

  // In WebKit a worker that holds a handed-over canvas can freeze the page's thread, or end the page's process, as
  // it ends (and a worker ends once its canvas is collected): there the field is painted on the page.
  const ua = navigator.userAgent;
  const webKit = /AppleWebKit\//.test(ua) && !/Chrome\//.test(ua);

  function canPaintOffscreen() {
    if (webKit) return false;
    try {
      return typeof HTMLCanvasElement.prototype.transferControlToOffscreen === "function" && !!new OffscreenCanvas(1, 1).getContext("2d");
    } catch {
      return false;
    }
  }

  /** The function that takes the painter's messages for this canvas: a worker's when one can be had, else a painter on the page. */
  function painterFor(canvas, spawn) {
    let worker = workers.get(canvas);
    if (!worker && spawn && canPaintOffscreen()) {
      try {
        worker = spawn();
        const offscreen = canvas.transferControlToOffscreen();
        worker.postMessage({ type: "canvas", canvas: offscreen }, [offscreen]);
        workers.set(canvas, worker);
      } catch {
        // No worker to be had, or the canvas has been drawn on here before: it is painted here.
        worker?.terminate();
        worker = null;
      }
    }
    return worker ? (m) => worker.postMessage(m) : painter(canvas);
  }

  /**
   * Starts a field on the canvas. `spawn` makes a worker running this script (a bundler can name its own copy);
   * by default it is the script this page loaded, when it loaded one.
   */
  function ambrelField(canvas, spawn = ownScript ? () => new Worker(ownScript) : null) {
    const paint = painterFor(canvas, spawn);
    const probe = document.createElement("canvas").getContext("2d");
    const reduced = window.matchMedia("(prefers-reduced-motion: reduce)");
    const skip = canvas.getAttribute("data-skip");
    const skipSelector = skip ? `${SKIP}, ${skip}` : SKIP;
    let holder = document.querySelector("[data-ascii-word]");
    let grid = null, press = null, resizeRaf = 0, sizeWatch = null, stopped = false;

    function measure() {
      const W = document.documentElement.clientWidth;
      const size = W < 640 ? 12 : 14;
      probe.font = `500 ${size}px ${FONT}`;
      const ink = getComputedStyle(document.documentElement).getPropertyValue("--ascii").trim() || "139, 124, 246";
      return {
        W,
        H: window.innerHeight,
        ratio: Math.min(window.devicePixelRatio || 1, 2),
        size,
        cw: probe.measureText("M").width || size * 0.6,
        ch: Math.round(size * 1.35),
        ink,
      };
    }

    /** The word's shape and where its holder stands, as the painter takes them. */
    function wordShape() {
      const none = { shape: null, box: null };
      if (!holder) return none;
      const style = getComputedStyle(holder);
      let text = (holder.textContent || "").trim();
      if (style.textTransform === "uppercase") text = text.toUpperCase();
      const box = holder.getBoundingClientRect();
      if (!text || box.width === 0 || box.height === 0) return none;
      probe.font = `${style.fontWeight} 100px ${style.fontFamily}`;
      const m = probe.measureText(text);
      const h100 = m.actualBoundingBoxAscent + m.actualBoundingBoxDescent || 100;
      const big = Math.min((100 * box.height * 0.92) / h100, (100 * box.width) / (m.width * 0.4));
      const squeeze = Math.min(1, box.width / ((m.width * big) / 100));
      const gw = Math.ceil(box.width / Q), gh = Math.ceil(box.height / Q);
      const sample = document.createElement("canvas");
      sample.width = gw;
      sample.height = gh;
      const g = sample.getContext("2d");
      g.scale(squeeze / Q, 1 / Q);
      g.font = `${style.fontWeight} ${big}px ${style.fontFamily}`;
      g.textAlign = "center";
      g.textBaseline = "middle";
      g.fillText(text, box.width / 2 / squeeze, box.height / 2);
      const data = g.getImageData(0, 0, gw, gh).data;
      let cover = new Float32Array(gw * gh);
      for (let i = 0; i < cover.length; i++) cover[i] = data[i * 4 + 3] / 255;
      const R = Math.max(1, Math.round(grid.cw / Q));
      for (let pass = 0; pass < 2; pass++) cover = blur(blur(cover, gw, gh, R, true), gw, gh, R, false);
      const { left, top, right, bottom, height } = box;
      return { shape: { cover, gw, gh }, box: { left, top, right, bottom, height } };
    }

    function blur(src, gw, gh, R, across) {
      const out = new Float32Array(src.length);
      for (let y = 0; y < gh; y++)
        for (let x = 0; x < gw; x++) {
          let sum = 0;
          for (let k = -R; k <= R; k++) {
            const xx = across ? clamp(x + k, 0, gw - 1) : x, yy = across ? y : clamp(y + k, 0, gh - 1);
            sum += src[yy * gw + xx];
          }
          out[y * gw + x] = sum / (2 * R + 1);
        }
      return out;
    }

    const ripple = (x, y) => {
      if (!reduced.matches) paint({ type: "ripple", x, y });
    };
    const skipped = (target) => target instanceof Element && target.closest(skipSelector) !== null;
    const onDown = (e) => {
      if (!e.isPrimary || e.button !== 0 || skipped(e.target)) return;
      if (e.pointerType === "mouse") ripple(e.clientX, e.clientY);
      else press = { id: e.pointerId, x: e.clientX, y: e.clientY };
    };
    const onUp = (e) => {
      if (press && press.id === e.pointerId && len(e.clientX - press.x, e.clientY - press.y) < 12) ripple(e.clientX, e.clientY);
      press = null;
    };
    const onCancel = () => {
      press = null;
    };
    const onMove = (e) => {
      if (e.pointerType === "mouse" && !reduced.matches) paint({ type: "move", x: e.clientX, y: e.clientY });
    };
    const onOut = (e) => {
      if (!e.relatedTarget) paint({ type: "out" });
    };
    const onResize = () => {
      if (resizeRaf) return;
      resizeRaf = requestAnimationFrame(() => {
        resizeRaf = 0;
        grid = measure();
        paint({ type: "grid", grid, ...wordShape() });
      });
    };
    const onReduced = () => paint({ type: "reduced", reduced: reduced.matches });
    const watch = () => {
      sizeWatch?.disconnect();
      sizeWatch = null;
      if (!holder || typeof ResizeObserver === "undefined") return;
      sizeWatch = new ResizeObserver(() => paint({ type: "shape", ...wordShape() }));
      sizeWatch.observe(holder);
    };

    const listeners = [
      [window, "pointerdown", onDown],
      [window, "pointerup", onUp],
      [window, "pointercancel", onCancel],
      [window, "pointermove", onMove],
      [window, "mouseout", onOut],
      [window, "resize", onResize],
      [reduced, "change", onReduced],
    ];
    for (const [target, type, handler] of listeners) target.addEventListener(type, handler);
    grid = measure();
    watch();
    paint({ type: "begin", grid, reduced: reduced.matches, ...wordShape() });

    return {
      word(target) {
        if (stopped) return;
        holder = target || null;
        watch();
        paint({ type: "shape", condense: true, ...wordShape() });
      },
      stop() {
        stopped = true;
        for (const [target, type, handler] of listeners) target.removeEventListener(type, handler);
        sizeWatch?.disconnect();
        cancelAnimationFrame(resizeRaf);
        paint({ type: "stop" });
      },
    };
  }

  window.ambrelField = ambrelField;
  for (const canvas of document.querySelectorAll("canvas.ascii")) ambrelField(canvas);
})();
