// Hands an address to the Vantelo program by opening its link,
// vantelo://add?url=<percent-encoded address>. The system starts Vantelo (or hands the address to
// the running one); the tab stays on its page. Only http and https addresses are handed over.
"use strict";

const api = typeof browser !== "undefined" ? browser : chrome;
const MENU_ID = "download-with-vantelo";

function isWebAddress(address) {
  try {
    const url = new URL(address);
    return url.protocol === "http:" || url.protocol === "https:";
  } catch {
    return false;
  }
}

function vanteloLink(address) {
  return "vantelo://add?url=" + encodeURIComponent(address);
}

// Opens the link for the address in the tab; false when the address is not http(s).
function handOver(tab, address) {
  if (!tab || tab.id === undefined || !isWebAddress(address)) return false;
  api.tabs.update(tab.id, { url: vanteloLink(address) });
  return true;
}

// The toolbar button: the tab's page.
function onActionClicked(tab) {
  return handOver(tab, tab && tab.url);
}

// The context menu: the link under the pointer, the video's own address when it has one on the
// web, the page otherwise.
function onMenuClicked(info, tab) {
  if (info.menuItemId !== MENU_ID) return false;
  const address = [info.linkUrl, info.srcUrl, info.pageUrl].find(
    (candidate) => candidate && isWebAddress(candidate),
  );
  return handOver(tab, address);
}

api.runtime.onInstalled.addListener(() => {
  api.contextMenus.create({
    id: MENU_ID,
    title: "Download with Vantelo",
    contexts: ["page", "link", "video"],
  });
});
api.action.onClicked.addListener(onActionClicked);
api.contextMenus.onClicked.addListener(onMenuClicked);
