// The 高程观测 section, as traverse-book's page has it: HA and HB, the
// trigonometric sights and the levelled differences, each list a grid as a
// spreadsheet is (Tab, Enter, paste of a block, a heading row skipped), and
// the height settings. Every edit goes through the page's change(), so it is
// one step of its undo; the cells' messages are the core's.
//
// A module that sets globalThis.TraverseHeights: the page inlines its scripts
// (modules loaded by src= are refused from file://), so it cannot import it.

const hx = (id) => document.getElementById(id);

const LISTS = {
  trig: { table: "trig-grid", columns: 8, names: ["起点", "终点", "竖直角", "距离", "仪器高", "目标高", "竖直角记法", "距离种类"] },
  level: { table: "level-grid", columns: 3, names: ["起点", "终点", "高差"] },
};
const NUMERIC = { trig: [2, 3, 4, 5], level: [2] };
// The mode cells and the mode a list starts with.
const MODES = [{ column: 6, first: "竖直角", list: "vertical-modes" }, { column: 7, first: "斜距", list: "distance-modes" }];
// The height settings: the page's field, the book JSON's name.
const SETTINGS = [["refraction", "refraction"], ["height-grade", "height_grade"], ["reduce", "reduce"], ["height-anomaly", "height_anomaly"]];
// Other places' issues that mark a height setting (the settings table's keys).
const SETTING_KEYS = { refraction: "refraction", "height-grade": "height-grade", reduce: "reduce", "height-anomaly": "height-anomaly" };

let app = null;  // {state, change, callText, openBytes, showStatus, endCell}

function empty() {
  return { start: "", end: "", trig: [], level: [], refraction: "", height_grade: "", reduce: "", height_anomaly: "" };
}

const heights = () => app.state.book.heights;
const blankRow = (list) => new Array(LISTS[list].columns).fill("");

// ---- The grids -------------------------------------------------------------------

const body = (list) => hx(LISTS[list].table).tBodies[0];

function cellInput(list, row, column) {
  const tr = body(list).rows[row];
  return tr ? tr.cells[column + 1].firstChild : null;
}

function makeRow(list, r) {
  const tr = document.createElement("tr");
  const num = document.createElement("td");
  num.className = "num";
  tr.appendChild(num);
  const { columns, names } = LISTS[list];
  for (let c = 0; c < columns; ++c) {
    const td = document.createElement("td");
    const input = document.createElement("input");
    input.dataset.list = list;
    input.dataset.row = String(r);
    input.dataset.column = String(c);
    input.autocomplete = "off";
    input.spellcheck = false;
    if (NUMERIC[list].includes(c)) {
      input.inputMode = "decimal";
      td.className = list === "trig" && c < 4 ? "number wide" : "number";
    }
    const mode = list === "trig" && MODES.find((m) => m.column === c);
    if (mode) {
      input.setAttribute("list", mode.list);
      td.className = "mode";
    }
    input.setAttribute("aria-label", `${list === "trig" ? "三角高程" : "高差"}第 ${r + 1} 行 ${names[c]}`);
    td.appendChild(input);
    tr.appendChild(td);
  }
  return tr;
}

// The list's rows and one empty row below them to type into (marked *).
function renderList(list) {
  const rows = heights()[list];
  const b = body(list);
  while (b.rows.length > rows.length + 1) b.deleteRow(-1);
  while (b.rows.length < rows.length + 1) b.appendChild(makeRow(list, b.rows.length));
  const inForce = MODES.map((m) => m.first);
  for (let r = 0; r <= rows.length; ++r) {
    const row = rows[r] ?? blankRow(list);
    b.rows[r].cells[0].textContent = r < rows.length ? String(r + 1) : "*";
    for (let c = 0; c < LISTS[list].columns; ++c) {
      const input = cellInput(list, r, c);
      if (input.value !== row[c]) input.value = row[c];
    }
    // An empty mode cell shows, in grey, the mode it takes from above.
    if (list === "trig") {
      MODES.forEach((m, i) => {
        cellInput(list, r, m.column).placeholder = inForce[i];
        if (row[m.column] !== "") inForce[i] = row[m.column];
      });
    }
  }
}

function render() {
  const h = heights();
  hx("hA").value = h.start;
  hx("hB").value = h.end;
  for (const [id, name] of SETTINGS) {
    const field = hx(id);
    // A value the choices do not have (as a file wrote it) is kept as written.
    if (field.tagName === "SELECT" && h[name] && ![...field.options].some((o) => o.value === h[name])) {
      field.add(new Option(h[name], h[name]));
    }
    field.value = h[name];
  }
  renderList("trig");
  renderList("level");
}

// One cell typed: the row below the last becomes a row; trailing empty rows
// go, so the list holds what was typed.
function setCell(list, row, column, value) {
  app.change((b) => {
    const rows = b.heights[list];
    while (rows.length <= row) rows.push(blankRow(list));
    rows[row][column] = value;
    while (rows.length && rows[rows.length - 1].every((v) => v === "")) rows.pop();
  }, `h${list}${row}:${column}`);
  renderList(list);
}

