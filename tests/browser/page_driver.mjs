// Drives headless Chromium for the web page's tests and pictures, through
// the DevTools protocol over --remote-debugging-pipe (Node's standard
// library only: no browser download, no client package).
//
//   node page_driver.mjs [<page width> <page height>]   (900 600)
//
// One command a line on standard input, one answer a line on standard
// output: "ok [value]" or "error <reason>". Tabs are numbered from 1.
//   open <url>                 a new tab on the page, once it has loaded: ok <tab>
//   received <tab> <offset>    the bytes its WebSocket has received from
//                              offset on, as hex: ok <hex>
//   requests <tab>             every URL the tab has asked for (the WebSocket's
//                              included), separated by blanks
//   rows <tab>                 the terminal's rows as shown, one per line,
//                              UTF-8 as hex: ok <hex>
//   waitrows <tab> <ms> <text> until the rows show text (the rest of the line)
//   keys <tab> <hex>           types the bytes as key presses (CR is Enter,
//                              BS Backspace, ESC Escape)
//   shot <tab> <file>          a PNG of the page
//   close <tab>                closes the tab, as a visitor does
//   quit                       ends the browser
// Chromium is the one on PATH (`chromium`), or CHROMIUM names it.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const width = Number(process.argv[2] || 900);
const height = Number(process.argv[3] || 600);
const profile = mkdtempSync(join(tmpdir(), "tallykin-chromium."));
const flags = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`, "--remote-debugging-pipe",
  // Ten visitors are ten tabs of one browser: none may be slowed as hidden.
  "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
  "--disable-backgrounding-occluded-windows", "--hide-scrollbars", "--force-device-scale-factor=1",
  `--window-size=${width},${height}`, "about:blank",
];
if (process.getuid && process.getuid() === 0) flags.unshift("--no-sandbox");  // root has no sandbox
const browser = spawn(process.env.CHROMIUM || "chromium", flags, { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] });
const toBrowser = browser.stdio[3];
const fromBrowser = browser.stdio[4];

let nextId = 1;
const pending = new Map();
const listeners = [];
let inbox = Buffer.alloc(0);
fromBrowser.on("data", (chunk) => {
  inbox = Buffer.concat([inbox, chunk]);
  for (let end; (end = inbox.indexOf(0)) >= 0; inbox = inbox.subarray(end + 1)) {
    const message = JSON.parse(inbox.subarray(0, end).toString("utf8"));
    if (message.id !== undefined && pending.has(message.id)) {
      const { resolve, reject } = pending.get(message.id);
      pending.delete(message.id);
      if (message.error) reject(new Error(message.error.message));
      else resolve(message.result);
    } else if (message.method) {
      for (const listener of listeners) listener(message);
    }
  }
});
browser.on("exit", () => {
  for (const { reject } of pending.values()) reject(new Error("the browser ended"));
  pending.clear();
});

function call(method, params = {}, sessionId) {
  const id = nextId++;
  const message = { id, method, params };
  if (sessionId) message.sessionId = sessionId;
  toBrowser.write(JSON.stringify(message) + "\0");
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// tab number -> { targetId, sessionId, received: Buffer[], requests: URLs asked for, loaded }
const tabs = new Map();
listeners.push((message) => {
  for (const tab of tabs.values()) {
    if (message.sessionId !== tab.sessionId) continue;
    if (message.method === "Network.webSocketFrameReceived") {
      const { opcode, payloadData } = message.params.response;
      const bytes = opcode === 2 ? Buffer.from(payloadData, "base64") : Buffer.from(payloadData, "utf8");
      tab.received.push(bytes);
    } else if (message.method === "Network.requestWillBeSent") {
      tab.requests.push(message.params.request.url);
    } else if (message.method === "Network.webSocketCreated") {
      tab.requests.push(message.params.url);
    } else if (message.method === "Page.loadEventFired") {
      tab.loaded = true;
    }
  }
});

function tabOf(number) {
  const tab = tabs.get(Number(number));
  if (!tab) throw new Error(`no tab ${number}`);
  return tab;
}

async function open(url) {
  const { targetId } = await call("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await call("Target.attachToTarget", { targetId, flatten: true });
  const number = tabs.size + 1;
  const tab = { targetId, sessionId, received: [], requests: [], loaded: false };
  tabs.set(number, tab);
  await call("Page.enable", {}, sessionId);
  await call("Network.enable", {}, sessionId);
  // Keys go to the focused terminal in every tab, not only the front one.
  await call("Emulation.setFocusEmulationEnabled", { enabled: true }, sessionId);
  await call("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false }, sessionId);
  await call("Page.navigate", { url }, sessionId);
  for (let waited = 0; !tab.loaded; waited += 20) {
    if (waited > 15000) throw new Error(`${url} did not load`);
    await sleep(20);
  }
  return String(number);
}

async function rows(tab) {
  const { result } = await call("Runtime.evaluate", {
    expression: "Array.from(document.querySelectorAll('.xterm-rows > div'), (row) => row.textContent).join('\\n')",
    returnByValue: true,
  }, tab.sessionId);
  return String(result.value || "").replace(/\u00a0/g, " ");
}

// What a key on a PC keyboard is called for each byte the caller types.
function keyEvent(byte) {
  if (byte === 0x0d) return { key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, text: "\r" };
  if (byte === 0x08) return { key: "Backspace", code: "Backspace", windowsVirtualKeyCode: 8 };
  if (byte === 0x1b) return { key: "Escape", code: "Escape", windowsVirtualKeyCode: 27 };
  const text = String.fromCharCode(byte);
  const upper = text.toUpperCase();
  let code = "";
  if (upper >= "A" && upper <= "Z") code = `Key${upper}`;
  else if (text >= "0" && text <= "9") code = `Digit${text}`;
  else if (text === " ") code = "Space";
  return { key: text, code, text, unmodifiedText: text, windowsVirtualKeyCode: upper.charCodeAt(0),
           modifiers: text >= "A" && text <= "Z" ? 8 : 0 };  // Shift
}

async function keys(tab, hex) {
  for (const byte of Buffer.from(hex, "hex")) {
    const event = keyEvent(byte);
    await call("Input.dispatchKeyEvent", { type: event.text ? "keyDown" : "rawKeyDown", ...event }, tab.sessionId);
    await call("Input.dispatchKeyEvent", { type: "keyUp", ...event, text: undefined, unmodifiedText: undefined },
               tab.sessionId);
  }
}

async function run(line) {
  const [command, ...words] = line.trim().split(" ");
  switch (command) {
    case "open": return open(words[0]);
    case "received": {
      const all = Buffer.concat(tabOf(words[0]).received);
      return all.subarray(Number(words[1] || 0)).toString("hex");
    }
    case "requests": return tabOf(words[0]).requests.join(" ");
    case "rows": return Buffer.from(await rows(tabOf(words[0])), "utf8").toString("hex");
    case "waitrows": {
      const tab = tabOf(words[0]);
      const text = words.slice(2).join(" ");
      for (const end = Date.now() + Number(words[1]); ;) {
        if ((await rows(tab)).includes(text)) return "";
        if (Date.now() > end) throw new Error(`the rows never showed "${text}"`);
        await sleep(50);
      }
    }
    case "keys": await keys(tabOf(words[0]), words[1] || ""); return "";
    case "shot": {
      const { data } = await call("Page.captureScreenshot", { format: "png" }, tabOf(words[0]).sessionId);
      writeFileSync(words[1], Buffer.from(data, "base64"));
      return "";
    }
    case "close": await call("Target.closeTarget", { targetId: tabOf(words[0]).targetId }); return "";
    case "quit": return "";
    default: throw new Error(`unknown command ${command}`);
  }
}

function finish(code) {
  try { browser.kill("SIGKILL"); } catch {}
  try { rmSync(profile, { recursive: true, force: true }); } catch {}
  process.exit(code);
}

// Commands run one at a time, in order.
const input = createInterface({ input: process.stdin });
let queue = Promise.resolve();
input.on("line", (line) => {
  queue = queue.then(async () => {
    if (!line.trim()) return;
    try {
      const value = await run(line);
      process.stdout.write(value ? `ok ${value}\n` : "ok\n");
    } catch (error) {
      process.stdout.write(`error ${String(error.message).replace(/\n/g, " ")}\n`);
    }
    if (line.trim() === "quit") {
      try { await Promise.race([call("Browser.close"), sleep(2000)]); } catch {}
      finish(0);
    }
  });
});
input.on("close", () => { queue.then(() => finish(0)); });
