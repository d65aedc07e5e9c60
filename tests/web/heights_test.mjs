// The page's 高程观测 section in headless Chromium: a trig traverse typed and
// pasted into its grids gives traverse-sheet's heights, a book with heights
// opens into the grids and comes back out as the same book with
// traverse-sheet's exports, and a bad height cell is red with the reader's
// message.
//
//   node heights_test.mjs SITE_DIR TRAVERSE_SHEET WORK_DIR HEIGHTS_BOOK
// Pictures of the section go to WORK_DIR/screenshots.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import assert from "node:assert/strict";
import { launch } from "./cdp.mjs";

const [siteDir, sheet, work, heightsBook] = process.argv.slice(2);
const pageUrl = "file://" + path.resolve(siteDir, "index.html");
fs.mkdirSync(path.join(work, "screenshots"), { recursive: true });

const { page, evaluate, close } = await launch(work);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(expression, what) {
  for (let i = 0; i < 200; ++i) {
    if (await evaluate(expression).catch(() => false)) return;
    await sleep(50);
  }
  throw new Error("waited in vain for " + what);
}
async function viewport(width, height, mobile) {
  await page("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile });
}
async function load() {
  await page("Page.navigate", { url: pageUrl });
  await until("document.documentElement.dataset.ready === '1'", "the page to load");
}
async function idle() {
  await sleep(150);
  await until("!document.querySelector('#status').textContent.startsWith('正在')", "the results");
}
async function key(k, modifiers = 0) {
  const codes = { Tab: 9, Enter: 13, z: 90, y: 89 };
  const base = { key: k, code: k.length === 1 ? "Key" + k.toUpperCase() : k, windowsVirtualKeyCode: codes[k] ?? 0, modifiers };
  await page("Input.dispatchKeyEvent", { type: "rawKeyDown", ...base });
  if (k === "Enter") await page("Input.dispatchKeyEvent", { type: "char", text: "\r", ...base });
  await page("Input.dispatchKeyEvent", { type: "keyUp", ...base });
}
const type = (text) => page("Input.insertText", { text });
const focus = (selector) => evaluate(`document.querySelector(${JSON.stringify(selector)}).focus()`);
const click = (id) => evaluate(`document.getElementById(${JSON.stringify(id)}).click()`);
async function screenshot(name) {
  const { data } = await page("Page.captureScreenshot", { format: "png" });
  fs.writeFileSync(path.join(work, "screenshots", name), Buffer.from(data, "base64"));
}
const heightsJson = () => evaluate("JSON.stringify(window.traverse.state.book.heights)").then(JSON.parse);
const cell = (list, row, column) =>
  `document.querySelector('#${list}-grid tbody tr:nth-child(${row + 1}) td:nth-child(${column + 2}) input')`;

async function pageExport(format) {
  const got = await evaluate(`(() => {
    try {
      const b = window.traverse.exportBytes(${JSON.stringify(format)});
      let s = ""; for (const x of b) s += String.fromCharCode(x);
      return { bytes: btoa(s) };
    } catch (e) { return { error: e.message }; }
  })()`);
  assert.ok(got.bytes !== undefined, `the page exports ${format}: ${got.error}`);
  return Buffer.from(got.bytes, "base64");
}

// traverse-sheet's files for a book, run beside it on its bare name.
const FORMATS = [".txt", ".csv", ".json", ".html", ".svg", ".dat"];
function sheetOutputs(book, args = []) {
  const out = fs.mkdtempSync(path.join(path.resolve(work), "sheet-"));
  execFileSync(path.resolve(sheet), [path.basename(book), ...args, ...FORMATS.map((f) => "-o=" + path.join(out, "sheet" + f))],
    { cwd: path.dirname(book), stdio: ["ignore", "ignore", "inherit"] });
  return Object.fromEntries(FORMATS.map((f) => [f, fs.readFileSync(path.join(out, "sheet" + f))]));
}
function sheetRefusal(book) {
  try {
    execFileSync(path.resolve(sheet), [path.basename(book), "-o=" + path.join(path.resolve(work), "refused.txt")],
      { cwd: path.dirname(book), stdio: ["ignore", "ignore", "pipe"] });
  } catch (e) {
    return e.stderr.toString("utf8");
  }
  return "";
}

// The heights a JSON sheet gives: each point's h_m and the summary's heights.
function heightsOf(json) {
  const j = JSON.parse(json);
  return { points: j.points.map((p) => [p.name, p.h_m]), summary: j.summary.heights };
}

// ---- A trig traverse typed --------------------------------------------------------

const PLANE = { known: ["1000", "1000", "0.0000", "950.010", "1099.980", "180.0010"],
                stations: [["A", "90.0000", "100"], ["导1", "270.0000", ""], ["B", "180.0000"]] };
// [起点, 终点, 竖直角, 距离, i, v, 竖直角记法, 距离种类]: the mode cells only
// where the mode changes, as a surveyor fills them.
const TRIG = [
  ["A", "导1", "0.4550", "100", "1.500", "1.600", "", "平距"],
  ["导1", "A", "-0.4410", "100", "1.550", "1.500"],
  ["导1", "B", "88.4114", "50.0131", "1.450", "1.500", "天顶距", "斜距"],
  ["B", "导1", "91.1359", "50.0116", "1.480", "1.500"],
];
// The same book as a file, for traverse-sheet.
const BOOK = `start,1000,1000,0.0000,50.000
end,950.010,1099.980,180.0010,52.330
高程等级,图根
distance,horizontal
trig,A,导1,0.4550,100,1.500,1.600
trig,导1,A,-0.4410,100,1.550,1.500
竖直角,天顶距
距离,斜距
trig,导1,B,88.4114,50.0131,1.450,1.500
trig,B,导1,91.1359,50.0116,1.480,1.500
station,A,90.0000,100
station,导1,270.0000,
station,B,180.0000
`;

async function typePlane() {
  for (const [i, v] of PLANE.known.entries()) {
    await focus(`#k${i}`);
    await type(v);
  }
  await focus("#grid tbody input");
  for (const s of PLANE.stations) {
    for (const [i, v] of s.entries()) {
      if (i) await key("Tab");
      if (v) await type(v);
    }
    await key("Enter");
  }
}

async function typeHeights() {
  await click("tab-height-input");
  await focus("#hA");
  await type("50.000");
  await focus("#hB");
  await type("52.330");
  await evaluate(`(() => { const g = document.getElementById("height-grade"); g.value = "mapping";
                          g.dispatchEvent(new Event("change", { bubbles: true })); })()`);
  await focus("#trig-grid tbody input");
  for (const row of TRIG) {
    for (const [i, v] of row.entries()) {
      if (i) await key("Tab");
      if (v) await type(v);
    }
    await key("Enter");
  }
  await idle();
}

async function testTypedTrigTraverse() {
  await viewport(1366, 768, false);
  await load();
  await typePlane();
  await typeHeights();
  const status = await evaluate("document.getElementById('status').textContent");
  assert.equal(status, "已计算。", "the typed book computes");
  // The grid holds what was typed, the modes in force in grey below a change.
  assert.deepEqual((await heightsJson()).trig, TRIG.map((r) => [...r, "", ""].slice(0, 8)), "the rows as typed");
  assert.equal(await evaluate(`${cell("trig", 1, 7)}.placeholder`), "平距", "row 2 takes 平距 from row 1");
  assert.equal(await evaluate(`${cell("trig", 3, 6)}.placeholder`), "天顶距", "row 4 takes 天顶距 from row 3");

  const file = path.join(work, "typed-heights.csv");
  fs.writeFileSync(file, BOOK);
  const expected = sheetOutputs(file);
  const got = await pageExport(".json");
  assert.deepEqual(heightsOf(got.toString("utf8")), heightsOf(expected[".json"].toString("utf8")),
    "the typed heights are traverse-sheet's for the same book");
  assert.equal(await evaluate("document.getElementById('tab-heights').hidden"), false, "the 高程 tab is there");
  await click("tab-heights");
  const panel = await evaluate("document.getElementById('panel-heights').shadowRoot.textContent");
  assert.match(panel, /高程计算表/, "the 高程 tab shows the sheet's heights");
  await screenshot("heights-1366x768.png");

  // The page's saved book is this book: traverse-sheet writes the page's files for it.
  const saved = path.join(work, "saved-heights.csv");
  fs.writeFileSync(saved, await pageExport("book"));
  const again = sheetOutputs(saved);
  for (const format of [".json", ".csv", ".dat", ".svg"]) {
    assert.ok((await pageExport(format)).equals(again[format]), `${format} of the typed book as traverse-sheet's of the saved one`);
  }

  await viewport(360, 740, true);
  await sleep(200);
  await evaluate("document.getElementById('heights').scrollIntoView()");
  await screenshot("heights-360x740.png");
  const width = await evaluate("document.documentElement.scrollWidth");
  assert.ok(width <= 360, `the heights grids fit the phone (page ${width} px)`);
  await viewport(1366, 768, false);
}

// The same rows pasted as Excel copies them, with the heading row: the same
// heights; one undo takes the paste back, one redo restores it.
async function testPastedTrigRows() {
  await load();
  await typePlane();
  await click("tab-height-input");
  await focus("#hA");
  await type("50.000");
  await focus("#hB");
  await type("52.330");
  const heading = "起点\t终点\t竖直角/天顶距\t距离\t仪器高\t目标高\t竖直角记法\t距离种类";
  const block = [heading, ...TRIG.map((r) => r.join("\t"))].join("\r\n") + "\r\n";
  await evaluate(`(() => {
    const dt = new DataTransfer();
    dt.setData("text/plain", ${JSON.stringify(block)});
    const input = ${cell("trig", 0, 0)};
    input.focus();
    input.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
  })()`);
  await idle();
  const pasted = await heightsJson();
  assert.deepEqual(pasted.trig, TRIG.map((r) => [...r, "", ""].slice(0, 8)), "the heading row skipped, the rows pasted");
  await focus("#k0");
  await key("z", 2);
  await idle();
  assert.deepEqual((await heightsJson()).trig, [], "undo takes the paste back");
  await key("y", 2);
  await idle();
  assert.deepEqual((await heightsJson()).trig, pasted.trig, "redo restores it");
  assert.equal(await evaluate(`${cell("trig", 2, 3)}.value`), "50.0131", "and the grid shows it");
}

// ---- A book with heights opened ------------------------------------------------------

async function testOpenedBookRoundTrips() {
  await load();
  const bytes = fs.readFileSync(heightsBook);
  await evaluate(`window.traverse.openBytes(Uint8Array.from(atob(${JSON.stringify(bytes.toString("base64"))}), (c) => c.charCodeAt(0)),
                                            ${JSON.stringify(path.basename(heightsBook))})`);
  await idle();
  const opened = await heightsJson();
  assert.ok(opened.trig.length >= 2 && opened.start !== "", `the grid holds the book's heights: ${JSON.stringify(opened)}`);
  assert.equal(await evaluate(`${cell("trig", 0, 0)}.value`), opened.trig[0][0], "shown in the trig grid");
  assert.equal(await evaluate("document.getElementById('hA').value"), opened.start, "HA shown");

  // Exported from the file as opened: traverse-sheet's, byte for byte.
  const expected = sheetOutputs(heightsBook);
  for (const format of FORMATS) {
    assert.ok((await pageExport(format)).equals(expected[format]), `${format} of the opened book as traverse-sheet's`);
  }
  // The height settings are traverse-sheet's options over the file.
  await evaluate(`(() => {
    const k = document.getElementById("refraction"); k.value = "不改正"; k.dispatchEvent(new Event("input", { bubbles: true }));
    const r = document.getElementById("reduce"); r.value = "ellipsoid"; r.dispatchEvent(new Event("change", { bubbles: true }));
  })()`);
  await idle();
  const withOptions = sheetOutputs(heightsBook, ["--refraction", "不改正", "--reduce", "ellipsoid"]);
  assert.ok(!withOptions[".txt"].equals(expected[".txt"]), "the options change the sheet");
  for (const format of [".txt", ".json"]) {
    assert.ok((await pageExport(format)).equals(withOptions[format]), `${format} with the height settings as traverse-sheet's options`);
  }
  await evaluate(`(() => {
    const k = document.getElementById("refraction"); k.value = ""; k.dispatchEvent(new Event("input", { bubbles: true }));
    const r = document.getElementById("reduce"); r.value = ""; r.dispatchEvent(new Event("change", { bubbles: true }));
  })()`);
  await idle();
  // Saved and opened again: the same book.
  const saved = await pageExport("book");
  await evaluate(`window.traverse.openBytes(Uint8Array.from(atob(${JSON.stringify(saved.toString("base64"))}), (c) => c.charCodeAt(0)), "saved.csv")`);
  await idle();
  assert.deepEqual(await heightsJson(), opened, "the saved book reads back to the same heights");

  // Edited and edited back, so the grid (not the file) is computed: the
  // heights come out as traverse-sheet's for the book.
  await click("tab-height-input");
  await evaluate(`${cell("trig", 0, 4)}.focus()`);
  await type("9");
  await key("Enter");
  await evaluate(`${cell("trig", 0, 4)}.focus()`);
  await evaluate(`(() => { const i = ${cell("trig", 0, 4)}; i.value = ${JSON.stringify(opened.trig[0][4])};
                          i.dispatchEvent(new Event("input", { bubbles: true })); })()`);
  await idle();
  assert.equal(await evaluate("window.traverse.state.file"), null, "the grid is computed now");
  assert.deepEqual(heightsOf((await pageExport(".json")).toString("utf8")), heightsOf(expected[".json"].toString("utf8")),
    "the grid's heights are the file's");
}

// ---- A bad height cell ----------------------------------------------------------------

async function testBadHeightCell() {
  await load();
  await typePlane();
  await typeHeights();
  await evaluate(`${cell("trig", 1, 4)}.focus(); ${cell("trig", 1, 4)}.select()`);
  await type("1.55O");  // a letter O for a zero
  await idle();
  const marked = await evaluate(`(() => { const c = ${cell("trig", 1, 4)}; return { bad: c.classList.contains("bad"),
      invalid: c.getAttribute("aria-invalid"), title: c.title, color: getComputedStyle(c).backgroundColor }; })()`);
  assert.ok(marked.bad && marked.invalid === "true", "the mistyped instrument height is marked");
  assert.equal(marked.color, "rgb(255, 227, 227)", "the cell is red");
  assert.match(marked.title, /^三角高程第 2 行 仪器高：/, `its message names the list, row and column: ${marked.title}`);
  // The problem in the reader's words: traverse-sheet says the same of the file.
  const file = path.join(work, "bad-height.csv");
  fs.writeFileSync(file, BOOK.replace("-0.4410,100,1.550", "-0.4410,100,1.55O"));
  const refusal = sheetRefusal(file);
  const problem = marked.title.replace(/^三角高程第 2 行 仪器高：/, "").replace(/。$/, "");
  assert.ok(refusal.includes(problem), `traverse-sheet says "${problem}" too: ${refusal}`);
  assert.match(await evaluate("document.getElementById('status').textContent"), /问题/, "the book is not computed");
  await screenshot("heights-bad-cell.png");
  // The link shows the section and focuses the cell from the other tab.
  await click("tab-stations");
  await evaluate("[...document.querySelectorAll('#issues a')].find((a) => a.textContent.startsWith('三角高程')).click()");
  assert.equal(await evaluate("document.getElementById('heights').hidden"), false, "the link shows the heights section");
  assert.equal(await evaluate(`document.activeElement === ${cell("trig", 1, 4)}`), true, "and focuses the cell");

  // The levelling grid's cells are checked the same way.
  await evaluate(`${cell("level", 0, 0)}.focus()`);
  for (const [i, v] of ["A", "导1", "1.2x"].entries()) {
    if (i) await key("Tab");
    await type(v);
  }
  await idle();
  assert.deepEqual((await heightsJson()).level, [["A", "导1", "1.2x"]], "the levelled row as typed");
  const level = await evaluate(`(() => { const c = ${cell("level", 0, 2)}; return { bad: c.classList.contains("bad"), title: c.title }; })()`);
  assert.ok(level.bad, "the mistyped height difference is red");
  assert.match(level.title, /^高差第 1 行 高差：.*1\.2x/, `with the reader's message: ${level.title}`);
}

try {
  await testTypedTrigTraverse();
  await testPastedTrigRows();
  await testOpenedBookRoundTrips();
  await testBadHeightCell();
  console.log("heights_test: all passed");
} finally {
  await close();
}
