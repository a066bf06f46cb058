// The program output as the engine describes it, drawn on a canvas over a transparent
// background. The engine sends what it draws each frame (boxes, moves, opacities, laid-out text
// lines, picture ids); this page only draws it, so it never lays a text out on its own.
'use strict';

const query = new URLSearchParams(location.search);
const sceneFilter = query.get('scene') || '';
const key = new URLSearchParams(location.hash.slice(1)).get('key') || '';
const canvas = document.getElementById('output');
const context = canvas.getContext('2d');

// What the page shows and how it got there, for the people who check a browser source.
const state = {
  connected: false, instance: '', frame: -1, drawnFrame: -1, time: 0, received: 0, drawn: 0, dropped: 0, pending: 0,
  onAirSince: {}, output: null, refused: false,
};
window.gvOutput = state;

const pictures = new Map(); // id -> ImageBitmap, or null while it loads

function picture(id) {
  if (!id) return null;
  if (pictures.has(id)) return pictures.get(id);
  pictures.set(id, null);
  state.pending++;
  const instance = state.instance;
  const load = (attempt) => {
    fetch('/output/picture/' + encodeURIComponent(id), { headers: key ? { Authorization: 'Bearer ' + key } : {} })
      .then((answer) => {
        if (answer.status === 503 && attempt < 50) {
          setTimeout(() => load(attempt + 1), 100);
          return null;
        }
        if (!answer.ok) throw new Error('status ' + answer.status);
        return answer.blob().then(createImageBitmap).then((bitmap) => {
          if (instance === state.instance) {
            pictures.set(id, bitmap);
            schedule();
          }
          state.pending--;
        });
      })
      .catch(() => { state.pending--; }); // the engine shows nothing for a picture it lacks
  };
  load(0);
  return null;
}

// The faces the engine draws in, from the program: the page never falls back on other fonts of
// the computer it runs on for them.
function loadFonts() {
  state.pending++;
  const headers = key ? { Authorization: 'Bearer ' + key } : {};
  fetch('/output/fonts', { headers })
    .then((answer) => answer.json())
    .then((fonts) => Promise.all(fonts.map((font) =>
      fetch('/output/font/' + encodeURIComponent(font.id), { headers })
        .then((answer) => answer.arrayBuffer())
        .then((data) => new FontFace(font.family, data, { weight: String(font.weight), style: font.style }).load())
        .then((face) => document.fonts.add(face)))))
    .catch(() => {}) // drawn in the computer's own fonts then
    .finally(() => {
      state.pending--;
      schedule();
    });
}

function roundedPath(x, y, w, h, radius) {
  context.beginPath();
  if (radius > 0) context.roundRect(x, y, w, h, Math.min(radius, w / 2, h / 2));
  else context.rect(x, y, w, h);
}

function drawRect(item, [x, y, w, h]) {
  let fill = item.fill;
  if (item.fill2) {
    fill = item.horizontal ? context.createLinearGradient(x, y, x + w, y) : context.createLinearGradient(x, y, x, y + h);
    fill.addColorStop(0, item.fill);
    fill.addColorStop(1, item.fill2);
  }
  context.fillStyle = fill;
  roundedPath(x, y, w, h, item.radius);
  context.fill();
}

function drawText(item, [x, y]) {
  context.font = item.font;
  context.letterSpacing = (item.spacing || 0) + 'px';
  context.textBaseline = 'alphabetic';
  context.textAlign = 'left';
  const pass = (colour, drop) => {
    context.fillStyle = colour;
    for (const [lx, ly, text] of item.lines) context.fillText(text, x + lx, y + ly + item.ascent + drop);
  };
  if (item.shadow) pass(item.shadow, item.shadowDrop);
  pass(item.color, 0);
}

function drawImage(item, [x, y, w, h]) {
  const bitmap = picture(item.picture);
  if (!bitmap) return;
  let dw = w, dh = h;
  if (item.fit !== 'stretch') {
    const scale = item.fit === 'cover' ? Math.max(w / bitmap.width, h / bitmap.height)
                                       : Math.min(w / bitmap.width, h / bitmap.height);
    dw = bitmap.width * scale;
    dh = bitmap.height * scale;
  }
  roundedPath(x, y, w, h, item.radius);
  context.clip();
  context.imageSmoothingQuality = 'high';
  context.drawImage(bitmap, x + (w - dw) / 2, y + (h - dh) / 2, dw, dh);
}

function drawItems(items) {
  for (const item of items) {
    const box = item.box;
    context.save();
    context.globalAlpha = item.alpha;
    context.translate(item.x, item.y);
    if (item.scale !== 1) {
      const cx = box[0] + box[2] / 2, cy = box[1] + box[3] / 2;
      context.translate(cx, cy);
      context.scale(item.scale, item.scale);
      context.translate(-cx, -cy);
    }
    if (item.reveal < 1) {
      context.beginPath();
      context.rect(box[0], box[1], box[2] * item.reveal, box[3]);
      context.clip();
    }
    if (item.kind === 'rect') drawRect(item, box);
    else if (item.kind === 'text') drawText(item, box);
    else if (item.kind === 'image') drawImage(item, box);
    else if (item.kind === 'run') {
      context.beginPath();
      context.rect(box[0], box[1], box[2], box[3]);
      context.clip();
      for (const member of item.members) {
        context.save();
        context.translate(member.x, member.y);
        drawItems(member.items);
        context.restore();
      }
    }
    context.restore();
  }
}

