// The page: the book as the user edits it (known points, settings, station
// rows), handed to the core after every change (whole, or the grid's edited
// cells when the core holds the same book); the core answers with
// the per-cell issues and the sheet's HTML and SVG, which the tabs show. The
// page itself never computes a number.

const $ = (id) => document.getElementById(id);
const COLUMNS = 4;  // 点号, 角, 边长, 备注: the core's book columns
const KNOWN = 6;

// ---- The core -----------------------------------------------------------------

let core = null;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

// Where the last request's milliseconds went (the benchmark reads it).
const timings = {};

// One request to the core: {ok, bytes} with its answer as UTF-8 bytes.
function call(request, bytes) {
  const t0 = performance.now();
  const r = encoder.encode(JSON.stringify(request));
  timings.request = performance.now() - t0;
  const rp = core._malloc(r.length + 1);
  core.HEAPU8.set(r, rp);
  let bp = 0;
  if (bytes) {
    bp = core._malloc(bytes.length + 1);
    core.HEAPU8.set(bytes, bp);
  }
  const t1 = performance.now();
  const status = core._tv_request(rp, r.length, bp, bytes ? bytes.length : 0);
  timings.wasm = performance.now() - t1;
  core._free(rp);
  if (bp) core._free(bp);
  const at = core._tv_result();
  return { ok: status === 0, bytes: core.HEAPU8.slice(at, at + core._tv_result_size()) };
}
const callText = (request, bytes) => {
  const a = call(request, bytes);
  return { ok: a.ok, text: decoder.decode(a.bytes) };
};

// ---- The book ------------------------------------------------------------------

// What is on screen; `file` holds the bytes of a book as opened, dropped at
// the first edit, so an unedited book exports exactly as traverse-sheet
// writes it for that file.
const state = {
  book: emptyBook(),
  file: null,  // {name, bytes}
  refused: "",  // the reader's message for the book as opened, until an edit
};
const undoStack = [];
const redoStack = [];

function emptyBook() {
  return {
    known: ["", "", "", "", "", ""], grade: "", sigma_angle: "", sigma_distance: "", map_scale: "",
    blunders: false, right: false, head: [], rows: [["", "", "", "", []]],
    heights: TraverseHeights.empty(),  // the 高程观测 section (heights.js)
  };
}

// An undo step shares the station rows with the book (at ten thousand rows
// the book as JSON cost more than computing it): a row is never changed in
// place, only replaced by a changed copy (editRow); the rest is copied.
const snapshot = () => {
  const b = state.book;
  return { ...b, known: [...b.known], head: [...b.head], rows: b.rows.slice(),
           heights: JSON.parse(JSON.stringify(b.heights)) };
};
// Row r of book b, copied first so that no undo step sees the change.
const editRow = (b, r) => (b.rows[r] = [...b.rows[r]]);

// The grid's edits since the core last had the whole book, sent instead of
// it (at ten thousand stations the book as JSON cost more than computing
// it): ["cell", row, column, text] and ["splice", first, count, rows].
// Any other change, an undo or a failed request sends the book whole again.
let coreEdits = [];
let wholeBook = true;

// `touched` lists the grid's [row, column] a change set, rows added at the
// end aside; null for any other change.
function noteEdits(touched, before) {
  const rows = state.book.rows;
  if (wholeBook || touched === null || rows.length < before || coreEdits.length > 2000) {
    wholeBook = true;
    coreEdits = [];
    return;
  }
  if (rows.length > before) coreEdits.push(["splice", before, 0, rows.slice(before)]);
  for (const [r, c] of touched) if (r < before) coreEdits.push(["cell", r, c, rows[r][c]]);
}

// Every change goes through here: one undo step each (typing in one cell is
// one step until the cell is left).
let pendingCell = null;
function change(apply, cellKey = null, keepsFile = false, touched = null) {
  if (cellKey === null || cellKey !== pendingCell) {
    undoStack.push({ book: snapshot(), file: state.file });
    if (undoStack.length > 500) undoStack.shift();
    redoStack.length = 0;
  }
  pendingCell = cellKey;
  const before = state.book.rows.length;
  apply(state.book);
  noteEdits(touched, before);
  state.refused = "";
  if (!keepsFile) state.file = null;
  schedule();
}

function restore(from, to) {
  if (!from.length) return;
  to.push({ book: snapshot(), file: state.file });
  const s = from.pop();
  state.book = s.book;  // off the stack: the book's own now
  state.file = s.file;
  pendingCell = null;
  wholeBook = true;
  render();
  schedule();
}
const undo = () => restore(undoStack, redoStack);
const redo = () => restore(redoStack, undoStack);

