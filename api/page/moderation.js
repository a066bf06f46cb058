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
  rows: new Map(),         // key -> its row, kept so that a press survives the list changing
  pendingOnly: localStorage.getItem("gvTallisPendingOnly") === "1",
};

const $ = (id) => document.getElementById(id);
const key = (source, id) => source + "/" + id;

function say(text) { $("message").textContent = text; }

async function api(method, path, body) {
  // Without a token set the server serves this computer without one.
  const init = { method, headers: state.token ? { Authorization: "Bearer " + state.token } : {} };
  // The as-run log tells the page's decisions from other clients'.
  init.headers["X-Moderation-Page"] = "1";
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const answer = await fetch("/api/v1" + path, init);
  const type = answer.headers.get("Content-Type") || "";
  const data = type.includes("json") ? await answer.json() : await answer.blob();
  if (!answer.ok) {
    const error = new Error(data.detail || data.title || answer.statusText);
    error.status = answer.status;
    throw error;
  }
  return data;
}

// The form shows only when the server asked for a token; a token it refused is forgotten.
function askForToken(refused) {
  if (refused) {
    state.token = "";
    sessionStorage.removeItem("gvTallisToken");
  }
  $("login").hidden = false;
  $("token").focus();
  say(refused ? "The access token was wrong: enter the one set in Configure, Control API."
              : "Enter the access token from Configure, Control API.");
}

function failed(error) {
  if (error.status === 401) askForToken(state.token !== "");
  else say(error.message);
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
    const count = element("span", "count");
    count.dataset.source = source.id;
    count.title = "Pending posts";
    label.append(box, " " + source.name + " ", count);
    row.append(label);
    list.append(row);
  }
  showCounts();
}

// A followed source counts the posts the page holds, which arrive before the source list is read again.
function pendingOf(id) {
  if (!state.chosen.has(id)) {
    const source = state.sources.get(id);
    return source && source.counts ? source.counts.pending : 0;
  }
  let count = 0;
  for (const post of state.posts.values()) count += post.source === id && post.item.approval === "pending";
  return count;
}

