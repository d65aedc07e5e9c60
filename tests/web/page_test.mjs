// The web page in headless Chromium, driven over the DevTools protocol (a
// pipe, no port) the way a user drives it: keys into the grid, a file into
// the open dialog, a paste, the address. Every export is compared with
// traverse-sheet's file for the same book and options, byte for byte.
//
//   node page_test.mjs SITE_DIR TRAVERSE_SHEET WORK_DIR LARGE_BOOK HEIGHTS_BOOK JOB_BOOK BOOK...
// Pictures of the page go to WORK_DIR/screenshots.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import assert from "node:assert/strict";
import { launch } from "./cdp.mjs";

const [siteDir, sheet, work, largeBook, heightsBook, jobBook, ...books] = process.argv.slice(2);
const dataDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../data");
const pageUrl = "file://" + path.resolve(siteDir, "index.html");
fs.mkdirSync(path.join(work, "screenshots"), { recursive: true });

const { page, evaluate, requested, close } = await launch(work);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(expression, what) {
  for (let i = 0; i < 200; ++i) {
    if (await evaluate(expression).catch(() => false)) return;  // a page still loading
    await sleep(50);
  }
  throw new Error("waited in vain for " + what);
}

async function viewport(width, height, mobile) {
  await page("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile });
}

async function load(hash = "") {
  await page("Page.navigate", { url: pageUrl + hash });
  await until("document.documentElement.dataset.ready === '1'", "the page to load");
}

// The page computes a little after the last key; this waits for that.
const settled = () => until("window.traverse && !document.querySelector('#status').textContent.startsWith('正在')", "the results");
async function idle() {
  await sleep(150);
  await settled();
}

async function key(k) {
  const codes = { Tab: 9, Enter: 13 };
  const base = { key: k, code: k, windowsVirtualKeyCode: codes[k] ?? 0 };
  await page("Input.dispatchKeyEvent", { type: "rawKeyDown", ...base });
  if (k === "Enter") await page("Input.dispatchKeyEvent", { type: "char", text: "\r", ...base });
  await page("Input.dispatchKeyEvent", { type: "keyUp", ...base });
}
async function ctrlKey(k) {
  const base = { key: k, code: "Key" + k.toUpperCase(), windowsVirtualKeyCode: k.toUpperCase().charCodeAt(0), modifiers: 2 };
  await page("Input.dispatchKeyEvent", { type: "rawKeyDown", ...base });
  await page("Input.dispatchKeyEvent", { type: "keyUp", ...base });
}
const type = (text) => page("Input.insertText", { text });
const focus = (selector) => evaluate(`document.querySelector(${JSON.stringify(selector)}).focus()`);

async function screenshot(name) {
  const { data } = await page("Page.captureScreenshot", { format: "png" });
  fs.writeFileSync(path.join(work, "screenshots", name), Buffer.from(data, "base64"));
}

// Text of a result panel (its shadow root).
const panelText = (id) => evaluate(`document.getElementById(${JSON.stringify(id)}).shadowRoot?.textContent ?? ""`);

// ---- The station example typed as a surveyor types it ----------------------------

// The window's own coordinates, fβ and K for the station example.
function windowResults() {
  const lines = fs.readFileSync(path.join(dataDir, "station-example.transcript"), "utf8").split("\n");
  const points = [];
  let relative = "";
  for (const line of lines) {
    const [kind, field, value] = line.split("\t");
    if (kind !== "field") continue;
    if (field === "Text10") points.push({ name: value.trim() });
    if (field === "Text11" && points.length) points[points.length - 1].x = value.trim();
    if (field === "Text12" && points.length) points[points.length - 1].y = value.trim();
    if (field === "Text17") relative = value.trim();
  }
  // The listing: the name fields that got both coordinates.
  return { points: points.filter((p) => p.name && p.x && p.y), relative };
}

function stationExample() {
  const rows = fs.readFileSync(path.join(dataDir, "station-example.csv"), "utf8").split("\n")
    .filter((l) => l && !l.startsWith("#")).map((l) => l.split(","));
  const start = rows.find((r) => r[0] === "start"), end = rows.find((r) => r[0] === "end");
  return { known: [...start.slice(1), ...end.slice(1)], stations: rows.filter((r) => r[0] === "station").map((r) => r.slice(1)) };
}

async function expectWindowResults(what) {
  const { points, relative } = windowResults();
  assert.ok(points.length >= 2, "the transcript lists the points");
  const rows = await evaluate(`[...document.getElementById('panel-sheet').shadowRoot.querySelectorAll('table.classical tr')]
      .map((tr) => [...tr.cells].map((c) => c.textContent.trim()))`);
  for (const p of points) {
    const row = rows.find((cells) => cells[0] === p.name && cells.includes(p.x) && cells.includes(p.y));
    assert.ok(row, `${what}: point ${p.name} at ${p.x}, ${p.y} as the window has it; rows: ${JSON.stringify(rows)}`);
  }
  // A hidden tab is filled when shown.
  await evaluate("document.getElementById('tab-aux').click()");
  const aux = await panelText("panel-aux");
  await evaluate("document.getElementById('tab-sheet').click()");
  // The grid's edits go to the core one by one; what it shows must be what
  // the whole book computes to.
  assert.ok(await evaluate(`(() => {
    const tv = window.traverse;
    if (tv.state.file) return true;  // shown from its file
    const whole = tv.callText({ op: "evaluate", book: tv.state.book });
    return whole.ok && JSON.parse(whole.text).html === tv.lastAnswer().html;
  })()`), `${what}: the sheet shown is the whole book's`);
  assert.ok(aux.includes(relative), `${what}: K ${relative} in 辅助计算: ${aux}`);
}

async function testTypedStationExample() {
  await viewport(1366, 768, false);
  await load();
  const { known, stations } = stationExample();
  await focus("#k0");
  for (const [i, v] of known.entries()) {
    await focus(`#k${i}`);
    await type(v);
  }
  await focus("#grid tbody input");
  for (const s of stations) {
    for (const [i, v] of s.entries()) {
      if (i) await key("Tab");
      if (v) await type(v);
    }
    await key("Enter");
  }
  await idle();
  await expectWindowResults("typed");
  await screenshot("laptop-1366x768.png");
  for (const tab of ["aux", "sketch", "rigorous", "blunders"]) {
    await evaluate(`document.getElementById('tab-${tab}').click()`);
    await screenshot(`laptop-${tab}.png`);
  }
  await evaluate(`document.getElementById('tab-sheet').click()`);

  // One undo takes back the last value typed (B's angle), one redo restores it.
  const last = `document.querySelector('#grid tbody tr:nth-child(${stations.length}) td:nth-child(3) input').value`;
  await ctrlKey("z");
  await idle();
  assert.equal(await evaluate(last), "", "undo takes back the last cell");
  assert.ok((await evaluate("document.getElementById('status').textContent")).includes("问题"), "and the book is incomplete again");
  await ctrlKey("y");
  await idle();
  assert.equal(await evaluate(last), stations[stations.length - 1][1], "redo puts it back");
  await expectWindowResults("after undo and redo");

  // A phone: the same page at 360 px.
  await viewport(360, 740, true);
  await sleep(200);
  await screenshot("phone-360x740.png");
  const overflow = await evaluate("document.documentElement.scrollWidth");
  assert.ok(overflow <= 360, `nothing wider than the phone's 360 px (page ${overflow} px)`);
  await evaluate("document.querySelector('.results').scrollIntoView()");
  await screenshot("phone-results.png");
  await viewport(1366, 768, false);
}

// The stations as Excel or WPS copy them: tab-separated, CRLF, one quoted cell.
async function testPastedStationExample() {
  await load();
  const { known, stations } = stationExample();
  for (const [i, v] of known.entries()) {
    await focus(`#k${i}`);
    await type(v);
  }
  const block = stations.map((s, i) => (i === 1 ? [`"${s[0]}"`, ...s.slice(1)] : s).join("\t")).join("\r\n") + "\r\n";
  await evaluate(`(() => {
    const dt = new DataTransfer();
    dt.setData("text/plain", ${JSON.stringify(block)});
    const input = document.querySelector("#grid tbody input");
    input.focus();
    input.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
  })()`);
  await idle();
  await expectWindowResults("pasted");
}

// ---- Every field book: opened in the page, exported as traverse-sheet writes it -----

const FORMATS = [".txt", ".csv", ".json", ".html", ".svg", ".dat"];
const OPTION_SETS = [
  { args: [], page: {} },
  { args: ["--grade", "mapping", "--scale", "1:500", "--blunders", "--sigma-angle", "10"],
    page: { grade: "mapping", s2: "1:500", blunders: true, s0: "10" } },
];

async function setSettings(p) {
  await evaluate(`(() => {
    const set = ${JSON.stringify(p)};
    const g = document.getElementById("grade");
    g.value = set.grade ?? ""; g.dispatchEvent(new Event("change", { bubbles: true }));
    const b = document.getElementById("blunders");
    b.checked = !!set.blunders; b.dispatchEvent(new Event("change", { bubbles: true }));
    for (const id of ["s0", "s1", "s2"]) {
      const i = document.getElementById(id);
      i.value = set[id] ?? ""; i.dispatchEvent(new Event("input", { bubbles: true }));
    }
  })()`);
}

async function openFile(file) {
  const { root } = await page("DOM.getDocument", { depth: 0 });
  const { nodeId } = await page("DOM.querySelector", { nodeId: root.nodeId, selector: "#file" });
  await evaluate("document.getElementById('status').textContent = '正在打开'");
  await page("DOM.setFileInputFiles", { nodeId, files: [path.resolve(file)] });
  await idle();
}

// traverse-sheet run beside the book on its bare name, so its messages name
// the file as the page does.
function sheetOutputs(book, args) {
  const dir = path.dirname(book), name = path.basename(book);
  const out = fs.mkdtempSync(path.join(path.resolve(work), "sheet-"));
  const run = (formats) => {
    try {
      execFileSync(path.resolve(sheet), [name, ...args, ...formats.map((f) => "-o" + "=" + path.join(out, "sheet" + f))],
        { cwd: dir, stdio: ["ignore", "ignore", "pipe"] });
    } catch (e) {
      return { error: e.stderr.toString("utf8") };
    }
    return Object.fromEntries(formats.map((f) => [f, fs.readFileSync(path.join(out, "sheet" + f))]));
  };
  // The CASS file alone: a name it cannot hold (a comma) refuses it, not the sheet.
  const sheets = run(FORMATS.filter((f) => f !== ".dat"));
  if (sheets.error) return sheets;
  const dat = run([".dat"]);
  return { ...sheets, ".dat": dat.error ? { error: dat.error } : dat[".dat"] };
}

async function pageExport(format) {
  return evaluate(`(() => {
    try {
      const b = window.traverse.exportBytes(${JSON.stringify(format)});
      let s = ""; for (const x of b) s += String.fromCharCode(x);
      return { bytes: btoa(s) };
    } catch (e) { return { error: e.message }; }
  })()`);
}

async function testBooksExportAsTheSheet() {
  await load();
  let compared = 0;
  for (const book of [...books, heightsBook, jobBook]) {
    for (const options of OPTION_SETS) {
      const what = `${path.basename(book)} ${options.args.join(" ")}`;
      await load();
      await openFile(book);
      const opened = await evaluate("document.getElementById('status').textContent");
      await setSettings(options.page);
      await idle();
      const expected = sheetOutputs(book, options.args);
      for (const format of FORMATS) {
        const got = await pageExport(format);
        if (expected.error) {
          assert.ok(got.error || (await evaluate("document.getElementById('status').textContent")),
            `${what}: traverse-sheet refused it, so must the page`);
          const shown = got.error ?? "";
          const status = opened.startsWith("文件") ? opened : await evaluate("document.getElementById('status').textContent");
          const message = expected.error.trim().split("\n").pop().replace(/^traverse-sheet: /, "");
          assert.ok(expected.error.includes(status) || expected.error.includes(shown) || status.includes(message),
            `${what}: the page says what traverse-sheet says: ${JSON.stringify(status)} / ${JSON.stringify(shown)} vs ${JSON.stringify(expected.error)}`);
          continue;
        }
        if (expected[format].error) {
          assert.ok(got.error && expected[format].error.includes(got.error),
            `${what} ${format}: refused in traverse-sheet's words: ${got.error} / ${expected[format].error}`);
          continue;
        }
        assert.ok(got.bytes !== undefined, `${what} ${format}: the page exports (${got.error})`);
        const bytes = Buffer.from(got.bytes, "base64");
        if (!bytes.equals(expected[format])) {
          fs.writeFileSync(path.join(work, "page" + format), bytes);
          fs.writeFileSync(path.join(work, "sheet" + format), expected[format]);
          assert.fail(`${what} ${format}: the page's export differs from traverse-sheet's (kept as page${format}, sheet${format})`);
        }
        ++compared;
      }
    }
  }
  assert.ok(compared > 0, "some export was compared");
  console.log(`page_test: ${compared} exports byte for byte as traverse-sheet's`);
}

// A book of more rows than one write block: the writers' second half-pass,
// which runs on a thread natively, runs at once in the browser. Opened
// through the core without laying out its grid.
async function testLargeBookExportsAsTheSheet(book) {
  await load();
  const expected = sheetOutputs(book, []);
  assert.ok(!expected.error, `traverse-sheet computes ${book}: ${expected.error}`);
  await evaluate(`(() => {
    const bin = atob(${JSON.stringify(fs.readFileSync(book).toString("base64"))});
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
    const name = ${JSON.stringify(path.basename(book))};
    window.traverse.state.book = JSON.parse(window.traverse.callText({ op: "open", name }, bytes).text).book;
    window.traverse.state.file = { name, bytes };
  })()`);
  for (const format of FORMATS) {
    const got = await pageExport(format);
    assert.ok(got.bytes !== undefined, `${book} ${format}: the page exports (${got.error})`);
    const bytes = Buffer.from(got.bytes, "base64");
    if (!bytes.equals(expected[format])) {
      fs.writeFileSync(path.join(work, "large-page" + format), bytes);
      fs.writeFileSync(path.join(work, "large-sheet" + format), expected[format]);
      assert.fail(`${book} ${format}: differs from traverse-sheet's (kept as large-page${format}, large-sheet${format})`);
    }
  }
}

// A long book draws only the rows on screen, in the grid and in the sheet's
// table, and is still one table to a screen reader (aria-rowcount, each drawn
// row's aria-rowindex); the keyboard reaches rows not yet drawn, and an edit,
// its undo and a paste far down the book change the sheet where they are.
async function testLongBookDrawsTheRowsOnScreen(book) {
  await viewport(1366, 768, false);
  await load();
  await openFile(book);
  const stations = await evaluate("window.traverse.state.book.rows.length");
  const drawn = await evaluate(`(() => {
    const grid = document.getElementById("grid");
    const sheet = document.getElementById("panel-sheet").shadowRoot.querySelector("table.classical");
    const rows = sheet.querySelectorAll("tbody:not(.spacer) tr");
    return { gridCount: grid.getAttribute("aria-rowcount"), inputs: grid.querySelectorAll("input").length,
             sheetCount: Number(sheet.getAttribute("aria-rowcount")), sheetRows: rows.length,
             first: rows[0].getAttribute("aria-rowindex"), name: rows[1].cells[0].textContent };
  })()`);
  assert.equal(drawn.gridCount, String(stations + 1), "the grid says how many rows it has");
  assert.ok(drawn.inputs < 400, `the grid draws the rows on screen only (${drawn.inputs} inputs)`);
  assert.ok(drawn.sheetCount > 2 * stations - 10 && drawn.sheetRows < 400,
    `the sheet's table says its ${drawn.sheetCount} rows and draws ${drawn.sheetRows}`);
  assert.equal(drawn.first, "3", "its first body row follows the two heading rows");
  assert.equal(drawn.name, "P0", "the first station's row");

  // Down the grid by the keyboard, 60 rows past the drawn ones.
  await evaluate("window.traverse.focusCell(0, 0)");
  for (let i = 0; i < 60; ++i) await key("Enter");
  const at = await evaluate("document.activeElement.getAttribute('aria-label')");
  assert.equal(at, "第 61 行 点号", "Enter reached row 61");
  await focus(`#grid input[aria-label="第 61 行 备注"]`);
  await key("Tab");
  assert.equal(await evaluate("document.activeElement.getAttribute('aria-label')"), "第 62 行 点号", "Tab wraps to the next row");

  // The middle of the sheet, scrolled to: its rows are drawn there.
  const middle = Math.floor(stations / 2);
  const scrolled = await evaluate(`(async () => {
    const panel = document.getElementById("panel-sheet");
    const table = panel.shadowRoot.querySelector("table.classical");
    panel.scrollTop = table.tBodies[1].rows[0].getBoundingClientRect().height * ${2 * middle};
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return [...table.querySelectorAll("tbody:not(.spacer) tr")].map((tr) => [tr.getAttribute("aria-rowindex"), tr.cells[0].textContent]);
  })()`);
  const named = scrolled.filter(([, name]) => /^P\d+$/.test(name));
  const near = named.filter(([, name]) => Math.abs(Number(name.slice(1)) - middle) < 300);
  assert.ok(near.length > 5, `the rows near P${middle} drawn after scrolling there: ${JSON.stringify(scrolled.slice(0, 3))}`);
  for (const [index, name] of named) assert.equal(Number(index), 4 + 2 * Number(name.slice(1)), `${name}'s row index`);
  await screenshot("laptop-long-book.png");

  // An angle far down typed anew, its undo, and a paste over two rows there.
  const cellText = (r, c) => `window.traverse.state.book.rows[${r}][${c}]`;
  const sideOf = (name) => `(() => { const t = window.traverse.callText({ op: "rows", table: window.traverse.lastAnswer().tables[0].table,
      from: ${2 * middle}, to: ${2 * middle + 4} }).text; return t.includes(${JSON.stringify(name)}); })()`;
  await evaluate(`window.traverse.focusCell(${middle}, 1)`);
  const before = await evaluate(cellText(middle, 1));
  await evaluate("document.activeElement.select()");
  await type("180.0000");
  await idle();
  assert.equal(await evaluate(cellText(middle, 1)), "180.0000", "the typed angle is the book's");
  assert.ok(await evaluate(sideOf("180°00")), "and the sheet's row shows it");
  await ctrlKey("z");
  await idle();
  assert.equal(await evaluate(cellText(middle, 1)), before, "undo takes it back");
  await evaluate(`(() => {
    const dt = new DataTransfer();
    dt.setData("text/plain", ${JSON.stringify("Q1\t90.0000\t100\r\nQ2\t270.0000\t100\r\n")});
    window.traverse.focusCell(${middle}, 0);
    document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
  })()`);
  await idle();
  assert.equal(await evaluate(`${cellText(middle, 0)} + ${cellText(middle + 1, 0)}`), "Q1Q2", "the paste lands there");
  assert.ok(await evaluate(sideOf("Q2")), "and the sheet names the pasted stations");
}

// The 高程 tab is there only for a book with heights, and shows the sheet's
// 高程计算表; the grid keeps the plane rows, the file its heights.
async function testHeightsTab() {
  await load();
  await openFile(heightsBook);
  assert.equal(await evaluate("document.getElementById('tab-heights').hidden"), false, "a heights book has the tab");
  await evaluate("document.getElementById('tab-heights').click()");
  const text = await panelText("panel-heights");
  assert.match(text, /高程计算表/, `the 高程 tab shows the heights: ${text.slice(0, 200)}`);
  assert.match(text, /52\.330/, "with B's height");
  await screenshot("laptop-heights.png");
  await load();
  assert.equal(await evaluate("document.getElementById('tab-heights').hidden"), true, "a plane book has none");
}

// A book of known points and traverses: shown and exported from its file,
// its 控制点成果表 on a tab of its own; an edit leaves it for a new book.
async function testJobControlTab() {
  await load();
  await openFile(jobBook);
  const status = await evaluate("document.getElementById('status').textContent");
  assert.match(status, /已知点或多条导线/, `the page says what it does with a job: ${status}`);
  assert.equal(await evaluate("document.getElementById('tab-control').hidden"), false, "a job has the 成果表 tab");
  await evaluate("document.getElementById('tab-control').click()");
  const text = await panelText("panel-control");
  assert.match(text, /控制点成果表/, `the 成果表 tab: ${text.slice(0, 200)}`);
  for (const name of ["GP1", "P1", "P2", "P3", "Z1"]) assert.ok(text.includes(name), `${name} in the 成果表`);
  assert.match(await panelText("panel-sheet"), /闭合导线/, "the 计算表 tab has the closed traverse's sheet");
  await screenshot("laptop-control.png");
  await viewport(360, 740, true);
  await sleep(200);
  await evaluate("document.querySelector('.results').scrollIntoView()");
  await screenshot("phone-control.png");
  const overflow = await evaluate("document.documentElement.scrollWidth");
  assert.ok(overflow <= 360, `the 成果表 fits the phone (page ${overflow} px)`);
  await viewport(1366, 768, false);
  await load();
  assert.equal(await evaluate("document.getElementById('tab-control').hidden"), true, "a plane book has none");
}

// ---- Bad cells and bad files -------------------------------------------------------

async function testBadCellShowsTheReadersMessage() {
  await load();
  const { known, stations } = stationExample();
  for (const [i, v] of known.entries()) {
    await focus(`#k${i}`);
    await type(v);
  }
  await focus("#grid tbody input");
  for (const [r, s] of stations.entries()) {
    for (const [i, v] of s.entries()) {
      if (i) await key("Tab");
      const typed = r === 1 && i === 1 ? "200.1O15" : v;  // a letter O for a zero
      if (typed) await type(typed);
    }
    await key("Enter");
  }
  await idle();
  const cell = "document.querySelector('#grid tbody tr:nth-child(2) td:nth-child(3) input')";
  const marked = await evaluate(`(() => { const c = ${cell}; return { bad: c.classList.contains("bad"),
      invalid: c.getAttribute("aria-invalid"), title: c.title, color: getComputedStyle(c).backgroundColor }; })()`);
  assert.ok(marked.bad && marked.invalid === "true", "the mistyped angle is marked");
  assert.match(marked.title, /^第 2 行 角：.*200\.1O15/, "its message names the row, the column and what was typed");
  assert.equal(marked.color, "rgb(255, 227, 227)", "the cell is red");
  const status = await evaluate("document.getElementById('status').textContent");
  assert.match(status, /问题/, "the status says the book cannot be computed");
  await screenshot("bad-cell.png");

  // The same mistake in a file: opened, the reader's message with the file,
  // line and column, as traverse-sheet writes it.
  const file = path.join(work, "mistyped.csv");
  fs.writeFileSync(file, fs.readFileSync(path.join(dataDir, "station-example.csv"), "utf8").replace("200.1015", "200.1O15"));
  await load();
  await openFile(file);
  const shown = await evaluate("document.getElementById('status').textContent");
  const expected = sheetOutputs(file, []);
  assert.ok(expected.error, "traverse-sheet refuses the file");
  assert.ok(shown.length > 0 && expected.error.includes(shown), `the page shows the reader's message: ${shown} / ${expected.error}`);
  assert.ok(await evaluate(`${cell}.classList.contains("bad")`), "and marks the cell");
}

// ---- The address, offline ----------------------------------------------------------------

async function testBookFromTheAddress() {
  const text = fs.readFileSync(path.join(dataDir, "station-example.csv"), "utf8");
  await load("#book=" + encodeURIComponent(text));
  await idle();
  await expectWindowResults("from the address");
}

async function testNothingFetched() {
  const foreign = requested.filter((u) => !/^(file|data|blob|about):/.test(u));
  assert.deepEqual(foreign, [], "the page fetches nothing from a network");
}

try {
  await testTypedStationExample();
  await testPastedStationExample();
  await testBadCellShowsTheReadersMessage();
  await testBookFromTheAddress();
  await testHeightsTab();
  await testJobControlTab();
  await testLongBookDrawsTheRowsOnScreen(largeBook);
  await testBooksExportAsTheSheet();
  await testLargeBookExportsAsTheSheet(largeBook);
  await testNothingFetched();
  console.log("page_test: all passed");
} finally {
  await close();
}