// ---- The known points and settings ---------------------------------------------

const settingInputs = ["s0", "s1", "s2"];
const settingKeys = ["sigma_angle", "sigma_distance", "map_scale"];

function bindForm() {
  for (let i = 0; i < KNOWN; ++i) {
    $("k" + i).addEventListener("input", (e) => change((b) => { b.known[i] = e.target.value; }, "k" + i));
  }
  settingInputs.forEach((id, i) => {
    $(id).addEventListener("input", (e) => change((b) => { b[settingKeys[i]] = e.target.value; }, id, true));
  });
  // The settings are the command line's options, not the file's: a book as
  // opened stays the file with them.
  $("grade").addEventListener("change", (e) => change((b) => { b.grade = e.target.value; }, null, true));
  $("blunders").addEventListener("change", (e) => change((b) => { b.blunders = e.target.checked; }, null, true));
  $("right").addEventListener("change", (e) => change((b) => { b.right = e.target.checked; }));
  for (const id of ["k0", "k1", "k2", "k3", "k4", "k5", ...settingInputs]) {
    $(id).addEventListener("blur", () => { pendingCell = null; });
  }
}

function renderForm() {
  const b = state.book;
  for (let i = 0; i < KNOWN; ++i) $("k" + i).value = b.known[i];
  settingInputs.forEach((id, i) => { $(id).value = b[settingKeys[i]]; });
  $("grade").value = b.grade;
  $("blunders").checked = b.blunders;
  $("right").checked = b.right;
}

// ---- Rows drawn as they come into view ---------------------------------------------

// A table of many rows draws only those near the screen, between two empty
// bodies as tall as the rows left out (laying out ten thousand rows took the
// browser seconds). The table still tells a screen reader how many rows it
// has and where each drawn one stands (aria-rowcount, aria-rowindex).
const liveTables = new Set();
const rowHeights = new Map();  // a table's last measured row height, by its place

class VirtualRows {
  // Rows of `body` (a tbody of `table`) drawn by draw(from, to, body), which
  // puts rows [from, to) there; `scroller` is the element whose scrolling
  // shows them (and the window), `place` names the table for its row height.
  constructor(table, body, scroller, draw, { place, total, overscan = 30 }) {
    Object.assign(this, { table, body, scroller, draw, place, overscan, from: 0, to: 0 });
    this.height = rowHeights.get(place) || 24;
    this.headerRows = table.tHead ? table.tHead.rows.length : 0;
    const spacer = () => {
      const tb = document.createElement("tbody");
      tb.setAttribute("aria-hidden", "true");
      tb.className = "spacer";
      tb.innerHTML = '<tr><td colspan="99" style="padding:0;border:0;height:0"></td></tr>';
      return tb;
    };
    this.before = spacer();
    this.after = spacer();
    body.before(this.before);
    body.after(this.after);
    [...(table.tHead ? table.tHead.rows : [])].forEach((tr, i) => tr.setAttribute("aria-rowindex", String(i + 1)));
    this.setTotal(total);
    liveTables.add(this);
  }

  setTotal(total) {
    this.total = total;
    this.table.setAttribute("aria-rowcount", String(this.headerRows + total));
    this.from = Math.min(this.from, total);
    this.to = Math.min(this.to, total);
    this.pad();
  }

  // The spacers as tall as the rows above and below the drawn ones, so the
  // scroll bar is the whole table's.
  pad() {
    this.before.rows[0].cells[0].style.height = this.from * this.height + "px";
    this.after.rows[0].cells[0].style.height = (this.total - this.to) * this.height + "px";
  }

  // The rows the screen shows, as [first, last).
  wanted() {
    const origin = this.before.getBoundingClientRect().top;
    const clip = this.scroller.getBoundingClientRect();
    const top = Math.max(0, clip.top), bottom = Math.min(window.innerHeight, clip.bottom);
    const first = Math.max(0, Math.min(this.total, Math.floor((top - origin) / this.height)));
    const last = Math.max(first, Math.min(this.total, Math.ceil((bottom - origin) / this.height)));
    return [first, last];
  }

  // Draws what the screen shows, unless it is drawn already; `row` is drawn
  // in any case (the keyboard's next cell).
  update(force = false, row = -1) {
    if (!this.table.isConnected) {
      liveTables.delete(this);
      return;
    }
    if (!this.table.getClientRects().length) return;  // a hidden tab: drawn when shown
    // Rows measured taller or shorter than guessed move the drawn ones by
    // that much times the rows above them: then drawn again where they show.
    for (let pass = 0; pass < 3; ++pass) {
      let [first, last] = this.wanted();
      if (row >= 0) {
        first = Math.min(first, row);
        last = Math.max(last, row + 1);
      }
      const covered = first >= this.from && last <= this.to && (last > first || this.to > this.from || !this.total);
      if (covered && !(force && pass === 0)) return;
      const guessed = this.height;
      this.redraw(Math.max(0, first - this.overscan), Math.min(this.total, Math.max(last, first + 1) + this.overscan));
      // Rows as tall as guessed stand where they were wanted: no second layout.
      if (Math.abs(this.height - guessed) < 0.01) return;
    }
  }