function fitCanvas(width, height) {
  // The frame scaled into the viewport, centred, at the display's own pixel density.
  const scale = Math.min(innerWidth / width, innerHeight / height);
  const ratio = devicePixelRatio || 1;
  const cssWidth = width * scale, cssHeight = height * scale;
  for (const target of [canvas, card]) {
    target.style.width = cssWidth + 'px';
    target.style.height = cssHeight + 'px';
    target.style.left = (innerWidth - cssWidth) / 2 + 'px';
    target.style.top = (innerHeight - cssHeight) / 2 + 'px';
  }
  if (canvas.width !== Math.round(cssWidth * ratio) || canvas.height !== Math.round(cssHeight * ratio)) {
    canvas.width = Math.round(cssWidth * ratio);
    canvas.height = Math.round(cssHeight * ratio);
    drawCard(width, height);
  }
  return scale * ratio;
}

let scheduled = false;
function schedule() {
  if (scheduled) return;
  scheduled = true;
  requestAnimationFrame(draw);
}

function draw() {
  scheduled = false;
  const output = state.output;
  if (!output) return;
  const scale = fitCanvas(output.width, output.height);
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.setTransform(scale, 0, 0, scale, 0, 0);
  // Wall-clock time with the fraction of a millisecond, to compare with the program's clock.
  const now = performance.timeOrigin + performance.now();
  const shown = new Set();
  for (const scene of output.scenes) {
    if (sceneFilter && scene.name !== sceneFilter) continue;
    drawItems(scene.items);
    shown.add(scene.name);
    if (!(scene.name in state.onAirSince)) state.onAirSince[scene.name] = now;
  }
  for (const name of Object.keys(state.onAirSince)) if (!shown.has(name)) delete state.onAirSince[name];
  state.drawn++;
  state.drawnFrame = output.frame;
}

// A colour or a test card behind the output, for checking by eye.
const card = document.getElementById('card');
const background = query.get('background') || '';
function drawCard(width, height) {
  if (!background) return;
  card.hidden = false;
  card.width = canvas.width;
  card.height = canvas.height;
  const paint = card.getContext('2d');
  paint.setTransform(card.width / width, 0, 0, card.height / height, 0, 0);
  if (background !== 'testcard') {
    paint.fillStyle = CSS.supports('color', background) ? background
      : (CSS.supports('color', '#' + background) ? '#' + background : 'black');
    paint.fillRect(0, 0, width, height);
    return;
  }
  const bars = ['#C0C0C0', '#C0C000', '#00C0C0', '#00C000', '#C000C0', '#C00000', '#0000C0'];
  bars.forEach((colour, index) => {
    paint.fillStyle = colour;
    paint.fillRect(index * width / bars.length, 0, width / bars.length + 1, height * 0.67);
  });
  const ramp = paint.createLinearGradient(0, 0, width, 0);
  ramp.addColorStop(0, '#000000');
  ramp.addColorStop(1, '#FFFFFF');
  paint.fillStyle = ramp;
  paint.fillRect(0, height * 0.67, width, height * 0.33);
}

let retryMs = 250;
function connect() {
  const socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host
    + '/output/live' + (sceneFilter ? '?scene=' + encodeURIComponent(sceneFilter) : ''));
  socket.onopen = () => {
    if (key) socket.send(JSON.stringify({ type: 'auth', key }));
  };
  socket.binaryType = 'arraybuffer';
  const utf8 = new TextDecoder();
  socket.onmessage = (event) => {
    // Frames come as UTF-8 in binary messages, the greeting as text.
    const message = JSON.parse(typeof event.data === 'string' ? event.data : utf8.decode(event.data));
    if (message.type === 'hello') {
      state.connected = true;
      state.refused = false;
      retryMs = 250;
      if (message.instance !== state.instance) {
        // Another run of the program: its picture ids name other pictures.
        pictures.clear();
        state.instance = message.instance;
        loadFonts();
      }
    } else if (message.type === 'frame') {
      const frame = message.output.frame;
      if (state.frame >= 0 && frame > state.frame + 1 && state.output && state.output.scenes.length)
        state.dropped += frame - state.frame - 1;
      state.frame = frame;
      state.received++;
      state.time = message.time;
      state.output = message.output;
      schedule();
    }
  };
  socket.onclose = (event) => {
    state.connected = false;
    state.refused = event.code === 1008;
    // What is on air stays on the page until the program says otherwise.
    setTimeout(connect, retryMs);
    retryMs = Math.min(retryMs * 2, 2000);
  };
}

addEventListener('resize', schedule);
connect();
