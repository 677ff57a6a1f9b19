// The product page in a real browser: Debian's Chromium, headless, driven by playwright-core with
// the system's browser. tests/site/run.sh prepares what this reads and says when it cannot run.
//
//   node page-test.mjs --page SITE/index.html --tables TABLES.json --release RELEASE_FILES.txt
//                      --site-zip NAME --chromium PATH --screenshots FOLDER
//
// The page is loaded from disk, as a visitor who unpacked it would open it, with every request
// that is not for a file refused. It must show no console error and reach nothing on the network;
// every picture decodes, at the size the page states, and has alternative text; every player has
// a label, loads its metadata with the length of its file as Debian's mpg123 decodes it (to
// 10 ms) and plays; the parameter table and the preset list are the code's tables (TABLES, read
// out of the code by glazewheel-site-tables), row for row; every link to a file outside the page's
// folder names a file of the release (RELEASE_FILES, one name a line) and every file of the
// release but the page's own zip has a link; every link into the page finds its target; and at a
// phone's width nothing is wider than the screen. Screenshots at a phone's and a desktop's width
// go to FOLDER.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const durationTolerance = 0.010; // seconds
const phone = { width: 390, height: 844 };
const desktop = { width: 1280, height: 900 };

const failures = [];

function saw (text) {
    console.log (`  saw: ${text}`);
}

function check (condition, text) {
    if (! condition)
        failures.push (text);

    return condition;
}

function argumentsOf (argv) {
    const options = {};

    for (let i = 0; i < argv.length; i += 2) {
        if (! argv[i].startsWith ("--") || argv[i + 1] === undefined)
            throw new Error (`unexpected argument ${argv[i]} (see the top of ${path.basename (fileURLToPath (import.meta.url))})`);

        options[argv[i].slice (2)] = argv[i + 1];
    }

    for (const name of ["page", "tables", "release", "site-zip", "chromium", "screenshots"])
        if (options[name] === undefined)
            throw new Error (`--${name} is missing`);

    return options;
}

// The frames and rate of a PCM WAV file, from its chunks.
function wavLength (file) {
    const bytes = fs.readFileSync (file);

    if (bytes.toString ("latin1", 0, 4) !== "RIFF" || bytes.toString ("latin1", 8, 12) !== "WAVE")
        throw new Error (`${file} is not a WAV file`);

    let rate = 0, frameBytes = 0;

    for (let at = 12; at + 8 <= bytes.length;) {
        const id = bytes.toString ("latin1", at, at + 4);
        const size = bytes.readUInt32LE (at + 4);

        if (id === "fmt ") {
            rate = bytes.readUInt32LE (at + 12);
            frameBytes = bytes.readUInt16LE (at + 20);
        } else if (id === "data") {
            if (rate === 0 || frameBytes === 0)
                throw new Error (`${file} has its data before its format`);

            return { frames: Math.min (size, bytes.length - at - 8) / frameBytes, rate };
        }

        at += 8 + size + (size & 1);
    }

    throw new Error (`${file} has no data`);
}

// A sound file's length in seconds, as mpg123 decodes it (gapless, as browsers play it).
function decodedSeconds (file, scratch) {
    const decoded = path.join (scratch, "decoded.wav");
    execFileSync ("mpg123", ["--quiet", "-w", decoded, file], { stdio: ["ignore", "ignore", "inherit"] });
    const { frames, rate } = wavLength (decoded);
    fs.rmSync (decoded);
    return frames / rate;
}

// A number as the page writes it ("0.05", "-80", "100").
function numberOf (text) {
    const trimmed = text.trim();
    return /^-?\d+(\.\d+)?$/.test (trimmed) ? Number (trimmed) : NaN;
}

// Whether a number on the page is the table's value: the page shows values on their 0.01 grid,
// and the table's floats are within a float's rounding of those.
function sameValue (shown, value) {
    return Number.isFinite (shown) && Math.abs (shown - value) <= 1e-6 * Math.max (1, Math.abs (value));
}

