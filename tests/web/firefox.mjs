// Firefox driven over WebDriver BiDi by puppeteer-core, for browser.py:
// one JSON request a line on stdin, one JSON answer a line on stdout, in
// order.  The first request is "launch"; the page it opens is the only one.
//
//   {"cmd": "launch", "executable": ..., "language": "ru-RU", "viewport": [w, h]}
//   {"cmd": "goto", "url": ...}
//   {"cmd": "js", "script": "return ...", "args": [...]}  the body of a function, as in WebDriver
//   {"cmd": "pointer", "x": ..., "y": ..., "clicks": n}   n = 0 moves only
//   {"cmd": "keys", "keys": [...]}      pressed together, the first held, released in reverse
//   {"cmd": "screenshot", "clip": [x, y, w, h]}           a PNG, base64
//   {"cmd": "console"}                  [level, text] pairs written since the last call
//   {"cmd": "close"}
// An answer is {"value": ...} or {"error": "..."}.

import puppeteer from 'puppeteer-core';
import readline from 'node:readline';

let browser = null;
let page = null;
let console_ = [];

function watch(p) {
  p.on('console', m => console_.push([m.type(), m.text()]));
  // An exception no script caught: the console shows it as an error.
  p.on('pageerror', e => console_.push(['error', String(e && e.message || e)]));
}

const commands = {
  async launch({executable, language, viewport}) {
    const primary = language.split('-')[0];
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: executable,
      // WebGL needs a display here: headless Firefox has none.
      headless: false,
      defaultViewport: {width: viewport[0], height: viewport[1], deviceScaleFactor: 1},
      args: [`--width=${viewport[0] + 200}`, `--height=${viewport[1] + 200}`],
      extraPrefsFirefox: {
        // navigator.language is the first accepted language.
        'intl.accept_languages': `${language},${primary}`,
        // 96 dpi: one CSS pixel is one device pixel, whatever the display says.
        'layout.css.devPixelsPerPx': '1.0',
      },
    });
    [page] = await browser.pages();
    // The first tab predates the default viewport.
    await page.setViewport({width: viewport[0], height: viewport[1], deviceScaleFactor: 1});
    watch(page);
    return (await browser.version());
  },
  async goto({url}) {
    await page.goto(url, {waitUntil: 'load'});
  },
  async js({script, args}) {
    return page.evaluate((body, values) => new Function(body).apply(null, values), script, args || []);
  },
  async pointer({x, y, clicks}) {
    if (clicks)
      await page.mouse.click(x, y, {count: clicks});
    else
      await page.mouse.move(x, y);
  },
  async keys({keys}) {
    // The W3C key codes (U+E000…) that Selenium's Keys name go through as they are.
    for (const k of keys)
      await page.keyboard.down(k);
    for (const k of [...keys].reverse())
      await page.keyboard.up(k);
  },
  async screenshot({clip}) {
    const [x, y, width, height] = clip;
    return page.screenshot({type: 'png', encoding: 'base64', clip: {x, y, width, height}});
  },
  async console() {
    const seen = console_;
    console_ = [];
    return seen;
  },
  async close() {
    if (browser)
      await browser.close();
    browser = null;
  },
};

const lines = readline.createInterface({input: process.stdin});
const reply = answer => process.stdout.write(JSON.stringify(answer) + '\n');
for await (const line of lines) {
  const request = JSON.parse(line);
  try {
    const value = await commands[request.cmd](request);
    reply({value: value === undefined ? null : value});
  } catch (e) {
    reply({error: String(e && e.stack || e)});
  }
  if (request.cmd === 'close')
    break;
}
if (browser)
  await browser.close();
process.exit(0);