function focusCell(list, row, column) {
  const input = cellInput(list, Math.min(row, heights()[list].length), column);
  if (input) {
    input.focus();
    input.select();
  }
}

function paste(list, row, column, text) {
  const a = app.callText({ op: "paste-heights", list, row, column, text, book: { heights: heights() } });
  if (!a.ok) {
    app.showStatus(a.text, true);
    return;
  }
  const plan = JSON.parse(a.text);
  if (plan.book) {
    app.openBytes(new TextEncoder().encode(text), "剪贴板");
    return;
  }
  app.change((b) => { b.heights[list].splice(plan.first, plan.count, ...plan.rows); });
  renderList(list);
  if (plan.clipped) {
    app.showStatus(`多出的列没有粘贴：${list === "trig" ? "三角高程" : "高差"}只有 ${LISTS[list].columns} 列。`, false);
  }
}

function bindList(list) {
  const b = body(list);
  b.addEventListener("input", (e) => {
    const t = e.target;
    setCell(list, Number(t.dataset.row), Number(t.dataset.column), t.value.trim() === "" ? "" : t.value);
  });
  b.addEventListener("focusout", () => app.endCell());
  // Enter after a run of Tabs goes to the next row at the column where the
  // run began, as in a spreadsheet.
  let tabStart = null;
  b.addEventListener("keydown", (e) => {
    const t = e.target;
    if (t.dataset.row === undefined) return;
    const r = Number(t.dataset.row), c = Number(t.dataset.column);
    if (e.key === "Tab" && !e.shiftKey) {
      if (!tabStart || tabStart.row !== r) tabStart = { row: r, column: c };
    } else if (e.key === "Enter" || e.key === "ArrowDown") {
      e.preventDefault();
      const column = e.key === "Enter" && tabStart && tabStart.row === r ? tabStart.column : c;
      tabStart = null;
      focusCell(list, e.shiftKey && e.key === "Enter" ? Math.max(0, r - 1) : r + 1, column);
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      focusCell(list, Math.max(0, r - 1), c);
    } else if (e.key === "Insert" && r < heights()[list].length) {
      e.preventDefault();
      app.change((bk) => { bk.heights[list].splice(r, 0, blankRow(list)); });
      renderList(list);
      focusCell(list, r, c);
    } else if (e.key === "Delete" && e.ctrlKey && r < heights()[list].length) {
      e.preventDefault();
      app.change((bk) => { bk.heights[list].splice(r, 1); });
      renderList(list);
      focusCell(list, r, c);
    }
  });
  b.addEventListener("paste", (e) => {
    const t = e.target;
    const text = e.clipboardData.getData("text/plain");
    if (!/[\t\r\n]/.test(text)) return;  // one value: the input takes it
    e.preventDefault();
    paste(list, Number(t.dataset.row), Number(t.dataset.column), text);
  });
}

// ---- HA, HB and the settings -------------------------------------------------------

function bindFields() {
  for (const [id, key] of [["hA", "start"], ["hB", "end"]]) {
    hx(id).addEventListener("input", (e) => app.change((b) => { b.heights[key] = e.target.value; }, id));
    hx(id).addEventListener("blur", () => app.endCell());
  }
  // The settings are the command line's options: a book as opened stays the
  // file with them.
  for (const [id, name] of SETTINGS) {
    const field = hx(id);
    const event = field.tagName === "SELECT" ? "change" : "input";
    field.addEventListener(event, (e) => app.change((b) => { b.heights[name] = e.target.value; }, event === "input" ? id : null, true));
    field.addEventListener("blur", () => app.endCell());
  }
}

// The input of an issue's place, for places of this section; undefined for others.
function placeInput(issue) {
  if (issue.place === "known-height") return hx(issue.row === 0 ? "hA" : "hB");
  if (issue.place === "trig" || issue.place === "level") return cellInput(issue.place, issue.row, issue.column);
  if (issue.place === "setting" && SETTING_KEYS[issue.key]) return hx(SETTING_KEYS[issue.key]);
  return undefined;
}

// ---- 测站记录 | 高程观测 -------------------------------------------------------------

function bindTabs() {
  const tabs = [hx("tab-stations"), hx("tab-height-input")];
  const select = (tab) => {
    for (const t of tabs) {
      const on = t === tab;
      t.setAttribute("aria-selected", String(on));
      t.tabIndex = on ? 0 : -1;
      hx(t.getAttribute("aria-controls")).hidden = !on;
    }
  };
  tabs.forEach((tab, i) => {
    tab.addEventListener("click", () => select(tab));
    tab.addEventListener("keydown", (e) => {
      if (e.key !== "ArrowRight" && e.key !== "ArrowLeft") return;
      e.preventDefault();
      const next = tabs[1 - i];
      select(next);
      next.focus();
    });
  });
}

// The input section holding `input` shown, so that it can take the focus.
function reveal(input) {
  const panel = input.closest("#stations, #heights");
  if (panel && panel.hidden) hx(panel.id === "heights" ? "tab-height-input" : "tab-stations").click();
}

function bind(hooks) {
  app = hooks;
  bindFields();
  bindList("trig");
  bindList("level");
  bindTabs();
}

globalThis.TraverseHeights = { empty, bind, render, placeInput, reveal };