async function checkImages (page) {
    const images = await page.$$ ("img");
    check (images.length > 0, "the page has no pictures");

    for (const image of images) {
        await image.scrollIntoViewIfNeeded();
        const facts = await image.evaluate (async (img) => {
            let decoded = true;

            try {
                await img.decode();
            } catch {
                decoded = false;
            }

            return { src: img.getAttribute ("src"), alt: img.getAttribute ("alt"), decoded,
                     naturalWidth: img.naturalWidth, naturalHeight: img.naturalHeight,
                     width: Number (img.getAttribute ("width")), height: Number (img.getAttribute ("height")) };
        });

        check (facts.decoded && facts.naturalWidth > 0 && facts.naturalHeight > 0, `${facts.src} does not decode (natural size ${facts.naturalWidth} x ${facts.naturalHeight})`);
        check (facts.width === facts.naturalWidth && facts.height === facts.naturalHeight,
               `${facts.src} is ${facts.naturalWidth} x ${facts.naturalHeight}, the page says ${facts.width} x ${facts.height}`);
        check (facts.alt !== null && facts.alt.trim().length > 0, `${facts.src} has no alternative text`);
    }

    saw (`${images.length} pictures decode at the size the page gives, each with alternative text`);
}

async function checkPlayers (page, siteFolder, scratch) {
    const players = await page.$$eval ("audio", (elements) => elements.map ((audio) => {
        const labelledBy = (audio.getAttribute ("aria-labelledby") || "").split (/\s+/).filter (Boolean);
        const label = [audio.getAttribute ("aria-label") || "", ...labelledBy.map ((id) => document.getElementById (id)?.textContent || "")]
                          .join (" ").replace (/\s+/g, " ").trim();
        return { src: audio.getAttribute ("src"), url: audio.src, label, controls: audio.controls,
                 missingLabels: labelledBy.filter ((id) => ! document.getElementById (id)) };
    }));
    check (players.length > 0, "the page has no players");

    const expected = new Map();

    for (const player of players) {
        check (player.label.length > 0 && player.missingLabels.length === 0, `the player of ${player.src} has no label (or names missing ones: ${player.missingLabels})`);
        check (player.controls, `the player of ${player.src} shows no controls`);

        if (! expected.has (player.url))
            expected.set (player.url, decodedSeconds (fileURLToPath (player.url), scratch));
    }

    // Each player loads its metadata, then plays (muted) until its time moves.
    const results = await page.$$eval ("audio", (elements) => Promise.all (elements.map ((audio) => new Promise ((resolve) => {
        const result = { url: audio.src, duration: NaN, played: false, error: null };
        const timer = setTimeout (() => resolve ({ ...result, error: result.error || "timed out" }), 20000);
        const finish = (extra) => { clearTimeout (timer); resolve ({ ...result, ...extra }); };

        const play = () => {
            result.duration = audio.duration;
            audio.muted = true;
            audio.addEventListener ("timeupdate", function moved() {
                if (audio.currentTime > 0) {
                    audio.removeEventListener ("timeupdate", moved);
                    audio.pause();
                    finish ({ played: true });
                }
            });
            audio.play().catch ((error) => finish ({ error: `play: ${error}` }));
        };

        audio.addEventListener ("error", () => finish ({ error: `media error ${audio.error && audio.error.code}` }));

        if (audio.readyState >= 1)
            play();
        else
            audio.addEventListener ("loadedmetadata", play, { once: true });
    }))));

    let worst = 0;

    for (const result of results) {
        const file = path.relative (siteFolder, fileURLToPath (result.url));
        const seconds = expected.get (result.url);
        check (result.error === null, `${file}: ${result.error}`);
        check (result.played, `${file} does not play`);

        if (check (Math.abs (result.duration - seconds) <= durationTolerance, `${file}: the player says ${result.duration} s, the file holds ${seconds} s`))
            worst = Math.max (worst, Math.abs (result.duration - seconds));
    }

    saw (`${players.length} players of ${expected.size} sound files, each labelled, each with its file's length (decoded by mpg123; `
         + `largest difference ${(worst * 1000).toFixed (3)} ms), each playing`);
    return expected;
}