  redraw(from, to) {
    this.from = from;
    this.to = to;
    this.draw(from, to, this.body);
    [...this.body.rows].forEach((tr, i) => tr.setAttribute("aria-rowindex", String(this.headerRows + from + i + 1)));
    if (to > from) {
      const h = this.body.getBoundingClientRect().height / (to - from);
      if (h > 0) {
        this.height = h;
        rowHeights.set(this.place, h);
      }
    }
    this.pad();
  }

  // The top of row r from the top of the table's first row, in pixels.
  offsetOf(r) {
    return r * this.height;
  }
}

let scrolled = 0;
function updateLiveTables() {
  if (scrolled) return;
  scrolled = requestAnimationFrame(() => {
    scrolled = 0;
    for (const t of liveTables) t.update();
  });
}
document.addEventListener("scroll", updateLiveTables, { capture: true, passive: true });
window.addEventListener("resize", updateLiveTables);

// ---- The station grid ------------------------------------------------------------

const COLUMN_LABELS = ["点号", "角", "边长", "备注"];
let gridRows = null;  // the grid's VirtualRows
const gridBody = () => $("grid-rows");

// The input of a cell, when its row is drawn.
function cellInput(row, column) {
  if (!gridRows || row < gridRows.from || row >= gridRows.to) return null;
  const tr = gridBody().rows[row - gridRows.from];
  return tr ? tr.cells[column + 1].firstChild : null;
}

function makeRow() {
  const tr = document.createElement("tr");
  const num = document.createElement("td");
  num.className = "num";
  tr.appendChild(num);
  for (let c = 0; c < COLUMNS; ++c) {
    const td = document.createElement("td");
    const input = document.createElement("input");
    input.dataset.column = String(c);
    input.autocomplete = "off";
    input.spellcheck = false;
    if (c === 1 || c === 2) input.inputMode = "decimal";
    td.appendChild(input);
    tr.appendChild(td);
  }
  return tr;
}

// The cells' marks from the last results ("r:c" → {kinds, messages}), put on
// a row's inputs whenever it is drawn.
let cellMarks = new Map();

function fillRow(tr, r) {
  const row = state.book.rows[r];
  if (tr.dataset.row !== String(r)) {
    tr.dataset.row = String(r);
    tr.cells[0].textContent = String(r + 1);
    for (let c = 0; c < COLUMNS; ++c) {
      const input = tr.cells[c + 1].firstChild;
      input.dataset.row = String(r);
      input.setAttribute("aria-label", `第 ${r + 1} 行 ${COLUMN_LABELS[c]}`);
    }
  }
  for (let c = 0; c < COLUMNS; ++c) {
    const input = tr.cells[c + 1].firstChild;
    if (input.value !== row[c]) input.value = row[c];
    markInput(input, cellMarks.get(`${r}:${c}`));
  }
}

function markInput(input, mark) {
  const kinds = mark ? mark.kinds : [];
  for (const k of ["bad", "warn", "suspect"]) input.classList.toggle(k, kinds.includes(k));
  if (kinds.includes("bad")) input.setAttribute("aria-invalid", "true");
  else input.removeAttribute("aria-invalid");
  if (mark) input.title = mark.messages.join("\n");
  else input.removeAttribute("title");
}

// Rows [from, to) of the book in the grid's body, keeping the inputs of rows
// drawn before (the one being typed in keeps its focus).
function drawGridRows(from, to, body) {
  const kept = new Map();
  for (const tr of [...body.rows]) {
    const r = Number(tr.dataset.row);
    if (r >= from && r < to && !kept.has(r)) kept.set(r, tr);
    else tr.remove();
  }
  let next = body.firstChild;
  for (let r = from; r < to; ++r) {
    let tr = kept.get(r);
    if (!tr) {
      tr = makeRow();
      body.insertBefore(tr, next);
    } else if (tr !== next) {
      body.insertBefore(tr, next);
    }
    next = tr.nextSibling;
    fillRow(tr, r);
  }
}

function renderGrid() {
  if (!gridRows) {
    gridRows = new VirtualRows($("grid"), gridBody(), document.querySelector(".grid-wrap"), drawGridRows,
                               { place: "grid", total: state.book.rows.length, overscan: 20 });
  } else {
    gridRows.setTotal(state.book.rows.length);
  }
  gridRows.update(true);
}

