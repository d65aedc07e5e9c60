// The WASM core in Chromium on one field book: read, computed and written as
// CSV, as traverse-sheet does natively; the best of several runs.
//   node bench.mjs SITE_DIR BOOK RUNS
import fs from "node:fs";
import path from "node:path";
import os from "node:os";
import { launch } from "./cdp.mjs";

const [site, book, runs = "5", format = ".csv"] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "traverse-web-bench-"));
const { page, evaluate, close } = await launch(work);
try {
  await page("Page.navigate", { url: "file://" + path.resolve(site, "index.html") });
  for (let i = 0; i < 400 && !(await evaluate("document.documentElement?.dataset.ready === '1'")); ++i)
    await new Promise((r) => setTimeout(r, 50));
  const bytes = fs.readFileSync(book).toString("base64");
  const best = await evaluate(`(async () => {
    const bin = atob(${JSON.stringify(bytes)});
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
    // The book as opened, without laying out a grid of 10^5 rows.
    const opened = JSON.parse(window.traverse.callText({ op: "open", name: "bench.csv" }, bytes).text);
    window.traverse.state.book = opened.book;
    window.traverse.state.file = { name: "bench.csv", bytes };
    let best = Infinity, size = 0;
    for (let r = 0; r < ${Number(runs)}; ++r) {
      const t = performance.now();
      size = window.traverse.exportBytes(${JSON.stringify(format)}).length;
      best = Math.min(best, performance.now() - t);
    }
    return { best, size };
  })()`);
  console.log(JSON.stringify(best));
} finally {
  await close();
  fs.rmSync(work, { recursive: true, force: true });
}
