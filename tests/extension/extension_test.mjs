// The browser extension in a real browser: Debian's chromium, headless, with the extension
// loaded. A click on its toolbar button for a page, and its context-menu item for a link, a video
// and a page, must each open the vantelo:// link of that address; addresses that are not http(s)
// open nothing. Chromium hands an outside scheme to xdg-open: a recording xdg-open stands first
// on PATH. The addresses are pages of a server on 127.0.0.1.
import { createHash } from "node:crypto";
import { mkdtempSync, mkdirSync, readFileSync, realpathSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const here = dirname(fileURLToPath(import.meta.url));
const extensionDir = realpathSync(join(here, "../../extension"));
const browserPath = process.env.VANTELO_CHROMIUM || "/usr/bin/chromium";
const deadline = setTimeout(() => fail("the test did not end within 60 s"), 60000);

let browser;
let server;
let work;
const failures = [];

function fail(message) {
  console.error("FAIL - " + message);
  process.exitCode = 1;
  cleanUp().finally(() => process.exit(1));
}

async function cleanUp() {
  clearTimeout(deadline);
  if (browser) await browser.close().catch(() => {});
  if (server) server.close();
  if (work) rmSync(work, { recursive: true, force: true });
}

function check(what, ok, detail = "") {
  console.log((ok ? "ok   - " : "FAIL - ") + what + (ok || !detail ? "" : ": " + detail));
  if (!ok) failures.push(what);
}

// Chromium's id for an unpacked extension: the first 32 hex digits of the SHA-256 of its path,
// each digit mapped to a letter a-p.
function extensionId(path) {
  const hex = createHash("sha256").update(path).digest("hex").slice(0, 32);
  return [...hex].map((d) => String.fromCharCode(97 + parseInt(d, 16))).join("");
}

const vanteloLink = (address) => "vantelo://add?url=" + encodeURIComponent(address);

// The links handed to xdg-open so far, one a line.
function opened(record) {
  return existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : [];
}

async function waitFor(condition, ms, what) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await condition()) return true;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  console.error("timed out waiting for " + what);
  return false;
}

try {
  work = mkdtempSync(join(tmpdir(), "vantelo-extension-"));
  const record = join(work, "opened.txt");
  const bin = join(work, "bin");
  mkdirSync(bin);
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`, { mode: 0o755 });
  // Chromium asks xdg-settings for the scheme's program before it opens a link: answered at once.
  writeFileSync(join(bin, "xdg-settings"), "#!/bin/sh\necho com.orrindale.vantelo.desktop\n", { mode: 0o755 });

  // The profile lets the extension open vantelo:// links without asking.
  const profile = join(work, "profile");
  mkdirSync(join(profile, "Default"), { recursive: true });
  const origin = "chrome-extension://" + extensionId(extensionDir);
  writeFileSync(
    join(profile, "Default", "Preferences"),
    JSON.stringify({ protocol_handler: { allowed_origin_protocol_pairs: { [origin]: { vantelo: true } } } }),
  );

  server = createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end("<!doctype html><title>A video page</title><a href='/other'>other</a><video src='/clip.mp4'></video>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const site = `http://127.0.0.1:${server.address().port}`;

  const args = [
    `--load-extension=${extensionDir}`,
    `--disable-extensions-except=${extensionDir}`,
    `--user-data-dir=${profile}`,
    "--no-first-run",
    "--disable-gpu",
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({
    executablePath: browserPath,
    headless: true,
    enableExtensions: true,
    args,
    env: { ...process.env, PATH: `${bin}:${process.env.PATH}` },
  });
  const workerTarget = await browser.waitForTarget(
    (t) => t.type() === "service_worker" && t.url().startsWith(origin + "/"),
    { timeout: 20000 },
  );
  const worker = await workerTarget.worker();
  const extension = [...(await browser.extensions()).values()].find((e) => e.id === extensionId(extensionDir));
  check("the extension is loaded under its expected id", Boolean(extension));

  // The toolbar button on a page whose address needs encoding.
  const pageAddress = `${site}/watch?v=a b&list=1#t=2`;
  const page = await browser.newPage();
  await page.goto(pageAddress);
  const pageUrl = page.url(); // as the browser spells it
  await extension.triggerAction(page);
  const wanted = [vanteloLink(pageUrl)];
  await waitFor(() => opened(record).length >= wanted.length, 10000, "the toolbar button's link");
  check("the toolbar button opens the page's link", opened(record).join("\n") === wanted.join("\n"), opened(record).join(" | "));
  check("the tab stays on its page", page.url() === pageUrl, page.url());

  // The context menu, through its handler in the worker: a link, a video, the page; a link that
  // is not on the web opens nothing.
  const tabId = await worker.evaluate(async (url) => {
    const [tab] = await chrome.tabs.query({ url: url.split("#")[0] + "*" });
    return tab ? tab.id : -1;
  }, pageUrl);
  const clicks = [
    [{ linkUrl: "javascript:alert(1)", pageUrl: "file:///etc/passwd" }, null],
    [{ linkUrl: `${site}/other?x=1&y=2`, pageUrl }, `${site}/other?x=1&y=2`],
    [{ srcUrl: `${site}/clip.mp4`, pageUrl, mediaType: "video" }, `${site}/clip.mp4`],
    [{ srcUrl: "blob:" + site + "/1234", pageUrl, mediaType: "video" }, pageUrl],
    [{ pageUrl }, pageUrl],
  ];
  for (const [info, address] of clicks) {
    const handed = await worker.evaluate(
      (info, tabId) => onMenuClicked({ menuItemId: "download-with-vantelo", ...info }, { id: tabId }),
      info,
      tabId,
    );
    check(`the menu item ${address ? "hands over" : "refuses"} ${JSON.stringify(info)}`, handed === Boolean(address));
    if (address) {
      wanted.push(vanteloLink(address));
      await waitFor(() => opened(record).length >= wanted.length, 10000, "the menu's link");
    }
  }
  check("the menu item opens the links in order", opened(record).join("\n") === wanted.join("\n"), opened(record).join(" | "));
  // The item exists for pages, links and videos (updating an item that does not exist fails).
  const menu = await worker.evaluate(() =>
    chrome.contextMenus
      .update("download-with-vantelo", { contexts: ["page", "link", "video"] })
      .then(() => "there", (error) => String(error)),
  );
  check("the context-menu item is there", menu === "there", menu);
} catch (error) {
  failures.push(String(error && error.stack ? error.stack : error));
  console.error(error);
} finally {
  await cleanUp();
}
if (failures.length > 0) {
  console.error(`extension test: ${failures.length} failed`);
  process.exit(1);
}
console.log("extension test: passed");