function showCounts() {
  for (const count of document.querySelectorAll("#sourceList .count")) {
    const pending = pendingOf(count.dataset.source);
    count.textContent = String(pending);
    count.classList.toggle("none", pending === 0);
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
  const row = state.rows.get(k);
  if (row) row.remove();
  state.rows.delete(k);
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

const isPending = (post) => post.item.approval === "pending";

// The work first: pending posts, then the decided ones, each newest first.
function orderedKeys() {
  return [...state.posts.keys()].filter((k) => {
    const post = state.posts.get(k);
    return state.chosen.has(post.source) && (!state.pendingOnly || isPending(post));
  }).sort((a, b) => {
    const first = state.posts.get(a), second = state.posts.get(b);
    return isPending(second) - isPending(first) || second.seq - first.seq;
  });
}

function makeRow(k) {
  const row = element("li", "post");
  row.dataset.key = k;
  const img = element("img", "avatar");
  img.alt = "";
  const body = element("div");
  body.append(element("div", "author"), element("div", "handle"), element("div", "text"));
  // Buttons for touch screens, which have no A, R or B.
  const side = element("div", "side");
  side.append(element("span", "approval"), element("span", "decided"));
  const actions = element("div", "actions");
  for (const [label, action] of [["Approve", "approve"], ["Reject", "reject"], ["Block", "block-author"]]) {
    const button = element("button", action, label);
    button.dataset.action = action;
    actions.append(button);
  }
  side.append(actions);
  row.append(img, body, side);
  loadPicture(k, state.posts.get(k), img);
  return row;
}

function fillRow(row, post) {
  const item = post.item;
  const fields = item.fields || {};
  const source = state.sources.get(post.source);
  row.className = "post " + item.approval + (item.state === "onair" ? " onair" : "")
    + (row.dataset.key === state.selected ? " selected" : "");
  row.dataset.id = item.id;
  row.querySelector(".author").textContent = fields.name || fields.screenname || "";
  row.querySelector(".handle").textContent = [fields.screenname, source && source.name].filter(Boolean).join(" · ");
  row.querySelector(".text").textContent = fields.text || "";
  row.querySelector(".approval").textContent = item.approval;
  // Who decided, when a moderator at another seat did.
  row.querySelector(".decided").textContent = item.decidedBy || "";
  row.querySelector(".decided").hidden = !item.decidedBy;
}

// Rows are kept and only moved, so that a press or a scroll in progress is not lost to a new post.
function renderPosts() {
  const list = $("postList");
  const wanted = orderedKeys();
  let at = list.firstChild;
  for (const k of wanted) {
    if (!state.rows.has(k)) state.rows.set(k, makeRow(k));
    const row = state.rows.get(k);
    fillRow(row, state.posts.get(k));
    if (row === at) at = at.nextSibling;
    else list.insertBefore(row, at);
  }
  while (at) {
    const next = at.nextSibling;
    at.remove();
    at = next;
  }
  showCounts();
}

// A press selects at once, as a list does, and a button acts on its own post.
$("postList").addEventListener("mousedown", (event) => {
  const row = event.target.closest(".post");
  if (row) select(row.dataset.key);
});
$("postList").addEventListener("click", (event) => {
  const button = event.target.closest("button[data-action]");
  const row = event.target.closest(".post");
  if (!button || !row) return;
  select(row.dataset.key);
  decide(button.dataset.action);
});

$("pendingOnly").checked = state.pendingOnly;
$("pendingOnly").addEventListener("change", () => {
  state.pendingOnly = $("pendingOnly").checked;
  localStorage.setItem("gvTallisPendingOnly", state.pendingOnly ? "1" : "0");
  renderPosts();
});

function select(k) {
  state.selected = k;
  for (const row of document.querySelectorAll(".post"))
    row.classList.toggle("selected", row.dataset.key === k);
  const row = document.querySelector('.post[data-key="' + CSS.escape(k) + '"]');
  if (row) row.scrollIntoView({ block: "nearest" });
}

// The next pending post after k in the list, going round; null when k is the only one.
function nextPending(k) {
  const keys = orderedKeys();
  const at = keys.indexOf(k);
  const around = keys.slice(at + 1).concat(keys.slice(0, Math.max(at, 0)));
  return around.find((other) => isPending(state.posts.get(other))) || null;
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
  // On to the next pending post at once, so that keys pressed in a row act on the posts in turn.
  if (action !== "block-author") {
    const next = nextPending(state.selected);
    if (next) select(next); else move(1);
  }
  try {
    await api("POST", path);
    const fields = post.item.fields || {};
    say(action.replace("-author", "") + ": " + (fields.screenname || fields.name || post.item.id));
  } catch (e) { failed(e); }
}

document.addEventListener("keydown", (event) => {
  // Keys typed into the token field are text; a ticked box keeps the keys for the posts.
  if ((event.target instanceof HTMLInputElement && event.target.type !== "checkbox") || event.ctrlKey || event.altKey || event.metaKey) return;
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
  socket.onclose = (closed) => {
    $("connection").textContent = "reconnecting";
    $("connection").classList.remove("live");
    if (state.socket !== socket) return;
    // The token was changed in Configure: guessing again would only be held back.
    if (closed.reason === "access token required") {
      state.socket = null;
      $("connection").textContent = "not connected";
      askForToken(true);
      return;
    }
    setTimeout(connectEvents, 2000);
  };
}

// Bursts of events read the program or the source list once.
const soon = new Set();
function readSoon(load) {
  if (soon.has(load)) return;
  soon.add(load);
  setTimeout(() => { soon.delete(load); load().catch(failed); }, 50);
}
const programChanged = () => readSoon(loadProgram);

function onEvent(event) {
  if (event.type === "hello") {
    $("connection").textContent = "live";
    $("connection").classList.add("live");
    if (state.instance && state.instance !== event.instance) reloadAll().catch(failed);
    state.instance = event.instance;
    return;
  }
  if (event.type === "resync") { reloadAll().catch(failed); return; }
  if (event.counter) state.counter = event.counter;
  switch (event.type) {
    case "item.added":
    case "item.changed":
      if (state.chosen.has(event.source)) {
        keepPost(event.source, event.item);
        renderPosts();
      } else readSoon(loadSources);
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
      readSoon(loadSources);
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
  state.counter = await loadSources();
  for (const k of [...state.posts.keys()]) dropPost(k);
  for (const id of state.chosen) await loadItems(id);
  renderPosts();
  await loadProgram();
}

// The first read tells whether the server needs a token at all: one it does not need is never asked.
async function start() {
  try {
    await reloadAll();
    $("login").hidden = true;
    if (!state.socket) connectEvents();
    say("");
  } catch (e) { failed(e); }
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