// A trailing blank row is always there to type into.
function ensureTrailingRow(b) {
  const last = b.rows[b.rows.length - 1];
  if (!last || last.slice(0, COLUMNS).some((v) => v !== "")) b.rows.push(["", "", "", "", []]);
}

// The keyboard's way to any row, drawn or not: the grid scrolls it into view.
function focusCell(row, column) {
  if (row >= state.book.rows.length) {
    change((b) => { while (b.rows.length <= row) b.rows.push(["", "", "", "", []]); }, null, false, []);
    gridRows.setTotal(state.book.rows.length);
  }
  const wrap = document.querySelector(".grid-wrap");
  const head = $("grid").tHead.getBoundingClientRect().height;
  const top = gridRows.offsetOf(row), bottom = top + gridRows.height;
  if (top < wrap.scrollTop) wrap.scrollTop = top;
  else if (bottom + head > wrap.scrollTop + wrap.clientHeight) wrap.scrollTop = bottom + head - wrap.clientHeight;
  gridRows.update(false, row);
  const input = cellInput(row, column);
  if (input) {
    input.focus();
    input.select();
  }
}

// A block as Excel and WPS put it on the clipboard: rows by line end, cells
// by tab, a quoted cell may hold tabs, line ends and doubled quotes.
function splitBlock(text) {
  const rows = [];
  let row = [], cell = "", i = 0, quoted = false;
  while (i < text.length) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"' && text[i + 1] === '"') { cell += '"'; i += 2; continue; }
      if (ch === '"') { quoted = false; ++i; continue; }
      cell += ch; ++i; continue;
    }
    if (ch === '"' && cell === "") { quoted = true; ++i; continue; }
    if (ch === "\t") { row.push(cell); cell = ""; ++i; continue; }
    if (ch === "\r" || ch === "\n") {
      row.push(cell); rows.push(row); row = []; cell = "";
      i += ch === "\r" && text[i + 1] === "\n" ? 2 : 1;
      continue;
    }
    cell += ch; ++i;
  }
  if (cell !== "" || row.length) { row.push(cell); rows.push(row); }
  return rows;
}

// A whole field book pasted (it has a start row) replaces the book.
const looksLikeBook = (text) => /^\s*(start|起始点|"start"|"起始点")\s*[,\t;，]/im.test(text);

function bindGrid() {
  const body = gridBody();
  body.addEventListener("input", (e) => {
    const t = e.target;
    const r = Number(t.dataset.row), c = Number(t.dataset.column);
    change((b) => {
      editRow(b, r)[c] = t.value;
      ensureTrailingRow(b);
    }, `g${r}:${c}`, false, [[r, c]]);
    renderGrid();
  });
  body.addEventListener("focusout", () => { pendingCell = null; });
  // As in a spreadsheet, Enter after a run of Tabs goes to the next row at
  // the column where the run began.
  let tabStart = null;
  body.addEventListener("keydown", (e) => {
    const t = e.target;
    if (!t.dataset || t.dataset.row === undefined) return;
    const r = Number(t.dataset.row), c = Number(t.dataset.column);
    if (e.key === "Tab" && !e.shiftKey && c === COLUMNS - 1 && r + 1 < state.book.rows.length) {
      // The next row may not be drawn yet: the browser's Tab would leave the grid.
      e.preventDefault();
      tabStart = null;
      focusCell(r + 1, 0);
    } else if (e.key === "Tab" && e.shiftKey && c === 0 && r > 0) {
      e.preventDefault();
      focusCell(r - 1, COLUMNS - 1);
    } else if (e.key === "Tab" && !e.shiftKey) {
      if (!tabStart || tabStart.row !== r) tabStart = { row: r, column: c };
    } else if (e.key === "Enter" || e.key === "ArrowDown") {
      e.preventDefault();
      const column = e.key === "Enter" && tabStart && tabStart.row === r ? tabStart.column : c;
      tabStart = null;
      focusCell(e.shiftKey && e.key === "Enter" ? Math.max(0, r - 1) : r + 1, column);
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      focusCell(Math.max(0, r - 1), c);
    }
  });
  body.addEventListener("paste", (e) => {
    const t = e.target;
    const text = e.clipboardData.getData("text/plain");
    if (looksLikeBook(text)) {
      e.preventDefault();
      openBytes(encoder.encode(text), "剪贴板");
      return;
    }
    if (!/[\t\r\n]/.test(text)) return;  // one value: the input takes it
    e.preventDefault();
    const r0 = Number(t.dataset.row), c0 = Number(t.dataset.column);
    const block = splitBlock(text);
    const touched = [];
    change((b) => {
      block.forEach((cells, i) => {
        const r = r0 + i;
        while (b.rows.length <= r) b.rows.push(["", "", "", "", []]);
        const row = editRow(b, r);
        cells.slice(0, COLUMNS - c0).forEach((v, j) => {
          row[c0 + j] = v.trim();
          touched.push([r, c0 + j]);
        });
      });
      ensureTrailingRow(b);
    }, null, false, touched);
    renderGrid();
  });
  $("add-row").addEventListener("click", () => {
    change((b) => b.rows.push(["", "", "", "", []]), null, false, []);
    renderGrid();
    focusCell(state.book.rows.length - 1, 0);
  });
}