async function checkParameters (page, tables) {
    const rows = await page.$$eval ("#parameter-table tbody tr", (trs) => trs.map ((tr) => ({
        name: tr.querySelector ("th")?.textContent.trim(),
        id: tr.querySelector ("code")?.textContent.trim(),
        range: tr.querySelector (".range")?.textContent.trim(),
        defaultValue: tr.querySelector ("td:last-child")?.textContent.trim() })));

    check (rows.length === tables.parameters.length, `the parameter table has ${rows.length} rows, the code ${tables.parameters.length}`);

    tables.parameters.forEach ((parameter, i) => {
        const row = rows[i] || {};
        const [minimum, maximum] = (row.range || "").split (" to ").map (numberOf);
        check (row.name === parameter.name, `parameter row ${i + 1} is named '${row.name}', the code's '${parameter.name}'`);
        check (row.id === parameter.id, `parameter row ${i + 1} has the ID '${row.id}', the code's '${parameter.id}'`);
        check (sameValue (minimum, parameter.minimum) && sameValue (maximum, parameter.maximum),
               `${parameter.id}'s range reads '${row.range}', the code's is ${parameter.minimum} to ${parameter.maximum}`);
        check (sameValue (numberOf (row.defaultValue || ""), parameter.default), `${parameter.id}'s default reads '${row.defaultValue}', the code's is ${parameter.default}`);
    });

    saw (`the parameter table: ${rows.map ((row) => `${row.name} (${row.id}) ${row.range}, default ${row.defaultValue}`).join ("; ")}`);
}

// A preset's render runs as long as the dry groove it was made from: its file's length, not the
// page's, is what the players' lengths are held to above.
async function checkPresets (page, tables, seconds) {
    const cards = await page.$$eval (".preset-list > li", (items) => items.map ((li) => ({
        name: li.querySelector (".preset-name")?.textContent.trim(),
        description: li.querySelector (".preset-description")?.textContent.trim(),
        headings: [...li.querySelectorAll (".preset-values thead th")].map ((th) => th.textContent.trim()),
        values: [...li.querySelectorAll (".preset-values tbody td")].map ((td) => td.textContent.trim()),
        pictures: [...li.querySelectorAll ("img")].map ((img) => decodeURIComponent (img.getAttribute ("src"))),
        sounds: [...li.querySelectorAll ("audio")].map ((audio) => decodeURIComponent (audio.getAttribute ("src"))),
        urls: [...li.querySelectorAll ("audio")].map ((audio) => audio.src) })));

    check (cards.length === tables.presets.length, `the page lists ${cards.length} presets, the code ${tables.presets.length}`);
    const names = tables.parameters.map ((parameter) => parameter.name);

    tables.presets.forEach ((preset, i) => {
        const card = cards[i] || {};
        check (card.name === preset.name, `preset ${i + 1} on the page is '${card.name}', the code's '${preset.name}'`);
        check (card.description === preset.description, `${preset.name}'s description reads '${card.description}', the code's '${preset.description}'`);
        check (JSON.stringify (card.headings) === JSON.stringify (names), `${preset.name}'s values are headed ${card.headings}, not the parameters ${names}`);
        check ((card.values || []).length === preset.values.length && preset.values.every ((value, v) => sameValue (numberOf (card.values[v]), value)),
               `${preset.name}'s values read ${card.values}, the code's are ${preset.values}`);
        check (JSON.stringify (card.pictures) === JSON.stringify ([`images/presets/${preset.name}.png`]),
               `${preset.name}'s card shows ${card.pictures}, not its own spectrogram`);
        check (JSON.stringify (card.sounds) === JSON.stringify (["audio/groove-16s.mp3", `audio/presets/${preset.name}.mp3`]),
               `${preset.name}'s card plays ${card.sounds}, not the dry groove and its own render`);
        const [dry, flanged] = (card.urls || []).map ((url) => seconds.get (url));
        check (Math.abs (dry - flanged) <= durationTolerance, `${preset.name}'s render lasts ${flanged} s, the dry groove ${dry} s`);
    });

    saw (`the ${cards.length} presets in the code's order with their values, descriptions, spectrograms and sounds as long as the dry groove: ${cards.map ((card) => card.name).join (", ")}`);
}

async function checkLinks (page, siteFolder, releaseFiles, siteZip) {
    const links = await page.$$eval ("a[href]", (anchors) => anchors.map ((a) => ({ href: a.getAttribute ("href"), url: a.href,
                                                                                  target: a.hash ? !! document.getElementById (decodeURIComponent (a.hash.slice (1))) : null })));
    const pageUrl = page.url().split ("#")[0];
    const linked = new Set();

    for (const link of links) {
        const url = new URL (link.url);

        if (url.protocol !== "file:") {
            check (false, `the link ${link.href} leaves the page for the network`);
        } else if (url.href.split ("#")[0] === pageUrl) {
            check (link.target === true, `the link ${link.href} finds no place on the page`);
        } else {
            const file = fileURLToPath (url);

            if (path.dirname (file) === path.dirname (siteFolder) && ! file.startsWith (siteFolder + path.sep)) {
                const name = path.basename (file);
                check (releaseFiles.includes (name), `the link ${link.href} names ${name}, which the release does not make`);
                linked.add (name);
            } else {
                check (file.startsWith (siteFolder + path.sep) && fs.existsSync (file), `the link ${link.href} leads to no file of the page`);
            }
        }
    }

    for (const name of releaseFiles)
        if (name !== siteZip)
            check (linked.has (name), `the page links to no ${name}, which the release makes`);

    saw (`${links.length} links: the release's files ${[...linked].sort().join (", ")}; every place on the page found`);
}

