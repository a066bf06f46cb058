// The moderation page: sources to follow, their posts live, decisions by keyboard or click,
// and the program's on-air and next per scene, kept current by the events socket.
"use strict";

const state = {
  token: sessionStorage.getItem("gvTallisToken") || "",
  sources: new Map(),      // id -> source
  chosen: new Set(JSON.parse(localStorage.getItem("gvTallisSources") || "[]")),
  posts: new Map(),        // source/id -> { source, item, seq }
  seq: 0,                  // arrival order: the newest post has the highest
  selected: null,          // key of the selected post
  counter: -1,
  instance: "",
  socket: null,
  pictures: new Map(),     // key -> object URL
};

const $ = (id) => document.getElementById(id);
const key = (source, id) => source + "/" + id;

function say(text) { $("message").textContent = text; }

async function api(method, path, body) {
  const init = { method, headers: { Authorization: "Bearer " + state.token } };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const answer = await fetch("/api/v1" + path, init);
  const type = answer.headers.get("Content-Type") || "";
  const data = type.includes("json") ? await answer.json() : await answer.blob();
  if (!answer.ok) throw new Error(data.detail || data.title || answer.statusText);
  return data;
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// Sources.

function renderSources() {
  const list = $("sourceList");
  list.replaceChildren();
  for (const source of state.sources.values()) {
    const row = element("li");
    const label = element("label");
    const box = element("input");
    box.type = "checkbox";
    box.checked = state.chosen.has(source.id);
    box.dataset.source = source.id;
    box.addEventListener("change", () => choose(source.id, box.checked));
    const pending = source.counts ? source.counts.pending : 0;
    label.append(box, " " + source.name + (pending ? " (" + pending + ")" : ""));
    row.append(label);
    list.append(row);
  }
}

async function choose(id, on) {
  if (on) state.chosen.add(id); else state.chosen.delete(id);
  localStorage.setItem("gvTallisSources", JSON.stringify([...state.chosen]));
  if (on) await loadItems(id);
  else for (const k of [...state.posts.keys()]) if (k.startsWith(id + "/")) dropPost(k);
  renderPosts();
}

async function loadSources() {
  const answer = await api("GET", "/sources");
  state.sources = new Map(answer.sources.map((s) => [s.id, s]));
  for (const id of [...state.chosen]) if (!state.sources.has(id)) state.chosen.delete(id);
  renderSources();
  return answer.counter;
}

// Posts.

function keepPost(source, item) {
  const k = key(source, item.id);
  const known = state.posts.get(k);
  state.posts.set(k, { source, item, seq: known ? known.seq : ++state.seq });
}

async function loadItems(source) {
  const items = [];
  for (let offset = 0; ; offset += 1000) {
    const page = await api("GET", "/sources/" + source + "/items?limit=1000&offset=" + offset);
    items.push(...page.items);
    if (offset + page.items.length >= page.total) break;
  }
  // A rundown lists its newest post first.
  for (const item of items.reverse()) keepPost(source, item);
}

function dropPost(k) {
  state.posts.delete(k);
  const url = state.pictures.get(k);
  if (url) URL.revokeObjectURL(url);
  state.pictures.delete(k);
  if (state.selected === k) state.selected = null;
}

async function loadPicture(k, post, img) {
  if (state.pictures.has(k)) { img.src = state.pictures.get(k); return; }
  if (!post.item.picture) return;
  try {
    const blob = await api("GET", "/sources/" + post.source + "/items/" + encodeURIComponent(post.item.id) + "/picture");
    state.pictures.set(k, URL.createObjectURL(blob));
    img.src = state.pictures.get(k);
  } catch (e) { /* no picture yet: the grey circle stays */ }
}

function orderedKeys() {
  return [...state.posts.keys()].filter((k) => state.chosen.has(state.posts.get(k).source))
    .sort((a, b) => state.posts.get(b).seq - state.posts.get(a).seq);
}

function renderPosts() {
  const list = $("postList");
  list.replaceChildren();
  for (const k of orderedKeys()) {
    const post = state.posts.get(k);
    const item = post.item;
    const fields = item.fields || {};
    const row = element("li", "post " + item.approval + (item.state === "onair" ? " onair" : ""));
    row.dataset.key = k;
    row.dataset.id = item.id;
    if (k === state.selected) row.classList.add("selected");
    const img = element("img", "avatar");
    img.alt = "";
    loadPicture(k, post, img);
    const body = element("div");
    const source = state.sources.get(post.source);
    body.append(element("div", "author", fields.name || fields.screenname || ""),
      element("div", "handle", [fields.screenname, source && source.name].filter(Boolean).join(" · ")),
      element("div", "text", fields.text || ""));
    // Buttons for touch screens, which have no A, R or B.
    const side = element("div", "side");
    side.append(element("span", "approval", item.approval));
    if (item.decidedBy) side.append(element("span", "decided", item.decidedBy));
    const actions = element("div", "actions");
    for (const [label, action] of [["Approve", "approve"], ["Reject", "reject"], ["Block", "block-author"]]) {
      const button = element("button", action, label);
      button.addEventListener("click", (event) => { event.stopPropagation(); select(k); decide(action); });
      actions.append(button);
    }
    side.append(actions);
    row.append(img, body, side);
    row.addEventListener("click", () => select(k));
    list.append(row);
  }
}

function select(k) {
  state.selected = k;
  for (const row of document.querySelectorAll(".post"))
    row.classList.toggle("selected", row.dataset.key === k);
  const row = document.querySelector('.post[data-key="' + CSS.escape(k) + '"]');
  if (row) row.scrollIntoView({ block: "nearest" });
}

function move(step) {
  const keys = orderedKeys();
  if (!keys.length) return;
  const at = keys.indexOf(state.selected);
  select(keys[Math.max(0, Math.min(keys.length - 1, at < 0 ? 0 : at + step))]);
}

async function decide(action) {
  const post = state.posts.get(state.selected);
  if (!post) return;
  const path = "/sources/" + post.source + "/items/" + encodeURIComponent(post.item.id) + "/" + action;
  // On to the next post at once, so that keys pressed in a row act on the posts in turn.
  if (action !== "block-author") move(1);
  try {
    await api("POST", path);
    const fields = post.item.fields || {};
    say(action.replace("-author", "") + ": " + (fields.screenname || fields.name || post.item.id));
  } catch (e) { say(e.message); }
}

document.addEventListener("keydown", (event) => {
  if (event.target instanceof HTMLInputElement || event.ctrlKey || event.altKey || event.metaKey) return;
  const actions = { a: "approve", r: "reject", b: "block-author" };
  const k = event.key.toLowerCase();
  if (actions[k]) decide(actions[k]);
  else if (event.key === "ArrowDown") move(1);
  else if (event.key === "ArrowUp") move(-1);
  else return;
  event.preventDefault();
});

// Program.

async function loadProgram() {
  const program = await api("GET", "/program");
  const list = $("sceneList");
  list.replaceChildren();
  for (const scene of program.scenes) {
    const box = element("div", "scene");
    box.dataset.scene = scene.scene;
    box.append(element("h3", "", scene.scene));
    if (scene.onAir)
      box.append(element("div", "onair", "ON AIR  " + (scene.onAir.screenName || scene.onAir.author) + ": " + scene.onAir.text));
    for (const next of scene.next)
      box.append(element("div", "next", "Next (" + next.sourceName + "): " + (next.item.fields.text || next.item.id)));
    list.append(box);
  }
}

// Events.

function connectEvents() {
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  const socket = new WebSocket(scheme + location.host + "/api/v1/events");
  state.socket = socket;
  socket.onopen = () => socket.send(JSON.stringify({ type: "auth", token: state.token,
    since: state.counter >= 0 ? state.counter : undefined }));
  socket.onmessage = (message) => onEvent(JSON.parse(message.data));
  socket.onclose = () => {
    $("connection").textContent = "reconnecting";
    $("connection").classList.remove("live");
    if (state.socket === socket) setTimeout(connectEvents, 2000);
  };
}

let programPending = false;
function programChanged() {
  if (programPending) return;
  programPending = true;
  setTimeout(() => { programPending = false; loadProgram().catch((e) => say(e.message)); }, 50);
}

function onEvent(event) {
  if (event.type === "hello") {
    $("connection").textContent = "live";
    $("connection").classList.add("live");
    if (state.instance && state.instance !== event.instance) reloadAll();
    state.instance = event.instance;
    return;
  }
  if (event.type === "resync") { reloadAll(); return; }
  if (event.counter) state.counter = event.counter;
  switch (event.type) {
    case "item.added":
    case "item.changed":
      if (state.chosen.has(event.source)) {
        keepPost(event.source, event.item);
        renderPosts();
      }
      if (event.type === "item.changed" && event.item.state !== "idle") programChanged();
      break;
    case "item.removed":
      dropPost(key(event.source, event.item));
      renderPosts();
      break;
    case "decision":
    case "source.added":
    case "source.removed":
    case "autoplay.changed":
    case "health.changed":
      loadSources().catch((e) => say(e.message));
      break;
    case "onair":
    case "offair":
      markOnAir(event);
      programChanged();
      break;
    case "next.changed":
      programChanged();
      break;
  }
}

// The posts of the event's source: the one that went on air shows it, the others no longer do.
function markOnAir(event) {
  for (const post of state.posts.values()) {
    if (post.source !== event.source) continue;
    if (post.item.id === event.item) post.item.state = event.type === "onair" ? "onair" : "idle";
    else if (event.type === "onair" && post.item.state === "onair") post.item.state = "idle";
  }
  renderPosts();
}

async function reloadAll() {
  try {
    state.counter = await loadSources();
    state.posts.clear();
    for (const id of state.chosen) await loadItems(id);
    renderPosts();
    await loadProgram();
  } catch (e) { say(e.message); }
}

async function start() {
  if (!state.token) { say("Enter the access token from Configure, Control API."); return; }
  try {
    await reloadAll();
    if (!state.socket) connectEvents();
    say("");
  } catch (e) { say(e.message); }
}

$("login").addEventListener("submit", (event) => {
  event.preventDefault();
  state.token = $("token").value.trim();
  sessionStorage.setItem("gvTallisToken", state.token);
  $("token").value = "";
  start();
});

// A link may carry the token after "#token=": it never reaches the server's logs.
if (location.hash.startsWith("#token=")) {
  state.token = decodeURIComponent(location.hash.slice(7));
  sessionStorage.setItem("gvTallisToken", state.token);
  history.replaceState(null, "", location.pathname);
}
start();