// ---- Results -----------------------------------------------------------------------

// A change computes at once when none came in the last PAUSE ms; in a run of
// keys, a pause after the last one, so typing never waits on the core.
const PAUSE = 60;
let timer = 0, lastEvaluated = -Infinity;
function schedule() {
  clearTimeout(timer);
  timer = setTimeout(evaluate, performance.now() - lastEvaluated > PAUSE ? 0 : PAUSE);
}

let lastAnswer = null;
function evaluate() {
  timer = 0;
  const t0 = performance.now();
  // A book as opened is computed from its file, as traverse-sheet reads it
  // (rows the grid does not hold, such as heights, included).
  const file = state.file;
  const whole = () => callText({ op: "evaluate", book: state.book, name: file ? file.name : "记录簿", job: !!(file && file.job) },
                               file ? file.bytes : null);
  let a;
  if (wholeBook || file) {
    a = whole();
  } else {
    a = callText({ op: "evaluate", edits: coreEdits, rows: state.book.rows.length });
    if (!a.ok) a = whole();  // the core's book was not the page's
  }
  coreEdits = [];
  wholeBook = !a.ok;
  if (!a.ok) {
    lastEvaluated = performance.now();
    showStatus(a.text, true);
    return;
  }
  const t1 = performance.now();
  const { request: coreRequest, wasm: coreWasm } = timings;
  lastAnswer = JSON.parse(a.text);
  const t2 = performance.now();
  showIssues(lastAnswer);
  const tIssues = performance.now();
  showSheet(lastAnswer);
  const t3 = performance.now();
  Object.assign(timings, { core: t1 - t0, parse: t2 - t1, dom: t3 - t2, issues: tIssues - t2, answerChars: a.text.length,
                           coreRequest, coreWasm });
  lastEvaluated = performance.now();
  document.dispatchEvent(new Event("traverse-results"));
}

function showStatus(text, bad) {
  const s = $("status");
  s.textContent = text;
  s.classList.toggle("bad", bad);
}

function placeInput(issue) {
  const height = TraverseHeights.placeInput(issue);
  if (height !== undefined) return height;
  if (issue.place === "known") return $("k" + issue.row);
  if (issue.place === "setting") return $({ "sigma-angle": "s0", "sigma-distance": "s1", scale: "s2", grade: "grade" }[issue.key]);
  return null;
}

function showIssues(answer) {
  for (const input of document.querySelectorAll(".input input.bad, .input input.warn, .input input.suspect")) {
    if (input.closest("#grid")) continue;
    input.classList.remove("bad", "warn", "suspect");
    input.removeAttribute("aria-invalid");
    input.removeAttribute("title");
  }
  cellMarks = new Map();
  const list = $("issues");
  list.textContent = "";
  const items = document.createDocumentFragment();
  const mark = (issue, kind) => {
    const li = document.createElement("li");
    li.className = kind;
    // A grid cell is marked when drawn; its link scrolls it into view.
    const cell = issue.place === "cell" && issue.row < state.book.rows.length && issue.column < COLUMNS;
    const input = cell ? null : placeInput(issue);
    if (cell) {
      const key = `${issue.row}:${issue.column}`;
      const m = cellMarks.get(key) || { kinds: [], messages: [] };
      m.kinds.push(kind);
      m.messages.push(issue.message);
      cellMarks.set(key, m);
    } else if (input) {
      input.classList.add(kind);
      if (kind === "bad") input.setAttribute("aria-invalid", "true");
      input.title = input.title ? input.title + "\n" + issue.message : issue.message;
    }
    if (cell || input) {
      const a = document.createElement("a");
      a.href = "#";
      a.textContent = issue.message;
      a.addEventListener("click", (e) => {
        e.preventDefault();
        TraverseHeights.reveal(cell ? $("grid") : input);
        if (cell) focusCell(issue.row, issue.column);
        else input.focus();
      });
      li.appendChild(a);
    } else {
      li.textContent = issue.message;
    }
    items.appendChild(li);
  };
  answer.issues.forEach((i) => mark(i, "bad"));
  answer.warnings.forEach((i) => mark(i, "warn"));
  (answer.height_failures || []).forEach((i) => mark(i, "bad"));
  answer.suspects.forEach((s) => mark({ place: "cell", row: s.row, column: s.column, message: s.message }, "suspect"));
  list.appendChild(items);
  if (gridRows) for (const tr of gridBody().rows) fillRow(tr, Number(tr.dataset.row));
  if (state.refused) showStatus(state.refused, true);
  else if (answer.issues.length) showStatus(`记录簿有 ${answer.issues.length} 处问题，改正后才能计算（标红的格）。`, true);
  else if (answer.failure) showStatus(answer.failure, true);
  else if (answer.job) showStatus("已计算。这本记录簿有已知点或多条导线，网页版只显示和导出它的结果，不在测站表中编辑。", false);
  else showStatus("已计算。", false);
}

