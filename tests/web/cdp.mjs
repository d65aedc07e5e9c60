// Headless Chromium over the DevTools protocol on a pipe (no port, no
// WebSocket): one page, its commands, its evaluations.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

export async function launch(work) {
  const profile = fs.mkdtempSync(path.join(path.resolve(work), "profile-"));
  const chromium = spawn("/usr/bin/chromium", [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--remote-debugging-pipe", `--user-data-dir=${profile}`, "about:blank",
  ], { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] });

  let nextId = 1;
  const pending = new Map();
  const listeners = [];
  let buffer = Buffer.alloc(0);
  chromium.stdio[4].on("data", (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    let end;
    while ((end = buffer.indexOf(0)) >= 0) {
      const message = JSON.parse(buffer.subarray(0, end).toString("utf8"));
      buffer = buffer.subarray(end + 1);
      if (message.id && pending.has(message.id)) {
        const { resolve, reject } = pending.get(message.id);
        pending.delete(message.id);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolve(message.result);
      } else if (message.method) {
        for (const l of listeners) l(message);
      }
    }
  });
  chromium.on("exit", (code) => {
    for (const { reject } of pending.values()) reject(new Error(`chromium ended (${code})`));
  });

  const send = (method, params = {}, sessionId = undefined) => {
    const id = nextId++;
    chromium.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
  };

  const { targetId } = await send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  const page = (method, params) => send(method, params, sessionId);
  const requested = [];
  listeners.push((m) => {
    if (m.sessionId === sessionId && m.method === "Network.requestWillBeSent") requested.push(m.params.request.url);
  });
  await page("Page.enable");
  await page("Runtime.enable");
  await page("Network.enable");

  const evaluate = async (expression) => {
    const r = await page("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description || r.exceptionDetails.text);
    return r.result.value;
  };
  const exited = new Promise((resolve) => chromium.once("exit", resolve));
  const close = async () => {
    chromium.kill();
    await exited;
    // Chromium's helpers may still be writing; the work folder is the caller's.
    try { fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 }); } catch {}
  };
  return { page, evaluate, requested, close };
}
