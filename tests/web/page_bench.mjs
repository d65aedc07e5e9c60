// The page's own speed in Chromium, as a surveyor meets it: a book opened
// (grid laid out, computed, the shown tab rendered) and one angle edited to
// new results on screen (a single edit: no pause for more keys). The
// best of RUNS, and for that run where the milliseconds went: the request
// made (request), the core (wasm), its answer read (parse), the page's DOM
// work (dom) and the browser's layout and paint after it (paint).
//   node page_bench.mjs SITE_DIR BOOK RUNS
import fs from "node:fs";
import path from "node:path";
import os from "node:os";
import { launch } from "./cdp.mjs";

const [site, book, runs = "3"] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "traverse-page-bench-"));
const { page, evaluate, close } = await launch(work);
try {
  await page("Emulation.setDeviceMetricsOverride", { width: 1366, height: 768, deviceScaleFactor: 1, mobile: false });
  await page("Page.navigate", { url: "file://" + path.resolve(site, "index.html") });
  for (let i = 0; i < 400 && !(await evaluate("document.documentElement?.dataset.ready === '1'")); ++i)
    await new Promise((r) => setTimeout(r, 50));
  const bytes = fs.readFileSync(book).toString("base64");
  const result = await evaluate(`(async () => {
    const bin = atob(${JSON.stringify(bytes)});
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
    const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const round = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => [k, Math.round(v * 10) / 10]));
    const tv = window.traverse;
    let open = { total: Infinity }, edit = { total: Infinity };  // ms
    // The results shown: the time from the page's answer to the next paint.
    const shown = () => new Promise((resolve) => {
      document.addEventListener("traverse-results", () => {
        const t = performance.now();
        painted().then(() => resolve(performance.now() - t));
      }, { once: true });
    });
    for (let r = 0; r < ${Number(runs)}; ++r) {
      await painted();
      const t = performance.now();
      const paint = shown();
      tv.openBytes(bytes, "bench.csv");
      const after = await paint;
      const total = performance.now() - t;
      if (total < open.total) open = { total, ...tv.timings, paint: after };
    }
    // The middle station's angle, one second more each time, reached as the
    // keyboard reaches it.
    const middle = Math.floor(tv.state.book.rows.length / 2);
    tv.focusCell(middle, 1);
    const cell = document.activeElement;
    const angle = cell.value;
    for (let r = 0; r < ${Number(runs)}; ++r) {
      await new Promise((r) => setTimeout(r, 200));  // one edit, not a run of keys
      await painted();
      const t = performance.now();
      const paint = shown();
      cell.value = angle.replace(/\\d$/, (d) => String((Number(d) + 1 + r) % 10));
      cell.dispatchEvent(new Event("input", { bubbles: true }));
      const after = await paint;
      const total = performance.now() - t;
      if (total < edit.total) edit = { total, ...tv.timings, paint: after };
    }
    const status = document.getElementById("status").textContent;
    return { open: round(open), edit: round(edit), status, rows: tv.state.book.rows.length,
             drawn: document.querySelectorAll("#grid input").length / 4 };
  })()`);
  console.log(JSON.stringify(result));
} finally {
  await close();
  fs.rmSync(work, { recursive: true, force: true });
}