// The tab panels show parts of the core's HTML sheet, each in a shadow root
// with the sheet's own style, so the page's style and the sheet's never mix.
const PANELS = {
  "panel-sheet": (doc) => [doc.querySelector("h1"), doc.querySelector(".stamp"), doc.querySelector(".meta"),
                           doc.querySelector("table.classical"), doc.querySelector("p.note"), doc.querySelector("section.notes")],
  "panel-aux": (doc) => [doc.querySelector("section.auxiliary")],
  "panel-rigorous": (doc) => [doc.querySelector("section.rigorous")],
  "panel-blunders": (doc) => [doc.querySelector("section.blunders")],
  "panel-heights": (doc) => [doc.querySelector("section.heights"), doc.querySelector("section.reductions")],
  "panel-control": () => [],
};
// Tabs a book has only with its rows: heights (dh, trig) or reductions; the
// 控制点成果表 of a book of known points and traverses.
const OPTIONAL_TABS = { "panel-heights": "tab-heights", "panel-control": "tab-control" };
// A job's page (traverse-sheet's HTML of it): each traverse's title, header
// and sheet, then the 控制点成果表 and the sketch, each a section of its own.
const JOB_PANELS = {
  "panel-sheet": (doc) => [...doc.body.children].filter((n) => !n.matches("section.control, section.sketch, script, style")),
  "panel-aux": () => [],
  "panel-rigorous": () => [],
  "panel-blunders": () => [],
  "panel-heights": () => [],
  "panel-control": (doc) => [doc.querySelector("section.control")],
};
const JOB_EMPTY = "这本记录簿有已知点或多条导线：各导线的辅助计算、严密平差和粗差检查都在“计算表”一页中。";
const EMPTY = {
  "panel-blunders": "闭合差在限差之内，最小二乘也未指出可疑观测，没有粗差检查。勾选“总是显示粗差检查”可以照样查看。",
};

function fillPanel(id, style, nodes, fallback) {
  const panel = $(id);
  const root = panel.shadowRoot || panel.attachShadow({ mode: "open" });
  const parts = nodes.filter(Boolean);
  // The 成果表's names and traverse titles stay on one line; a phone scrolls
  // the panel sideways instead.
  const extra = id === "panel-control" ? "\ntd,th{white-space:nowrap}" : "";
  root.innerHTML = `<style>${style}\n:host{display:block}${extra}</style>` +
    (parts.length ? parts.map((n) => n.outerHTML).join("\n") : `<p class="empty">${fallback}</p>`);
}

// The long tables of the sheet (its "tables", left empty in its HTML) in the
// panels `ids`: each draws the rows on screen, asked of the core as they come
// into view.
function drawLongTables(answer, ids) {
  // All padded to their height before any is measured, so that no panel's
  // scroll position is lost to a layout of a table not yet padded.
  const made = [];
  for (const [i, long] of (answer.tables || []).entries()) {
    for (const id of ids) {
      const panel = $(id);
      const table = panel.shadowRoot && panel.shadowRoot.querySelector(`table[data-long="${i}"]`);
      if (!table) continue;
      const draw = (from, to, body) => {
        const a = callText({ op: "rows", table: long.table, from, to });
        body.innerHTML = a.ok ? a.text : "";
      };
      made.push(new VirtualRows(table, table.tBodies[0], panel, draw, { place: `${id}:${i}`, total: long.rows, overscan: 40 }));
    }
  }
  for (const t of made) t.update(true);
}

// The panels not filled since the last results, each filled when its tab is
// shown (refilling every tab's panel at each edit cost tens of ms).
const stalePanels = new Map();  // id → () => fills it

