// The page's own speed in Chromium, as a surveyor meets it: a book opened
// (grid laid out, computed, every tab rendered) and one angle edited to new
// results on screen (the page's 60 ms pause after the last key included).
// The best of RUNS.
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
    let open = Infinity, edit = Infinity;  // ms
    for (let r = 0; r < ${Number(runs)}; ++r) {
      await painted();
      const t = performance.now();
      window.traverse.openBytes(bytes, "bench.csv");
      await painted();
      open = Math.min(open, performance.now() - t);
    }
    // The middle station's angle, one second more each time.
    const rows = document.querySelectorAll("#grid tbody tr");
    const cell = rows[Math.floor(rows.length / 2)].cells[2].querySelector("input");
    const angle = cell.value;
    for (let r = 0; r < ${Number(runs)}; ++r) {
      await painted();
      const t = performance.now();
      // The sheet's panel is filled anew when the results come.
      const filled = new Promise((resolve) => {
        const seen = new MutationObserver(() => { seen.disconnect(); resolve(); });
        seen.observe(document.getElementById("panel-sheet").shadowRoot, { childList: true });
      });
      cell.value = angle.replace(/\\d$/, (d) => String((Number(d) + 1 + r) % 10));
      cell.dispatchEvent(new Event("input", { bubbles: true }));
      await filled;
      await painted();
      edit = Math.min(edit, performance.now() - t);
    }
    const status = document.getElementById("status").textContent;
    return { open, edit, status, rows: rows.length };
  })()`);
  console.log(JSON.stringify(result));
} finally {
  await close();
  fs.rmSync(work, { recursive: true, force: true });
}