async function checkPhoneWidth (page) {
    const widths = await page.evaluate (() => ({ page: document.documentElement.scrollWidth, screen: document.documentElement.clientWidth }));
    check (widths.page <= widths.screen, `at ${phone.width} px the page is ${widths.page} px wide`);
    saw (`at a phone's ${phone.width} px nothing is wider than the screen (${widths.page} px)`);
}

async function screenshot (context, pageUrl, viewport, file) {
    const page = await context.newPage();
    await page.setViewportSize (viewport);
    await page.goto (pageUrl, { waitUntil: "load" });
    await page.evaluate (() => document.fonts.ready);

    // The pictures further down load as a visitor scrolls to them.
    for (const image of await page.$$ ("img")) {
        await image.scrollIntoViewIfNeeded();
        await image.evaluate ((img) => img.decode().catch (() => {}));
    }

    await page.evaluate (() => window.scrollTo (0, 0));
    await page.screenshot ({ path: file });
    await page.screenshot ({ path: file.replace (/\.png$/, "-full.png"), fullPage: true });
    await page.close();
}

async function main() {
    const options = argumentsOf (process.argv.slice (2));
    const tables = JSON.parse (fs.readFileSync (options.tables, "utf8"));
    const releaseFiles = fs.readFileSync (options.release, "utf8").split ("\n").filter (Boolean);
    const pageFile = path.resolve (options.page);
    const siteFolder = path.dirname (pageFile);
    const pageUrl = pathToFileURL (pageFile).href;
    const scratch = fs.mkdtempSync (path.join (os.tmpdir(), "glazewheel-page-test-"));

    // Chromium's sandbox needs no root; as root it cannot start with it. Its background services
    // would knock on the closed network, so they are off.
    const browser = await chromium.launch ({
        executablePath: options.chromium,
        chromiumSandbox: process.getuid?.() !== 0,
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"] });

    try {
        const context = await browser.newContext ({ viewport: phone });
        const errors = [];
        const outside = [];
        await context.route ("**/*", (route) => {
            if (route.request().url().startsWith ("file:"))
                return route.continue();

            outside.push (route.request().url());
            return route.abort();
        });

        const page = await context.newPage();
        page.on ("console", (message) => { if (message.type() === "error") errors.push (message.text()); });
        page.on ("pageerror", (error) => errors.push (String (error)));
        // A player stops its own request once it has what it needs (net::ERR_ABORTED): no failure.
        page.on ("requestfailed", (request) => {
            if (! (request.resourceType() === "media" && request.failure()?.errorText === "net::ERR_ABORTED"))
                errors.push (`${request.url()}: ${request.failure()?.errorText}`);
        });
        await page.goto (pageUrl, { waitUntil: "load" });

        await checkPhoneWidth (page);
        await checkImages (page);
        const seconds = await checkPlayers (page, siteFolder, scratch);
        await checkParameters (page, tables);
        await checkPresets (page, tables, seconds);
        await checkLinks (page, siteFolder, releaseFiles, options["site-zip"]);

        check (errors.length === 0, `the console shows errors: ${errors.join ("; ")}`);
        check (outside.length === 0, `the page asked the network for ${outside.join (", ")}`);
        saw ("no console error, no request for anything but the page's own files");

        fs.mkdirSync (options.screenshots, { recursive: true });
        await screenshot (context, pageUrl, phone, path.join (options.screenshots, "site-phone.png"));
        await screenshot (context, pageUrl, desktop, path.join (options.screenshots, "site-desktop.png"));
        saw (`screenshots at ${phone.width} and ${desktop.width} px in ${options.screenshots}`);
    } finally {
        await browser.close();
        fs.rmSync (scratch, { recursive: true, force: true });
    }

    if (failures.length > 0) {
        for (const failure of failures)
            console.error (`FAIL: ${failure}`);

        process.exit (1);
    }
}

main().catch ((error) => {
    console.error (`FAIL: ${error.stack || error}`);
    process.exit (1);
});