function fillShownPanels() {
  const filled = [];
  const t0 = performance.now();
  for (const [id, fill] of stalePanels) {
    if ($(id).hidden) continue;
    stalePanels.delete(id);
    fill();
    filled.push(id);
  }
  const t1 = performance.now();
  if (filled.length && lastAnswer) drawLongTables(lastAnswer, filled);
  Object.assign(timings, { fill: t1 - t0, long: performance.now() - t1 });
}

let sheetHtml = "";  // a job's whole page, for printing
function showSheet(answer) {
  for (const t of liveTables) if (t !== gridRows) liveTables.delete(t);
  stalePanels.clear();
  const none = answer.issues.length ? "记录簿改正之前没有计算表。" : answer.failure || "没有计算表。";
  if (!answer.html) {
    sheetHtml = "";
    for (const id of [...Object.keys(PANELS), "panel-sketch"]) fillPanel(id, "", [], none);
    for (const tab of Object.values(OPTIONAL_TABS)) showTab(tab, false);
    sketchShown = true;
    return;
  }
  sheetHtml = answer.job ? answer.html : "";
  const doc = new DOMParser().parseFromString(answer.html, "text/html");
  const tables = doc.querySelectorAll("table.sheet");
  for (const [i, long] of (answer.tables || []).entries()) tables[long.index].dataset.long = String(i);
  const style = [...doc.querySelectorAll("style")].map((s) => s.textContent).join("\n");
  const job = !!answer.job;
  for (const [id, pick] of Object.entries(job ? JOB_PANELS : PANELS)) {
    const nodes = pick(doc);
    stalePanels.set(id, () => fillPanel(id, style, nodes, job ? JOB_EMPTY : EMPTY[id] || none));
    if (OPTIONAL_TABS[id]) showTab(OPTIONAL_TABS[id], nodes.some(Boolean));
  }
  fillShownPanels();
  sketchShown = false;
  sketchSvg = job ? answer.svg : null;
  showSketch();
}

// The sketch is drawn when its tab is first shown after a computation: at
// ten thousand stations it is megabytes of SVG.
let sketchShown = true, sketchSvg = null;
function showSketch() {
  const sketch = $("panel-sketch");
  if (sketchShown || sketch.hidden) return;
  sketchShown = true;
  let svgText = sketchSvg;
  if (svgText === null) {
    const a = callText({ op: "sketch" });
    svgText = a.ok ? a.text : `<p class="empty">${a.text}</p>`;
  }
  const root = sketch.shadowRoot || sketch.attachShadow({ mode: "open" });
  root.innerHTML = `<style>:host{display:block} svg{max-width:100%;height:auto}</style>` + svgText;
  const svg = root.querySelector("svg");
  if (svg) {
    svg.setAttribute("role", "img");
    svg.setAttribute("aria-label", "导线略图");
  }
}

// A tab hidden while selected hands the selection to the first tab.
function showTab(id, shown) {
  const tab = $(id);
  tab.hidden = !shown;
  if (!shown && tab.getAttribute("aria-selected") === "true") $("tab-sheet").click();
}

function bindTabs() {
  const tabs = [...document.querySelectorAll("#tabs [role=tab]")];
  const select = (tab) => {
    for (const t of tabs) {
      const on = t === tab;
      t.setAttribute("aria-selected", String(on));
      t.tabIndex = on ? 0 : -1;
      $(t.getAttribute("aria-controls")).hidden = !on;
    }
    fillShownPanels();
    showSketch();
    for (const t of liveTables) t.update();
  };
  tabs.forEach((tab, i) => {
    tab.addEventListener("click", () => select(tab));
    tab.addEventListener("keydown", (e) => {
      const step = { ArrowRight: 1, ArrowLeft: -1 }[e.key];
      if (step === undefined) return;
      e.preventDefault();
      let j = i;
      do j = (j + step + tabs.length) % tabs.length; while (tabs[j].hidden);
      const next = tabs[j];
      select(next);
      next.focus();
    });
  });
}

// ---- Files -----------------------------------------------------------------------------

function render() {
  renderForm();
  renderGrid();
  TraverseHeights.render();
}

function openBytes(bytes, name) {
  const a = callText({ op: "open", name }, bytes);
  const answer = a.ok ? JSON.parse(a.text) : { error: a.text };
  if (answer.error) {
    showStatus(answer.error, true);
    $("issues").textContent = "";
    return false;
  }
  change((b) => Object.assign(b, answer.book));
  ensureTrailingRow(state.book);
  state.file = answer.refused ? null : { name, bytes, job: !!answer.job };
  state.refused = answer.refused;
  render();
  clearTimeout(timer);
  evaluate();
  return true;
}

// The bytes of an export: traverse-sheet's for the format ("book": the field
// book, UTF-8 with BOM).
function exportBytes(format) {
  const file = state.file && format !== "book" ? state.file : null;
  // From a file the core needs the settings only: the rows are the file's.
  const book = file ? { ...state.book, rows: [], head: [] } : state.book;
  const a = call({ op: "export", book, format, name: file ? file.name : "记录簿", job: !!(file && file.job) },
                 file ? file.bytes : null);
  if (!a.ok) throw new Error(decoder.decode(a.bytes));
  return a.bytes;
}

const baseName = () => (state.file ? state.file.name.replace(/\.[^.]*$/, "") : "导线记录簿");

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

const TYPES = { ".txt": "text/plain", ".csv": "text/csv", ".json": "application/json", ".html": "text/html",
                ".svg": "image/svg+xml", ".dat": "application/octet-stream" };

function guarded(action) {
  try {
    action();
  } catch (e) {
    showStatus(e.message, true);
  }
}

function bindFiles() {
  $("open").addEventListener("click", () => $("file").click());
  $("file").addEventListener("change", async (e) => {
    const f = e.target.files[0];
    if (!f) return;
    openBytes(new Uint8Array(await f.arrayBuffer()), f.name);
    e.target.value = "";
  });
  $("save").addEventListener("click", () => guarded(() => {
    download(exportBytes("book"), baseName() + ".csv", "text/csv");
    showStatus("记录簿已保存（UTF-8，带 BOM，逗号分隔）。", false);
  }));
  $("export").addEventListener("click", () => guarded(() => {
    const format = $("format").value;
    const suffix = { ".svg": "-略图", ".dat": "-坐标" }[format] ?? "-计算表";
    download(exportBytes(format), baseName() + suffix + format, TYPES[format]);
  }));
  $("print").addEventListener("click", () => {
    // The whole sheet, written only now: the tabs hold the rows on screen.
    const whole = sheetHtml || (lastAnswer && lastAnswer.html ? callText({ op: "sheet" }) : { ok: false });
    const html = sheetHtml || (whole.ok ? whole.text : "");
    if (!html) {
      showStatus("没有计算表可以打印：请先改正记录簿。", true);
      return;
    }
    // The sheet's own document, with its print style, in a frame of its own.
    const frame = document.createElement("iframe");
    frame.className = "visually-hidden";
    frame.title = "打印用的计算表";
    frame.srcdoc = html;
    frame.addEventListener("load", () => {
      frame.contentWindow.print();
      setTimeout(() => frame.remove(), 1000);
    });
    document.body.appendChild(frame);
  });
  $("undo").addEventListener("click", undo);
  $("redo").addEventListener("click", redo);
  document.addEventListener("keydown", (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
    const k = e.key.toLowerCase();
    if (k === "z" && !e.shiftKey) { e.preventDefault(); undo(); }
    else if (k === "y" || (k === "z" && e.shiftKey)) { e.preventDefault(); redo(); }
    else if (k === "s") { e.preventDefault(); $("save").click(); }
    else if (k === "o") { e.preventDefault(); $("open").click(); }
  });
}

// index.html#book=<percent-encoded UTF-8 field book>
function openFromAddress() {
  const m = /^#book=(.*)$/s.exec(location.hash);
  if (!m) return false;
  let text;
  try {
    text = decodeURIComponent(m[1]);
  } catch {
    showStatus("网址中的记录簿不是有效的百分号编码 UTF-8 文本。", true);
    return true;
  }
  openBytes(encoder.encode(text), "网址中的记录簿");
  return true;
}

// ---- Start --------------------------------------------------------------------------------

async function start() {
  showStatus("正在载入计算核心…", false);
  core = await TraverseCore();
  bindForm();
  bindGrid();
  TraverseHeights.bind({ state, change, callText, openBytes, showStatus, endCell: () => { pendingCell = null; } });
  bindTabs();
  bindFiles();
  render();
  if (!openFromAddress()) evaluate();
  undoStack.length = 0;
  window.addEventListener("hashchange", openFromAddress);
  if (location.protocol.startsWith("http")) {
    const link = document.createElement("link");
    link.rel = "manifest";
    link.href = "manifest.webmanifest";
    document.head.appendChild(link);
    if ("serviceWorker" in navigator) navigator.serviceWorker.register("sw.js").catch(() => {});
  }
  // What the browser tests drive besides the keyboard.
  window.traverse = { exportBytes, openBytes, state, evaluate, callText, timings, focusCell, lastAnswer: () => lastAnswer };
  document.documentElement.dataset.ready = "1";
}

start().catch((e) => showStatus("计算核心载入失败：" + e, true));
